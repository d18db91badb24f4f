// Source files of the data builder that the fuzzers found mishandled: numbers
// that are no coordinates or no arc references are refused with a message
// instead of reaching conversions that cannot hold them.
#include <gtest/gtest.h>

#include <algorithm>

#include "data/data_support.h"
#include "zwr-build/build.h"

namespace zwr {

using namespace datatest;

namespace {

// What readNameRules makes of a names file whose second line is `line`.
struct RuleRead {
    int status;
    std::string error;
    std::vector<build::Place> added;
};

RuleRead readSecondRuleLine(const std::string& dir, const char* line) {
    writeText(dir + "/names.txt", std::string("Amsterdam | Mokum\n") + line + "\n");
    std::vector<build::NameRule> rules;
    RuleRead read;
    read.status = build::readNameRules(dir + "/names.txt", &rules, &read.added, &read.error);
    return read;
}

// Places of the name rules must lie on the globe: a place at latitude 1e300
// or "nan" reached the OSM import's grid of cells (a conversion to int that
// cannot hold it) and the corridor build's sort by distance.
TEST(FuzzRegress, NameRulePlacesOffTheGlobeAreRefused) {
    const std::string dir = makeTempDir("fuzz-names");
    const char* lines[] = {"place Verweg | 1e300 5 | 0",  "place Verweg | 52 1e300 | 0",
                           "place Verweg | nan nan | 0",  "place Verweg | inf 5 | 0",
                           "place Verweg | 52 23086 | 0", "place Verweg | -90.5 5 | 0"};
    for (const char* line : lines) {
        const RuleRead read = readSecondRuleLine(dir, line);
        EXPECT_EQ(read.status, -1) << line;
        EXPECT_NE(read.error.find("names.txt:2:"), std::string::npos) << line << ": " << read.error;
        EXPECT_TRUE(read.added.empty()) << line;
    }
    writeText(dir + "/names.txt", "place Schiphol | 52.3086 4.7639 | 0\nplace Pool | -90 180 | 5\n");
    std::vector<build::NameRule> rules;
    std::vector<build::Place> added;
    std::string error;
    EXPECT_EQ(build::readNameRules(dir + "/names.txt", &rules, &added, &error), 0) << error;
    EXPECT_EQ(added.size(), 2u);
    removeDir(dir);
}

// A name of control characters alone is empty once they are dropped: such a
// rule or place is refused with its line, never kept without a name.
TEST(FuzzRegress, NamesOfControlCharactersAloneAreRefused) {
    const std::string dir = makeTempDir("fuzz-names-control");
    const char* lines[] = {"\x04|..", "Amsterdam | \x1b\x07", "place \x01 | 52 5 | 0"};
    for (const char* line : lines) {
        const RuleRead read = readSecondRuleLine(dir, line);
        EXPECT_EQ(read.status, -1) << line;
        EXPECT_NE(read.error.find("names.txt:2:"), std::string::npos) << line << ": " << read.error;
    }
    removeDir(dir);
}

TEST(FuzzRegress, GeoNamesCoordinatesThatAreNoNumbersAreRefused) {
    const std::string dir = makeTempDir("fuzz-geonames");
    for (const char* lat : {"nan", "inf", "-inf", "NAN"}) {
        writeText(dir + "/cities.txt",
                  std::string("1\tOord\tOord\t\t") + lat +
                      "\t5.0\tP\tPPL\tNL\t\t09\t\t\t\t1000\t\t0\tEurope/Amsterdam\t2020-01-01\n");
        std::vector<build::Place> places;
        std::string error;
        EXPECT_EQ(build::readGeoNames(dir + "/cities.txt", "NL", &places, &error), -1) << lat;
        EXPECT_NE(error.find("bad latitude or longitude"), std::string::npos) << lat << ": " << error;
    }
    removeDir(dir);
}

// Huge numbers as an arc reference or a country id were converted to long
// as they stood.
TEST(FuzzRegress, TopoJsonNumbersBeyondAnyIndexAreNoReferences) {
    const std::string dir = makeTempDir("fuzz-topojson");
    struct Case {
        const char* json;
        const char* message;
    } cases[] = {
        {R"({"arcs":[[[4,52],[5,52]]],"objects":{"c":{"geometries":[{"type":"Polygon","id":"528","arcs":[[1e300]]}]}}})",
         "bad arc reference"},
        {R"({"arcs":[[[4,52],[5,52]]],"objects":{"c":{"geometries":[{"type":"Polygon","id":"528","arcs":[[-1e19]]}]}}})",
         "bad arc reference"},
        {R"({"arcs":[[[4,52],[5,52]]],"objects":{"c":{"geometries":[{"type":"Polygon","id":1e300,"arcs":[[0]]}]}}})",
         "no country with id"},
    };
    for (const Case& c : cases) {
        writeText(dir + "/world.json", c.json);
        std::vector<std::vector<build::GeoPoint>> lines;
        std::string error;
        EXPECT_EQ(build::readTopoJsonBorder(dir + "/world.json", "528", -30, 60, &lines, &error), -1)
            << c.json;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.json << ": " << error;
    }
    // A numeric id that is a whole number still finds its country.
    writeText(
        dir + "/world.json",
        R"({"arcs":[[[4,52],[5,52]]],"objects":{"c":{"geometries":[{"type":"Polygon","id":528,"arcs":[[0]]}]}}})");
    std::vector<std::vector<build::GeoPoint>> lines;
    std::string error;
    EXPECT_EQ(build::readTopoJsonBorder(dir + "/world.json", "528", -30, 60, &lines, &error), 0) << error;
    EXPECT_EQ(lines.size(), 1u);
    removeDir(dir);
}

// The whole OSM build with such a name rule ends with the message of the
// rule's line.
TEST(FuzzRegress, OsmBuildWithAPlaceOffTheGlobeEndsWithAMessage) {
    const std::string dir = makeTempDir("fuzz-osm");
    writeText(dir + "/roads.osm",
              "<?xml version='1.0' encoding='UTF-8'?>\n<osm version=\"0.6\">\n"
              " <node id=\"1\" version=\"1\" lat=\"52.00\" lon=\"5.00\"/>\n"
              " <node id=\"2\" version=\"1\" lat=\"52.01\" lon=\"5.01\"/>\n"
              " <way id=\"10\" version=\"1\"><nd ref=\"1\"/><nd ref=\"2\"/><tag k=\"highway\" "
              "v=\"primary\"/></way>\n"
              "</osm>\n");
    writeText(dir + "/names.txt", "place Verweg | 1e300 1e300 | 10\n");
    build::BuildOptions options;
    options.osm = dir + "/roads.osm";
    options.names = dir + "/names.txt";
    build::BuildResult built;
    std::string error;
    EXPECT_EQ(build::buildDataSet(options, &built, &error), -1);
    EXPECT_NE(error.find("names.txt:1:"), std::string::npos) << error;
    removeDir(dir);
}

// Two places of one name with populations at the end of the long range: the
// test whether the first is three times as big multiplied the second's
// population by three, beyond what a long holds. Neither is three times the
// other, so both are told apart by their province.
TEST(FuzzRegress, SameNamedPlacesWithHugePopulationsBothGetTheirProvince) {
    const std::string dir = makeTempDir("fuzz-population");
    const auto row = [](const char* name, const char* population, const char* admin1, const char* lat) {
        return std::string("1\t") + name + "\t" + name + "\t\t" + lat + "\t5.0\tP\tPPL\tNL\t\t" + admin1 +
               "\t\t\t\t" + population + "\t\t0\tEurope/Amsterdam\t2020-01-01\n";
    };
    writeText(dir + "/cities.txt", row("Bergen", "99999999999999999999", "07", "52.6") +
                                       row("Bergen", "9223372036854775807", "05", "51.6") +
                                       row("Haarlem", "150000", "07", "52.4") +
                                       row("Utrecht", "300000", "09", "52.1"));
    writeText(dir + "/corridors.txt", "R A2 | motorway | Haarlem > Utrecht\n");
    build::BuildOptions options;
    options.geonames = dir + "/cities.txt";
    options.corridors = dir + "/corridors.txt";
    build::BuildResult built;
    std::string error;
    ASSERT_EQ(build::buildDataSet(options, &built, &error), 0) << error;
    std::vector<std::string> names;
    for (const DataSetNode& n : built.data.nodes)
        names.push_back(n.name);
    EXPECT_NE(std::find(names.begin(), names.end(), "Bergen (NH)"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Bergen (L)"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "Bergen"), names.end());
    removeDir(dir);
}

}  // namespace

}  // namespace zwr
