// The importer's routes against the truth: zwr-build --osm run as a program,
// the data set searched by the planner's own route search with the criterion
// set to distance, and every place pair compared with the exact shortest path
// over the raw OSM graph (osm_truth). Routes of 2 km and more must be within
// 2 % of the truth, shorter ones within 150 m; every pair the truth can route
// must be routed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "data/data_support.h"
#include "data/osm_truth.h"
#include "names/nameindex.h"
#include "names/settings.h"
#include "network/network.h"
#include "network/search.h"

namespace zwr {

using namespace datatest;

namespace {

const std::string monaco = std::string(ZWR_SOURCE_DIR) + "/../shared/osm/monaco.osm.pbf";
const char* oakland = "/usr/share/doc/python-osmnx-doc/examples/tests/input_data/West-Oakland.osm.bz2";

// ---- The truth itself, on a fixture with known answers ---------------------------------------------

// A two-way road n1-n2-n3, a one-way road n3->n4 into a roundabout
// n4->n5->n6->n7->n4 whose northern half (via n5) is longer than its southern
// half, an exit n6-n8, a long two-way way back n8-n9-n10-n1, a one-way dead end
// n2->n11 (reachable, never left), a footway shortcut n3-n6 and a residential
// shortcut n3-n7. Coordinates in thousandths of a degree near the equator.
const char* fixture = R"(<?xml version='1.0' encoding='UTF-8'?>
<osm version="0.6" generator="test">
  <node id="1" lat="0" lon="0"/>
  <node id="2" lat="0" lon="0.001"/>
  <node id="3" lat="0" lon="0.002"/>
  <node id="4" lat="0" lon="0.003"/>
  <node id="5" lat="0.002" lon="0.004"/>
  <node id="6" lat="0" lon="0.005"/>
  <node id="7" lat="-0.001" lon="0.004"/>
  <node id="8" lat="0" lon="0.006"/>
  <node id="9" lat="-0.003" lon="0.006"/>
  <node id="10" lat="-0.003" lon="0"/>
  <node id="11" lat="0.002" lon="0.001"/>
  <node id="20" lat="0.0002" lon="0.0005"><tag k="place" v="village"/><tag k="name" v="Alpha"/></node>
  <node id="21" lat="0.0001" lon="0.0055"><tag k="place" v="suburb"/><tag k="name" v="Beta"/></node>
  <node id="22" lat="0.0021" lon="0.001"><tag k="place" v="hamlet"/><tag k="name" v="Stub"/></node>
  <node id="23" lat="-0.0001" lon="0.0002"><tag k="place" v="locality"/><tag k="name" v="Field"/></node>
  <node id="24" lat="0.5" lon="0.5"><tag k="place" v="town"/><tag k="name" v="Faraway"/></node>
  <way id="101"><nd ref="1"/><nd ref="2"/><nd ref="3"/><tag k="highway" v="primary"/></way>
  <way id="102"><nd ref="3"/><nd ref="4"/><tag k="highway" v="primary"/><tag k="oneway" v="yes"/></way>
  <way id="103"><nd ref="4"/><nd ref="5"/><nd ref="6"/><nd ref="7"/><nd ref="4"/>
    <tag k="highway" v="primary"/><tag k="junction" v="roundabout"/></way>
  <way id="104"><nd ref="6"/><nd ref="8"/><tag k="highway" v="secondary"/></way>
  <way id="105"><nd ref="8"/><nd ref="9"/><nd ref="10"/><nd ref="1"/><tag k="highway" v="tertiary"/></way>
  <way id="106"><nd ref="2"/><nd ref="11"/><tag k="highway" v="primary"/><tag k="oneway" v="yes"/></way>
  <way id="107"><nd ref="3"/><nd ref="6"/><tag k="highway" v="footway"/></way>
  <way id="108"><nd ref="7"/><nd ref="3"/><tag k="highway" v="residential"/></way>
</osm>
)";

TEST(OsmTruth, FindsTheKnownShortestPathsOfASmallFixture) {
    using osmtruth::greatCircleMetres;
    // One degree of a great circle on the mean sphere.
    EXPECT_NEAR(greatCircleMetres(0, 0, 0, 1), 6371008.8 * M_PI / 180, 1e-6);
    EXPECT_NEAR(greatCircleMetres(43.7, 7.4, 43.7, 7.4), 0, 1e-9);

    const std::string dir = makeTempDir("truth");
    const std::string file = dir + "/fixture.osm";
    writeText(file, fixture);
    const double u = greatCircleMetres(0, 0, 0, 0.001);
    const double north = greatCircleMetres(0, 0.003, 0.002, 0.004);      // n4-n5, n5-n6
    const double south = greatCircleMetres(0, 0.003, -0.001, 0.004);     // n4-n7, n7-n6
    const double shortcut = greatCircleMetres(-0.001, 0.004, 0, 0.002);  // n7-n3
    struct Case {
        int only;  // 0 with and without the minor roads, 1 without, 2 with
        const char *from, *to;
        double metres;
    } cases[] = {
        // Into the roundabout by the one-way road, round it the long way.
        {0, "Alpha", "Beta", 0.5 * u + 2 * u + 2 * north + 0.5 * u},
        // Back: neither the one-way road nor the roundabout against its
        // direction; the long way round.
        {1, "Beta", "Alpha", 0.5 * u + 3 * u + 6 * u + 3 * u + 0.5 * u},
        // The dead end's place sits on the kept road at n2.
        {0, "Stub", "Alpha", 0.5 * u},
        {0, "Alpha", "Stub", 0.5 * u},
        {0, "Stub", "Beta", 2 * u + 2 * north + 0.5 * u},
        // The residential shortcut, only with the minor roads, and only
        // back: it ends in the roundabout's southern half, which leads
        // away from Beta.
        {2, "Beta", "Alpha", 0.5 * u + south + shortcut + u + 0.5 * u},
    };
    for (bool minor : {false, true}) {
        osmtruth::Options o;
        o.minorRoads = minor;
        o.maxAttachMetres = 1000;
        osmtruth::Truth t;
        std::string error;
        ASSERT_EQ(osmtruth::readTruth(file, o, &t, &error), 0) << error;
        // n11 is dropped from the kept part; the footway is no road.
        EXPECT_EQ(t.roadNodes, 11u);
        EXPECT_EQ(t.keptNodes, 10u);
        EXPECT_EQ(t.placesTooFar, std::vector<std::string>{"Faraway"});
        std::map<std::string, size_t> at;
        for (size_t i = 0; i < t.places.size(); ++i)
            at[t.places[i].name] = i;
        ASSERT_EQ(at.size(), 3u);  // not the locality
        EXPECT_NEAR(t.places[at["Alpha"]].attachMetres, greatCircleMetres(0.0002, 0.0005, 0, 0.0005), 1e-6);
        EXPECT_NEAR(t.places[at["Stub"]].attachMetres, greatCircleMetres(0.0021, 0.001, 0, 0.001), 1e-6);
        for (const Case& c : cases) {
            if (c.only == (minor ? 1 : 2))
                continue;
            EXPECT_NEAR(t.distancesFrom(at[c.from])[at[c.to]], c.metres, 1e-3)
                << c.from << " -> " << c.to << (minor ? " with minor roads" : "");
        }
    }
    removeDir(dir);
}

// Two places on one one-way segment: the one behind reaches the one ahead
// directly, the other way round needs the loop.
TEST(OsmTruth, PlacesOnOneSegmentFollowItsDirection) {
    const std::string dir = makeTempDir("truth-seg");
    const std::string file = dir + "/ring.osm";
    writeText(file, R"(<?xml version='1.0' encoding='UTF-8'?>
<osm version="0.6">
  <node id="1" lat="0" lon="0"/><node id="2" lat="0" lon="0.01"/><node id="3" lat="0.001" lon="0.005"/>
  <node id="20" lat="0.0001" lon="0.002"><tag k="place" v="village"/><tag k="name" v="A"/></node>
  <node id="21" lat="0.0001" lon="0.008"><tag k="place" v="village"/><tag k="name" v="B"/></node>
  <way id="1"><nd ref="1"/><nd ref="2"/><nd ref="3"/><nd ref="1"/>
    <tag k="highway" v="trunk"/><tag k="oneway" v="yes"/></way>
</osm>
)");
    osmtruth::Options o;
    osmtruth::Truth t;
    std::string error;
    ASSERT_EQ(osmtruth::readTruth(file, o, &t, &error), 0) << error;
    ASSERT_EQ(t.places.size(), 2u);
    using osmtruth::greatCircleMetres;
    const double loop = greatCircleMetres(0, 0, 0, 0.01) + greatCircleMetres(0, 0.01, 0.001, 0.005) +
                        greatCircleMetres(0.001, 0.005, 0, 0);
    const double ab = greatCircleMetres(0, 0.002, 0, 0.008);
    EXPECT_NEAR(t.distancesFrom(0)[1], ab, 1e-3);
    EXPECT_NEAR(t.distancesFrom(1)[0], loop - ab, 1e-3);
    removeDir(dir);
}

// ---- The importer against the truth ------------------------------------------------------------------

// A name folded for comparing the builder's code page 437 with the file's
// UTF-8: the marker of towns and villages dropped, every non-ASCII character
// (one byte in code page 437, a sequence in UTF-8) one '?'.
std::string foldPlanner(const std::string& s) {
    std::string r;
    size_t i = (!s.empty() && (s[0] == '*' || s[0] == '+')) ? 1 : 0;
    for (; i < s.size(); ++i)
        r += static_cast<unsigned char>(s[i]) < 0x80 ? s[i] : '?';
    return r;
}
std::string foldUtf8(const std::string& s) {
    std::string r;
    for (unsigned char c : s)
        if (c < 0x80)
            r += static_cast<char>(c);
        else if (c >= 0xC0)
            r += '?';
    return r;
}
// Equal, where a '?' on either side (a letter the builder may have spelled
// in ASCII) matches any one character.
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && a[i] != '?' && b[i] != '?')
            return false;
    return true;
}

struct Pair {
    std::string from, to;
    double truth = 0;
    double planner = -1;  // metres; -1: no route
    double allowed = 0;
    double excess() const { return planner < 0 ? unreachableExcess : planner - truth; }
    bool ok() const { return planner >= 0 && std::fabs(planner - truth) <= allowed; }
    static constexpr double unreachableExcess = 1e12;
};

// The pairs that fail worst first (unrouted ones, then by their error over
// what is allowed), at most `rows` of them.
std::string table(std::vector<Pair> pairs, size_t rows) {
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
        return std::fabs(a.excess()) / a.allowed > std::fabs(b.excess()) / b.allowed;
    });
    std::ostringstream s;
    char line[300];
    std::snprintf(line, sizeof line, "%-24s %-24s %10s %10s %8s %8s\n", "from", "to", "truth m", "route m",
                  "diff %", "allowed");
    s << line;
    size_t shown = 0, unrouted = 0;
    for (const Pair& p : pairs) {
        if (p.ok())
            break;
        if (p.planner < 0 && unrouted++ >= rows / 2)
            continue;  // leave room for the worst routed ones
        if (shown++ == rows)
            break;
        if (p.planner < 0)
            std::snprintf(line, sizeof line, "%-24.24s %-24.24s %10.0f %10s %8s %8.0f\n", p.from.c_str(),
                          p.to.c_str(), p.truth, "none", "-", p.allowed);
        else
            std::snprintf(line, sizeof line, "%-24.24s %-24.24s %10.0f %10.0f %+8.1f %8.0f\n", p.from.c_str(),
                          p.to.c_str(), p.truth, p.planner,
                          100.0 * (p.planner - p.truth) / std::max(1.0, p.truth), p.allowed);
        s << line;
    }
    return s.str();
}

// The planner's node of each truth place; a name that two truth places
// share cannot be told apart by name and is left out.
struct Matched {
    std::vector<NodeId> nodeOf;  // by truth place; noNode where missing
    std::vector<std::string> missing, ambiguous;
    std::vector<size_t> compared;  // the truth places compared
};

Matched matchPlaces(const osmtruth::Truth& truth,
                    const std::vector<std::pair<std::string, NodeId>>& plannerPlaces) {
    std::map<std::string, int> uses;
    for (const osmtruth::Place& p : truth.places)
        ++uses[foldUtf8(p.name)];
    Matched m;
    m.nodeOf.assign(truth.places.size(), noNode);
    for (size_t i = 0; i < truth.places.size(); ++i) {
        const std::string name = foldUtf8(truth.places[i].name);
        if (uses[name] > 1) {
            m.ambiguous.push_back(truth.places[i].name);
            continue;
        }
        for (const auto& [planned, node] : plannerPlaces)
            if (sameName(planned, name) && node != noNode) {
                m.nodeOf[i] = node;
                break;
            }
        if (m.nodeOf[i] == noNode)
            m.missing.push_back(truth.places[i].name);
        m.compared.push_back(i);
    }
    return m;
}

// Every pair of compared places routed by the loaded planner beside the
// truth's distance; the pairs the truth cannot route but the planner does
// are counted apart.
struct Routed {
    std::vector<Pair> pairs;
    size_t invented = 0;
    std::string inventedText;
};

Routed routeAllPairs(const osmtruth::Truth& truth, const Matched& m) {
    std::vector<std::vector<double>> metres(truth.places.size());
    for (size_t i : m.compared)
        metres[i] = truth.distancesFrom(i);
    Routed r;
    std::ostringstream inventedText;
    for (size_t to : m.compared) {
        const bool searched = m.nodeOf[to] != noNode && findRoute(noNode, m.nodeOf[to]) == 0;
        for (size_t from : m.compared) {
            if (from == to)
                continue;
            const double t = metres[from][to];
            const bool routed =
                searched && m.nodeOf[from] != noNode && labelState(labels[m.nodeOf[from]]) == labelSettled;
            uint16_t hm = 0;
            if (routed)
                routeTotals(m.nodeOf[from], nullptr, &hm);
            if (t == osmtruth::unreachable) {
                if (routed) {
                    ++r.invented;
                    inventedText << "  " << truth.places[from].name << " -> " << truth.places[to].name << " ("
                                 << hm * 100 << " m)\n";
                }
                continue;
            }
            Pair p;
            p.from = truth.places[from].name;
            p.to = truth.places[to].name;
            p.truth = t;
            p.planner = routed ? hm * 100.0 : -1;
            // 2 % of a route of 2 km or more, but never less than the 150 m
            // allowed to a shorter one (the stored total is in hectometres).
            p.allowed = std::max(150.0, t >= 2000 ? 0.02 * t : 0.0);
            r.pairs.push_back(p);
        }
    }
    r.inventedText = inventedText.str();
    return r;
}

// Builds the data set of `osm` with `args`, sets its route criterion to
// distance and compares every place pair with the truth read with `options`.
void compareWithTruth(const std::string& osm, const std::vector<std::string>& args,
                      const osmtruth::Options& options, size_t minPlaces) {
    const std::string dir = makeTempDir("truth-osm");
    const std::string set = dir + "/set";
    std::vector<std::string> argv = {std::string(ZWR_BIN_DIR) + "/zwr-build", "--osm", osm, "--out", set};
    argv.insert(argv.end(), args.begin(), args.end());
    const RunResult built = runProgram(argv);
    ASSERT_EQ(built.status, 0) << built.output;

    // The criterion word of "params.ra" (70 bytes; a 16-bit word at 68).
    std::string params = readBytes(set + "/params.ra");
    ASSERT_EQ(params.size(), 70u);
    params[68] = 1;
    params[69] = 0;
    writeText(set + "/params.ra", params);

    osmtruth::Truth truth;
    std::string error;
    ASSERT_EQ(osmtruth::readTruth(osm, options, &truth, &error), 0) << error;
    ASSERT_GE(truth.places.size(), minPlaces);

    ASSERT_EQ(loadPlanner(set), 0);
    ASSERT_EQ(routeCriterion, 1);
    std::vector<std::pair<std::string, NodeId>> plannerPlaces;
    for (Ordinal o = 0; o < placeNameCount(); ++o)
        if (const char* name = placeNameByOrdinal(o))
            plannerPlaces.push_back({foldPlanner(name), nodeOfPlaceOrdinal(o)});

    const Matched matched = matchPlaces(truth, plannerPlaces);
    const Routed routed = routeAllPairs(truth, matched);
    const std::vector<Pair>& pairs = routed.pairs;
    const std::vector<std::string>& missing = matched.missing;
    const std::vector<std::string>& ambiguous = matched.ambiguous;
    unloadPlanner();

    size_t failing = 0, unrouted = 0;
    std::vector<double> excess;
    for (const Pair& p : pairs) {
        failing += !p.ok();
        unrouted += p.planner < 0;
        if (p.planner >= 0 && p.truth > 0)
            excess.push_back(100.0 * (p.planner - p.truth) / p.truth);
    }
    std::sort(excess.begin(), excess.end());
    const double median = excess.empty() ? 0 : excess[excess.size() / 2];
    std::string left;
    for (const std::string& n : truth.placesTooFar)
        left += " \"" + n + "\" (too far from the roads)";
    for (const std::string& n : truth.placesOnTakenPoint)
        left += " \"" + n + "\" (on an earlier place's point)";
    for (const std::string& n : ambiguous)
        left += " \"" + n + "\" (name shared, not compared)";
    std::printf("truth: %zu road nodes, %zu in the largest strongly connected part, %zu barriers, %zu turn "
                "restrictions; %zu places%s%s\n",
                truth.roadNodes, truth.keptNodes, truth.barriers, truth.restrictions, truth.places.size(),
                left.empty() ? "" : "; left out:", left.c_str());
    std::printf(
        "pairs: %zu routable by the truth, %zu within tolerance, %zu not routed; "
        "route vs truth: median %+.1f %%, worst %+.1f %%\n",
        pairs.size(), pairs.size() - failing, unrouted, median, excess.empty() ? 0.0 : excess.back());
    std::string missingText;
    for (const std::string& m : missing)
        missingText += " \"" + m + "\"";
    EXPECT_TRUE(missing.empty()) << "places of the truth missing from the data set:" << missingText;
    EXPECT_EQ(failing, 0u) << failing << " pairs fail; the worst:\n" << table(pairs, 24);
    EXPECT_EQ(routed.invented, 0u) << "routed where the roads have no path:\n" << routed.inventedText;
    EXPECT_GT(pairs.size(), 0u);
    removeDir(dir);
}

bool haveMonaco() {
    return std::filesystem::exists(monaco);
}

TEST(OsmTruth, MonacoMainRoadsRouteAsTheTruth) {
    if (!haveMonaco())
        GTEST_SKIP() << monaco << " is absent (the shared OSM extracts lie beside the project)";
    compareWithTruth(monaco, {}, osmtruth::Options{}, 5);
}

TEST(OsmTruth, MonacoWithMinorRoadsRoutesAsTheTruth) {
    if (!haveMonaco())
        GTEST_SKIP() << monaco << " is absent (the shared OSM extracts lie beside the project)";
    osmtruth::Options o;
    o.minorRoads = true;
    compareWithTruth(monaco, {"--minor-roads"}, o, 5);
}

TEST(OsmTruth, WestOaklandWithNamedPlacesRoutesAsTheTruth) {
    if (!std::filesystem::exists(oakland))
        GTEST_SKIP() << oakland << " is absent (Debian package python-osmnx-doc)";
    const std::string dir = makeTempDir("truth-names");
    const std::string names = dir + "/names.txt";
    struct {
        const char* name;
        double lat, lon;
    } added[] = {
        {"Prescott", 37.8065, -122.3020},      {"Campbell Village", 37.8088, -122.2989},
        {"Lower Bottoms", 37.8085, -122.3020}, {"Oak Center", 37.8066, -122.2990},
        {"Acorn", 37.8077, -122.3005},
    };
    std::string text;
    osmtruth::Options o;
    o.minorRoads = true;
    for (const auto& a : added) {
        char line[200];
        std::snprintf(line, sizeof line, "place %s | %.4f %.4f | 1000\n", a.name, a.lat, a.lon);
        text += line;
        o.extraPlaces.push_back({a.name, a.lat, a.lon});
    }
    writeText(names, text);
    compareWithTruth(oakland, {"--minor-roads", "--names", names}, o, 5);
    removeDir(dir);
}

}  // namespace

}  // namespace zwr
