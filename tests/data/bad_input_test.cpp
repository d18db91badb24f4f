// zwr-build on malformed sources: a message naming the file and the line or
// object, a non-zero exit, and no output directory, not even half of one.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "data/data_support.h"

namespace zwr {

using namespace datatest;

namespace {

// Two GeoNames rows of 19 tab-separated columns each, latitude in the fifth and longitude in the
// sixth; the too-few-columns case below counts against the same 19, and the two place names are
// the ones the default corridor line joins.
const std::string goodRows =
    "1\tGrootstad\tGrootstad\t\t52.0\t5.0\tP\tPPL\tNL\t\t09\t\t\t\t150000\t\t0\tEurope/"
    "Amsterdam\t2020-01-01\n"
    "2\tMiddelstad\tMiddelstad\t\t52.1\t5.1\tP\tPPL\tNL\t\t09\t\t\t\t20000\t\t0\tEurope/"
    "Amsterdam\t2020-01-01\n";
// A single polygon with id "528", the id the "TopoJSON without the country" case shows the build
// looking for; each bad TopoJSON case replaces this whole text.
const std::string goodTopo =
    R"({"type":"Topology","objects":{"c":{"type":"GeometryCollection","geometries":[
        {"type":"Polygon","arcs":[[0]],"id":"528"}]}},"arcs":[[[4.9,51.9],[5.2,51.9],[5.2,52.2],[4.9,51.9]]]})";
// The smallest OSM input whose references all resolve: two nodes and one primary way between them.
const std::string goodOsm =
    "<?xml version='1.0' encoding='UTF-8'?>\n<osm version=\"0.6\">\n"
    " <node id=\"1\" version=\"1\" lat=\"52.00\" lon=\"5.00\"/>\n"
    " <node id=\"2\" version=\"1\" lat=\"52.01\" lon=\"5.01\"/>\n"
    " <way id=\"10\" version=\"1\"><nd ref=\"1\"/><nd ref=\"2\"/><tag k=\"highway\" v=\"primary\"/></way>\n"
    "</osm>\n";

// One malformed source plus the message parts it must produce; every other source stays good, so a
// failure can only come from the replaced one.
struct BadCase {
    const char* what;
    // Because an empty string selects the good text, an empty source file cannot be given as a bad
    // case.
    std::string geonames, topo, corridors, osm;  // "" = the good one
    std::vector<std::string> expected;           // parts of the message
};

// Gives gtest the case's description to print in failure output, in place of a dump of the struct.
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.what;
}

class BadInput : public ::testing::TestWithParam<BadCase> {};

// Writes all four sources into a fresh directory, runs zwr-build once, then checks status, message
// and that nothing was left behind.
TEST_P(BadInput, ClearMessageNonZeroExitNoOutput) {
    const BadCase& c = GetParam();
    const std::string dir = makeTempDir("bad");
    writeText(dir + "/geonames.txt", c.geonames.empty() ? goodRows : c.geonames);
    writeText(dir + "/world.json", c.topo.empty() ? goodTopo : c.topo);
    writeText(dir + "/corridors.txt",
              c.corridors.empty() ? "R A1 | motorway | Grootstad > Middelstad\n" : c.corridors);
    writeText(dir + "/roads.osm", c.osm.empty() ? goodOsm : c.osm);
    // The output directory does not exist before the run, so any trace of it afterwards is a
    // leftover of the failed build.
    std::vector<std::string> args = {std::string(ZWR_BIN_DIR) + "/zwr-build",
                                     "--geonames",
                                     dir + "/geonames.txt",
                                     "--border",
                                     dir + "/world.json",
                                     "--out",
                                     dir + "/out"};
    // The build gets only one road source per run: the corridors file unless the case supplies OSM
    // text, so a bad OSM case never reads corridors.txt.
    if (c.osm.empty()) {
        args.insert(args.end(), {"--corridors", dir + "/corridors.txt"});
    } else {
        args.insert(args.end(), {"--osm", dir + "/roads.osm"});
    }
    const RunResult r = runProgram(args);
    // A non-zero status alone would also pass a crash; the next check requires a normal end, with
    // the status taken as -1 otherwise.
    EXPECT_NE(r.status, 0) << c.what;
    EXPECT_NE(r.status, -1) << c.what << ": did not end normally\n" << r.output;
    // Each part is searched for as a substring, in any order, so a message may carry more text
    // than the case lists.
    for (const std::string& part : c.expected)
        EXPECT_NE(r.output.find(part), std::string::npos)
            << c.what << ": '" << part << "' not in: " << r.output;
    EXPECT_FALSE(std::filesystem::exists(dir + "/out")) << c.what;
    // No staging file named with ".tmp-" may remain anywhere in the source directory either.
    for (const std::string& f : listDir(dir))
        EXPECT_EQ(f.find(".tmp-"), std::string::npos) << c.what << ": " << f;
    removeDir(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, BadInput,
    ::testing::Values(
        BadCase{"GeoNames row with too few columns",
                goodRows + "3\tKortstad\tKortstad\t\t52.2\n",
                "",
                "",
                "",
                {"geonames.txt:3:", "5 columns, expected 19"}},
        BadCase{"GeoNames row with a bad latitude",
                "1\tGrootstad\tGrootstad\t\tnoord\t5.0\tP\tPPL\tNL\t\t09\t\t\t\t150000\t\t0\tE\t2020-01-01\n",
                "",
                "",
                "",
                {"geonames.txt:1:", "latitude"}},
        BadCase{"TopoJSON without the country",
                "",
                R"({"type":"Topology","objects":{"c":{"type":"GeometryCollection","geometries":[
                        {"type":"Polygon","arcs":[[0]],"id":"056"}]}},"arcs":[[[4,51],[5,51],[4,51]]]})",
                "",
                "",
                {"world.json", "no country with id \"528\""}},
        BadCase{"TopoJSON cut short",
                "",
                R"({"type":"Topology","arcs":[[[4,51],)",
                "",
                "",
                {"world.json", "JSON error at byte"}},
        BadCase{"corridor naming an unknown place",
                "",
                "",
                "# roads\n\nR A1 | motorway | Grootstad > Nergensdorp > Middelstad\n",
                "",
                {"corridors.txt:3:", "road A1", "unknown place or junction 'Nergensdorp'"}},
        BadCase{"corridor line of an unknown kind",
                "",
                "",
                "X A1 | motorway | Grootstad > Middelstad\n",
                "",
                {"corridors.txt:1:", "'J '", "'R '"}},
        BadCase{"corridor road of an unknown class",
                "",
                "",
                "R A1 | snelweg | Grootstad > Middelstad\n",
                "",
                {"corridors.txt:1:", "unknown road class 'snelweg'"}},
        BadCase{"OSM way with a dangling node reference",
                "",
                "",
                "",
                "<?xml version='1.0' encoding='UTF-8'?>\n<osm version=\"0.6\">\n"
                " <node id=\"1\" version=\"1\" lat=\"52.00\" lon=\"5.00\"/>\n"
                " <way id=\"10\" version=\"1\"><nd ref=\"1\"/><nd ref=\"999\"/><tag k=\"highway\" "
                "v=\"primary\"/></way>\n"
                "</osm>\n",
                {"roads.osm", "way 10 refers to node 999", "not in the file"}},
        BadCase{"OSM file that is no XML",
                "",
                "",
                "",
                "this is not an osm file\n",
                {"roads.osm", "cannot read the OpenStreetMap file"}}),
    [](const ::testing::TestParamInfo<BadCase>& info) {
        // gtest parameter names may hold only letters, digits and underscores, so "TopoJSON cut
        // short" becomes "TopoJSON_cut_short"; the descriptions must stay distinct after this
        // mapping.
        std::string name;
        for (char ch : std::string(info.param.what))
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

// A failing build run into an output directory that already holds data must leave it byte for byte
// as it was.
TEST(BadInputExisting, AFailedBuildLeavesAnExistingDirectoryAsItWas) {
    const std::string dir = makeTempDir("bad-existing");
    writeText(dir + "/geonames.txt", goodRows + "short\trow\n");
    writeText(dir + "/corridors.txt", "R A1 | motorway | Grootstad > Middelstad\n");
    std::filesystem::create_directory(dir + "/out");
    writeText(dir + "/out/zevdata.ra", "old network");
    const RunResult r =
        runProgram({std::string(ZWR_BIN_DIR) + "/zwr-build", "--geonames", dir + "/geonames.txt",
                    "--corridors", dir + "/corridors.txt", "--out", dir + "/out"});
    EXPECT_EQ(r.status, 1) << r.output;
    // Only the old file is listed afterwards, so no new file was added beside it, temporary or
    // final.
    EXPECT_EQ(listDir(dir + "/out"), std::vector<std::string>{"zevdata.ra"});
    EXPECT_EQ(readBytes(dir + "/out/zevdata.ra"), "old network");
    // And the good sources write all ten files and the projection file.
    writeText(dir + "/geonames.txt", goodRows);
    // The same output directory, with the sources now good, must then build successfully.
    const RunResult ok =
        runProgram({std::string(ZWR_BIN_DIR) + "/zwr-build", "--geonames", dir + "/geonames.txt",
                    "--corridors", dir + "/corridors.txt", "--out", dir + "/out"});
    EXPECT_EQ(ok.status, 0) << ok.output;
    // Eleven entries: the ten network files plus the projection file named in the comment above.
    EXPECT_EQ(listDir(dir + "/out").size(), 11u);
    removeDir(dir);
}

}  // namespace

}  // namespace zwr
