// Helpers of the data tests: temporary directories, running programs, and
// the planner's own modules loaded on a data directory.
#pragma once
#include <cstdint>
#include <string>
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
