// Helpers of the data tests: temporary directories, running programs, and
// the planner's own modules loaded on a data directory.
#pragma once
#include <cstdint>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "types.h"

namespace zwr {

namespace datatest {

// A fresh directory below the test area; removed by the caller.
std::string makeTempDir(const std::string& tag);
void removeDir(const std::string& dir);
void writeText(const std::string& path, const std::string& text);
std::string readBytes(const std::string& path);
// Names of the entries of a directory, sorted.
std::vector<std::string> listDir(const std::string& dir);

struct RunResult {
    int status = -1;     // exit status, or -1 when the program did not end normally
    std::string output;  // standard output and standard error together
};
RunResult runProgram(const std::vector<std::string>& argv, const std::string& workDir = "");

// zwr-route run in `dataDir` with its standard output and error kept apart,
// in files of `outDir` (never in the data directory).
struct RouteRun {
    int status = -1;
    std::string out, err;
};
RouteRun zwrRoute(const std::string& dataDir, const std::string& outDir,
                  const std::vector<std::string>& args);

// A GPX or GeoJSON file of zwr-route as a real reader sees it (gpxpy, Python's
// json; tests/data/route_files.py): the row points and the line's points, the
// ends of both, the rows without a name and the first and last row's names.
struct RouteFile {
    int rows = 0, line = 0;
    double first[2], last[2], lineFirst[2], lineLast[2];
    int unnamed = -1;
    std::string firstName, lastName;
};
// The Python that has gpxpy (Debian's; a python3 first on PATH may lack it).
extern const char* const routeFilePython;
bool haveGpxReader();
// Reads `path` ("gpx" or "geojson"); false with the reader's words in `said`.
bool readRouteFile(const std::string& kind, const std::string& path, RouteFile* f, std::string* said);

// The rows of zwr-route's text description: the lines between its second and
// third rule.
size_t descriptionRows(const std::string& text);
// The route nodes of zwr-route's JSON, as network (x, y) in route order.
std::vector<std::pair<uint16_t, uint16_t>> jsonNodes(const std::string& json);

// Loads every part of the planner's data from dir (0) or fails (-1); unloads
// them again (which rewrites "params.ra" in dir) in unloadPlanner.
int loadPlanner(const std::string& dir);
void unloadPlanner();

// The route from `from` to `to` as the planner computes it: the first token of
// each link's road name (at ";(,"), distinct in route order, and the totals.
struct PlannerRoute {
    bool found = false;
    std::vector<std::string> roads;
    uint16_t minutes = 0;
    uint16_t hectometres = 0;
};
PlannerRoute plannerRoute(NodeId from, NodeId to);

}  // namespace datatest

}  // namespace zwr
