// A route of an OpenStreetMap import as a GPX file: Monaco built by
// zwr-build --osm, the route from Monaco to Èze (typed in UTF-8; the data set
// stores it as "Eze") written by zwr-route --format gpx, and the file read by
// gpxpy. Its ends must lie where the raw OSM file puts the two places on their
// roads (osm_truth: the nearest point of the nearest road of the largest
// strongly connected part, worked out with libosmium alone), within the data
// set's resolution; it must hold a route point per description row and a track
// point per route node.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/data_support.h"
#include "data/osm_truth.h"

namespace zwr {

using namespace datatest;

namespace {

const std::string monaco = std::string(ZWR_SOURCE_DIR) + "/../shared/osm/monaco.osm.pbf";

// The data set's unit is one metre: a node lies within half a unit in x and y
// of its true point (0.71 m), and the importer and the truth measure the
// nearest point in planes that differ by their tangent latitude.
constexpr double resolutionMetres = 1.5;

const osmtruth::Place* placeNamed(const osmtruth::Truth& truth, const std::string& name) {
    for (const osmtruth::Place& p : truth.places)
        if (p.name == name)
            return &p;
    return nullptr;
}

double metres(const double a[2], const osmtruth::Place& p) {
    return osmtruth::greatCircleMetres(a[0], a[1], p.roadLat, p.roadLon);
}

TEST(OsmRouteGpx, MonacoToEzeEndsWhereTheRawFilePutsThePlaces) {
    if (!std::filesystem::exists(monaco))
        GTEST_SKIP() << monaco << " is absent (the shared OSM extracts lie beside the project)";
    if (!haveGpxReader())
        GTEST_SKIP() << "no " << routeFilePython
                     << " with gpxpy (Debian python3-gpxpy; scripts/install-deps.sh)";

    osmtruth::Truth truth;
    std::string error;
    ASSERT_EQ(osmtruth::readTruth(monaco, osmtruth::Options{}, &truth, &error), 0) << error;
    const osmtruth::Place* from = placeNamed(truth, "Monaco");
    const osmtruth::Place* to = placeNamed(truth, "\xC3\x88ze");
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);

    const std::string dir = makeTempDir("osm-gpx");
    const std::string set = dir + "/set";
    const RunResult built =
        runProgram({std::string(ZWR_BIN_DIR) + "/zwr-build", "--osm", monaco, "--out", set});
    ASSERT_EQ(built.status, 0) << built.output;

    const RouteRun text = zwrRoute(set, dir, {"Monaco", "\xC3\x88ze"});
    ASSERT_EQ(text.status, 0) << text.err;
    const size_t rows = descriptionRows(text.out);
    ASSERT_GE(rows, 2u) << text.out;
    const RouteRun json = zwrRoute(set, dir, {"Monaco", "\xC3\x88ze", "--format", "json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const size_t nodes = jsonNodes(json.out).size();
    ASSERT_GE(nodes, rows) << json.out;

    const RouteRun gpx = zwrRoute(set, dir, {"Monaco", "\xC3\x88ze", "--format", "gpx"});
    ASSERT_EQ(gpx.status, 0) << gpx.err;
    const std::string path = dir + "/route.gpx";
    writeText(path, gpx.out);
    RouteFile f;
    std::string said;
    ASSERT_TRUE(readRouteFile("gpx", path, &f, &said)) << said;
    EXPECT_EQ(static_cast<size_t>(f.rows), rows);
    EXPECT_EQ(static_cast<size_t>(f.line), nodes);
    EXPECT_EQ(f.firstName, "Monaco");
    EXPECT_EQ(f.lastName, "Eze");
    EXPECT_LT(metres(f.first, *from), resolutionMetres) << said;
    EXPECT_LT(metres(f.lineFirst, *from), resolutionMetres) << said;
    EXPECT_LT(metres(f.last, *to), resolutionMetres) << said;
    EXPECT_LT(metres(f.lineLast, *to), resolutionMetres) << said;
    std::printf(
        "Monaco %.2f m and Eze %.2f m from their points on the road; those %.0f m and %.0f m from "
        "the place nodes\n",
        metres(f.first, *from), metres(f.last, *to), from->attachMetres, to->attachMetres);
    removeDir(dir);
}

}  // namespace

}  // namespace zwr
