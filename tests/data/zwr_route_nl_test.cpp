// zwr-route on the bundled Netherlands data: names typed in UTF-8 with or
// without their accents, the route criterion checked against a textbook
// search of the Boost Graph Library, and the GPX and GeoJSON files read by
// real readers (gpxpy, Python's json) with their points where the places are.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "data/data_support.h"
#include "names/settings.h"
#include "network/network.h"
#include "network/search.h"
#include "platform/cp437.h"
#include "zwr-build/build.h"

namespace zwr {

using namespace datatest;

namespace {

bool validUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        uint32_t cp;
        i += static_cast<size_t>(utf8Decode(s.data() + i, static_cast<int>(s.size() - i), &cp));
        if (cp == 0xFFFD)
            return false;
    }
    return true;
}

// Every file of a directory with its bytes.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& name : listDir(dir))
        files[name] = readBytes(dir + "/" + name);
    return files;
}

class NlRoute : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = makeTempDir("nl-route-data");
        out_ = makeTempDir("nl-route-out");
        for (const auto& e : std::filesystem::directory_iterator(std::string(ZWR_SOURCE_DIR) + "/data/nl"))
            if (e.path().extension() == ".ra" || e.path().filename() == build::projectionFileName)
                std::filesystem::copy_file(e.path(), data_ + "/" + e.path().filename().string());
        before_ = snapshot(data_);
    }
    void TearDown() override {
        // zwr-route writes nothing into the data directory, whatever it did.
        EXPECT_EQ(snapshot(data_), before_);
        removeDir(data_);
        removeDir(out_);
    }
    RouteRun route(const std::vector<std::string>& args) { return zwrRoute(data_, out_, args); }

    std::string data_, out_;
    std::map<std::string, std::string> before_;
};

// The "Van" and "Naar" lines of the text output.
std::string fromLine(const std::string& text) {
    const size_t at = text.find(" Van  : ");
    return at == std::string::npos ? "" : text.substr(at + 8, text.find('\n', at) - at - 8);
}
std::string toLine(const std::string& text) {
    const size_t at = text.find(" Naar : ");
    return at == std::string::npos ? "" : text.substr(at + 8, text.find('\n', at) - at - 8);
}

TEST_F(NlRoute, NamesInUtf8AnyCaseAndWithoutAccents) {
    const struct {
        const char* from;
        const char* to;
        const char* fromName;  // UTF-8, as the printout names it (no list markers)
        const char* toName;
    } cases[] = {
        {"Tweede Exlo\xC3\xABrmond", "Assen", "Tweede Exlo\xC3\xABrmond", "Assen"},
        {"exloermond", "ASSEN", "Tweede Exlo\xC3\xABrmond", "Assen"},
        {"den haag", "UTRECHT", "Den Haag", "Utrecht"},
        {"feanwalden", "Assen", "Feanw\xC3\xA2lden", "Assen"},
        {"Feanw\xC3\xA2lden", "groningen", "Feanw\xC3\xA2lden", "Groningen"},
        {"'S-GRAVENHAGE", "maastricht", "Den Haag", "Maastricht"},  // another name of the city
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        const RouteRun r = route({c.from, c.to});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(validUtf8(r.out));
        EXPECT_EQ(fromLine(r.out), c.fromName);
        EXPECT_EQ(toLine(r.out), c.toName);
        // The output is the printout's CP437 text decoded.
        EXPECT_EQ(cp437ToUtf8(utf8ToCp437(r.out)), r.out);
    }
    const RouteRun list = route({"--list", "exlo"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out.substr(0, list.out.find('\n')), "Exloo");
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 10);
    const RouteRun unknown = route({"Atlantis", "Assen"});
    EXPECT_EQ(unknown.status, 3);
    EXPECT_NE(unknown.err.find("unknown place \"Atlantis\""), std::string::npos) << unknown.err;
}

// Vlieland and Schiermonnikoog are closed to visitors' cars: zwr-route says
// plainly that no route leads there (status 4), whichever way and format;
// Texel is reached by its car ferry, named in the description.
TEST_F(NlRoute, NoRouteToTheCarFreeIslands) {
    const struct {
        std::vector<std::string> args;
    } cases[] = {
        {{"Amsterdam", "Oost-Vlieland"}},
        {{"Oost-Vlieland", "Den Helder"}},
        {{"Groningen", "Schiermonnikoog"}},
        {{"Schiermonnikoog", "Oost-Vlieland", "--format", "json"}},
        {{"Harlingen", "Oost-Vlieland", "--format", "gpx"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const RouteRun r = route(c.args);
        EXPECT_EQ(r.status, 4) << r.out << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("no route"), std::string::npos) << r.err;
    }
    const RouteRun texel = route({"Amsterdam", "Den Burg"});
    ASSERT_EQ(texel.status, 0) << texel.err;
    EXPECT_NE(texel.out.find(" Den Helder                Veer Texel              20      4.3\n"), std::string::npos)
        << texel.out;
}

// A node path read from zwr-route's JSON: the network coordinates of every node.
double totalKm(const std::string& json) {
    const size_t at = json.find("\"totals\"");
    double km = -1;
    if (at != std::string::npos)
        std::sscanf(json.c_str() + json.find("\"km\": ", at), "\"km\": %lf", &km);
    return km;
}

// The criterion "distance" gives a route whose search cost is the least cost a
// textbook Dijkstra (Boost) finds with the same link costs, and it is never
// longer than the fastest route.
TEST_F(NlRoute, CriterionDistanceIsTheShortestAndNeverLongerThanTime) {
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"Amsterdam", "Maastricht"}, {"Groningen", "Middelburg"}, {"Den Helder", "Enschede"},
        {"Leeuwarden", "Eindhoven"}, {"Assen", "Rotterdam"},      {"Vlissingen", "Venlo"},
    };
    // The reference works on a copy, whose settings file its unloading rewrites.
    const std::string refDir = makeTempDir("nl-route-ref");
    for (const auto& e : std::filesystem::directory_iterator(data_))
        std::filesystem::copy_file(e.path(), refDir + "/" + e.path().filename().string());
    ASSERT_EQ(loadPlanner(refDir), 0);
    routeCriterion = 1;
    costFactorsStale = true;
    updateCostFactors();

    using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                        boost::property<boost::edge_weight_t, uint32_t>>;
    Graph graph(network.nodeCount);
    std::multimap<std::pair<uint16_t, uint16_t>, NodeId> nodeAt;
    for (uint32_t n = 0; n < network.nodeCount; ++n) {
        nodeAt.emplace(std::make_pair(network.nodes[n].x, network.nodes[n].y), static_cast<NodeId>(n));
        for (uint32_t k = firstLink(n); k < firstLink(n + 1); ++k)
            if (network.links[k].forwardOpen)
                boost::add_edge(n, network.links[k].farNode, linkCost(k) + 1u, graph);
    }
    // The least cost of a step from a to b, as the search counts it.
    auto stepCost = [](NodeId a, NodeId b) {
        uint32_t best = UINT32_MAX;
        for (uint32_t k = firstLink(a); k < firstLink(a + 1); ++k)
            if (network.links[k].forwardOpen && network.links[k].farNode == b)
                best = std::min(best, linkCost(k) + 1u);
        return best;
    };

    for (const auto& [from, to] : pairs) {
        SCOPED_TRACE(from + " -> " + to);
        const RouteRun byDistance = route({from, to, "--criterion", "distance", "--format", "json"});
        const RouteRun byTime = route({from, to, "--criterion", "time", "--format", "json"});
        ASSERT_EQ(byDistance.status, 0) << byDistance.err;
        ASSERT_EQ(byTime.status, 0) << byTime.err;
        EXPECT_LE(totalKm(byDistance.out), totalKm(byTime.out));

        // Follow the route's nodes and add up its cost.
        const auto positions = jsonNodes(byDistance.out);
        ASSERT_GE(positions.size(), 2u);
        std::vector<NodeId> path;
        for (const auto& p : positions) {
            NodeId chosen = noNode;
            auto [lo, hi] = nodeAt.equal_range(p);
            for (auto it = lo; it != hi; ++it)
                if (path.empty() || stepCost(path.back(), it->second) != UINT32_MAX)
                    chosen = it->second;
            ASSERT_NE(chosen, noNode) << "no road to node at " << p.first << "," << p.second;
            path.push_back(chosen);
        }
        uint64_t cost = 0;
        for (size_t i = 1; i < path.size(); ++i)
            cost += stepCost(path[i - 1], path[i]);

        std::vector<uint32_t> dist(network.nodeCount);
        boost::dijkstra_shortest_paths(graph, path.front(),
                                       boost::distance_map(boost::make_iterator_property_map(
                                           dist.begin(), boost::get(boost::vertex_index, graph))));
        EXPECT_EQ(cost, dist[path.back()]);
    }
    unloadPlanner();
    removeDir(refDir);
}

// GPX and GeoJSON files: as many row points as rows and line points as route
// nodes, beginning and ending where GeoNames has Amsterdam and Utrecht (within
// the 10 m units of the data set).
TEST_F(NlRoute, GpxAndGeoJsonReadByRealReaders) {
    if (!haveGpxReader())
        GTEST_SKIP() << "no " << routeFilePython
                     << " with gpxpy (Debian python3-gpxpy; scripts/install-deps.sh)";
    const RouteRun json = route({"Amsterdam", "Utrecht", "--format", "json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const size_t nodes = jsonNodes(json.out).size();
    const RouteRun text = route({"Amsterdam", "Utrecht", "--detail", "2"});
    const size_t rows = descriptionRows(text.out);
    ASSERT_GT(rows, 2u);
    const build::GeoPoint amsterdam{52.37403, 4.88969}, utrecht{52.09083, 5.12222};

    for (const std::string kind : {"gpx", "geojson"}) {
        SCOPED_TRACE(kind);
        const RouteRun r = route({"amsterdam", "utrecht", "--format", kind});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(validUtf8(r.out));
        const std::string path = out_ + "/route." + kind;
        writeText(path, r.out);
        RouteFile f;
        std::string said;
        ASSERT_TRUE(readRouteFile(kind, path, &f, &said)) << said;
        EXPECT_EQ(static_cast<size_t>(f.rows), rows);
        EXPECT_EQ(static_cast<size_t>(f.line), nodes);
        EXPECT_EQ(f.unnamed, 0) << "row points without a name";
        EXPECT_EQ(f.firstName, "Amsterdam");
        EXPECT_EQ(f.lastName, "Utrecht");
        EXPECT_LT(build::greatCircleMetres({f.first[0], f.first[1]}, amsterdam), 10.0);
        EXPECT_LT(build::greatCircleMetres({f.last[0], f.last[1]}, utrecht), 10.0);
        EXPECT_LT(build::greatCircleMetres({f.lineFirst[0], f.lineFirst[1]}, amsterdam), 10.0);
        EXPECT_LT(build::greatCircleMetres({f.lineLast[0], f.lineLast[1]}, utrecht), 10.0);
    }
}

TEST_F(NlRoute, BadCasesHaveTheirMessagesAndStatuses) {
    // Without the projection file the formats with coordinates are refused,
    // the text still works.
    const std::string bare = makeTempDir("nl-route-bare");
    for (const auto& e : std::filesystem::directory_iterator(data_))
        if (e.path().extension() == ".ra")
            std::filesystem::copy_file(e.path(), bare + "/" + e.path().filename().string());
    const auto bareBefore = snapshot(bare);
    for (const char* kind : {"json", "gpx", "geojson"}) {
        const RouteRun r = zwrRoute(bare, out_, {"Amsterdam", "Utrecht", "--format", kind});
        EXPECT_EQ(r.status, 1) << kind;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("projection.txt"), std::string::npos) << r.err;
    }
    EXPECT_EQ(zwrRoute(bare, out_, {"Amsterdam", "Utrecht"}).status, 0);
    EXPECT_EQ(snapshot(bare), bareBefore);
    removeDir(bare);

    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"Amsterdam", "Qqq", "--format", "gpx"}, 3, "unknown place \"Qqq\""},
        {{"Amsterdam", "Amsterdam", "--format", "geojson"}, 4, "same place"},
        {{"Amsterdam", "Utrecht", "--format", "kml"}, 1, "format must be"},
        {{"Amsterdam", "Utrecht", "--criterion", "fastest"}, 1, "criterion must be"},
        {{"Amsterdam", "Utrecht", "--detail", "3"}, 1, "detail must be"},
        {{"--list", "Qqq"}, 3, "no place begins with \"Qqq\""},
        {{"--list", "Ams", "Utrecht"}, 1, "usage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const RouteRun r = route(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace

}  // namespace zwr
