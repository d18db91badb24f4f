// An OpenStreetMap extract through zwr-build: the planner's shortest routes
// (criterion 1) against an independent Dijkstra over the same ways.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <queue>
#include <set>
#include <tuple>
#include <unordered_map>

#include <unistd.h>

#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>

#include "data/data_support.h"
#include "network/network.h"
#include "network/search.h"
#include "zwr-build/build.h"

namespace zwr {

using namespace datatest;

namespace {

const char* oakland = "/usr/share/doc/python-osmnx-doc/examples/tests/input_data/West-Oakland.osm.bz2";

const std::string monaco = std::string(ZWR_SOURCE_DIR) + "/../shared/osm/monaco.osm.pbf";

bool exists(const std::string& path) {
    return access(path.c_str(), R_OK) == 0;
}

// The same file read on its own: every node of the imported road kinds, one
// edge per segment and allowed direction, exact metres.
struct Reference {
    std::unordered_map<int64_t, std::pair<double, double>> where;  // id -> lat, lon
    // Reverse adjacency by OSM id: to -> (from, metres).
    std::unordered_map<int64_t, std::vector<std::pair<int64_t, double>>> into;
};

class ReferenceReader : public osmium::handler::Handler {
public:
    ReferenceReader(bool minor, std::vector<std::tuple<std::vector<int64_t>, bool, bool>>* ways)
        : minor_(minor), ways_(ways) {}
    void way(const osmium::Way& w) {
        static const std::set<std::string> main = {"motorway", "motorway_link", "trunk",     "trunk_link",
                                                   "primary",  "primary_link",  "secondary", "secondary_link",
                                                   "tertiary", "tertiary_link"};
        static const std::set<std::string> minor = {"unclassified", "residential", "living_street"};
        const char* h = w.tags()["highway"];
        if (!h || !(main.count(h) || (minor_ && minor.count(h))))
            return;
        auto is = [&](const char* key, std::initializer_list<const char*> values) {
            const char* v = w.tags()[key];
            for (const char* x : values)
                if (v && !std::strcmp(v, x))
                    return true;
            return false;
        };
        if (is("area", {"yes", "true", "1"}) || is("access", {"no", "private"}) ||
            is("motor_vehicle", {"no", "false", "0"}) || is("motorcar", {"no", "false", "0"}))
            return;
        std::vector<int64_t> refs;
        for (const auto& n : w.nodes())
            refs.push_back(n.ref());
        bool forward = true, backward = true;
        const bool implied = !std::strcmp(h, "motorway") || !std::strcmp(h, "motorway_link") ||
                             is("junction", {"roundabout", "circular"});
        if (is("oneway", {"-1", "reverse"}))
            forward = false;
        else if (is("oneway", {"yes", "true", "1"}) || (implied && !is("oneway", {"no", "false", "0"})))
            backward = false;
        ways_->emplace_back(std::move(refs), forward, backward);
    }
    void node(const osmium::Node& n) { where_[n.id()] = {n.location().lat(), n.location().lon()}; }
    std::unordered_map<int64_t, std::pair<double, double>> where_;

private:
    bool minor_;
    std::vector<std::tuple<std::vector<int64_t>, bool, bool>>* ways_;
};

double metres(std::pair<double, double> a, std::pair<double, double> b) {
    const double k = M_PI / 180.0;
    const double dlat = (b.first - a.first) * k, dlon = (b.second - a.second) * k;
    const double h = std::pow(std::sin(dlat / 2), 2) +
                     std::cos(a.first * k) * std::cos(b.first * k) * std::pow(std::sin(dlon / 2), 2);
    return 2 * 6371008.8 * std::asin(std::sqrt(h));
}

Reference readReference(const std::string& path, bool minor) {
    Reference r;
    std::vector<std::tuple<std::vector<int64_t>, bool, bool>> ways;
    osmium::io::Reader reader(path);
    ReferenceReader handler(minor, &ways);
    osmium::apply(reader, handler);
    reader.close();
    for (const auto& [refs, forward, backward] : ways)
        for (size_t i = 1; i < refs.size(); ++i) {
            if (refs[i] == refs[i - 1])
                continue;
            const double m = metres(handler.where_.at(refs[i - 1]), handler.where_.at(refs[i]));
            if (forward)
                r.into[refs[i]].push_back({refs[i - 1], m});
            if (backward)
                r.into[refs[i - 1]].push_back({refs[i], m});
        }
    r.where = std::move(handler.where_);
    return r;
}

// Metres from every node to `to`.
std::unordered_map<int64_t, double> distancesTo(const Reference& r, int64_t to) {
    std::unordered_map<int64_t, double> dist;
    using Item = std::pair<double, int64_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
    dist[to] = 0;
    heap.push({0, to});
    while (!heap.empty()) {
        auto [d, n] = heap.top();
        heap.pop();
        if (d > dist[n])
            continue;
        auto it = r.into.find(n);
        if (it == r.into.end())
            continue;
        for (auto [from, m] : it->second) {
            auto f = dist.find(from);
            if (f == dist.end() || d + m < f->second) {
                dist[from] = d + m;
                heap.push({d + m, from});
            }
        }
    }
    return dist;
}

struct Extract {
    const char* label;
    std::string path;
    bool minor;
};
std::ostream& operator<<(std::ostream& os, const Extract& e) {
    return os << e.label;
}

class TrueLengths : public ::testing::TestWithParam<Extract> {};

// Between the network's nodes that are single OSM nodes, the planner's
// shortest distance (criterion 1) follows the exact shortest path over every
// OSM node: the median error within 5 %, each pair within 40 % or 600 m (a
// route between two junctions in a dense town may cross dozens of links,
// each rounded to whole hectometres, and a winding road pays at least 1 hm
// for each of its shape nodes: on Monaco 879 m along one such road count
// 14 hm; the place-to-place routes are held to a closer bound by the truth
// test), and a pair is routed exactly when the
// truth routes it
// (the kept part is strongly connected, so every pair of its nodes is).
TEST_P(TrueLengths, RoutesMatchTheExactShortestPaths) {
    const Extract& e = GetParam();
    if (!exists(e.path))
        GTEST_SKIP() << e.path << " is absent";
    build::BuildOptions o;
    o.osm = e.path;
    o.minorRoads = e.minor;
    const std::string dir = makeTempDir("osm-true");
    if (e.path == oakland) {
        // The extract has no place nodes: two are added.
        o.names = dir + "/names.txt";
        writeText(
            o.names,
            "place Prescott | 37.8066 -122.3019 | 1200\nplace Campbell Village | 37.8088 -122.2989 | 800\n");
    }
    build::BuildResult built;
    std::string error;
    ASSERT_EQ(build::buildDataSet(o, &built, &error), 0) << error;
    built.data.settings.routeCriterion = 1;  // shortest distance
    const std::string out = dir + "/net";
    WrittenNetwork written;
    ASSERT_EQ(build::writeDataDirectory(out, built.data, &written, &error), 0) << error;
    ASSERT_EQ(loadPlanner(out), 0);
    struct Unload {
        std::string dir;
        ~Unload() {
            unloadPlanner();
            removeDir(dir);
        }
    } unload{dir};

    std::vector<std::pair<NodeId, int64_t>> nodes;
    for (size_t i = 0; i < built.sourceIdOfNode.size(); ++i)
        if (built.sourceIdOfNode[i] != 0)
            nodes.push_back({written.nodeIdOf[i], built.sourceIdOfNode[i]});
    ASSERT_GT(nodes.size(), 10u);
    // A spread of targets and sources keeps the test quick.
    auto every = [](const std::vector<std::pair<NodeId, int64_t>>& all, size_t count) {
        std::vector<std::pair<NodeId, int64_t>> some;
        for (size_t i = 0; i < all.size(); i += std::max<size_t>(1, all.size() / count))
            some.push_back(all[i]);
        return some;
    };
    const auto targets = every(nodes, 25), sources = every(nodes, 150);
    const Reference ref = readReference(e.path, e.minor);
    struct Miss {
        double off;
        int64_t from, to;
        double truth, planner;
    };
    std::vector<Miss> misses;
    std::vector<double> errors;
    size_t compared = 0;
    for (const auto& [to, toOsm] : targets) {
        const auto dist = distancesTo(ref, toOsm);
        ASSERT_EQ(findRoute(noNode, to), 0);
        for (const auto& [from, fromOsm] : sources) {
            auto d = dist.find(fromOsm);
            ASSERT_NE(d, dist.end()) << fromOsm << " -> " << toOsm << " has no route in the truth";
            ASSERT_EQ(labelState(labels[from]), labelSettled) << fromOsm << " -> " << toOsm;
            uint16_t hm = 0;
            routeTotals(from, nullptr, &hm);
            const double planner = hm * 100.0, truth = d->second;
            errors.push_back(truth > 0 ? (planner - truth) / truth : 0.0);
            const double off = std::fabs(planner - truth) - std::max(600.0, 0.40 * truth);
            if (off > 0)
                misses.push_back({off, fromOsm, toOsm, truth, planner});
            ++compared;
        }
    }
    std::sort(misses.begin(), misses.end(), [](const Miss& a, const Miss& b) { return a.off > b.off; });
    std::string table;
    for (size_t i = 0; i < misses.size() && i < 15; ++i)
        table += "  " + std::to_string(misses[i].from) + " -> " + std::to_string(misses[i].to) + ": truth " +
                 std::to_string(std::lround(misses[i].truth)) + " m, planner " +
                 std::to_string(std::lround(misses[i].planner)) + " m\n";
    if (!misses.empty()) {
        // The planner's way for the worst pair, by OSM node, for the log.
        std::map<int64_t, NodeId> nodeOf;
        std::map<NodeId, int64_t> osmOf;
        for (size_t i = 0; i < built.sourceIdOfNode.size(); ++i) {
            nodeOf[built.sourceIdOfNode[i]] = written.nodeIdOf[i];
            osmOf[written.nodeIdOf[i]] = built.sourceIdOfNode[i];
        }
        const NodeId from = nodeOf[misses[0].from], to = nodeOf[misses[0].to];
        table += "worst pair's route:";
        if (findRoute(from, to) == 0)
            for (NodeId q = from; q != to;) {
                const LinkId k = nextRouteLink(q);
                if (k == noLink)
                    break;
                const NodeId p = q;
                q = network.links[k].farNode;
                auto a = ref.where.find(osmOf[p]), b = ref.where.find(osmOf[q]);
                const long straight = a != ref.where.end() && b != ref.where.end()
                                          ? std::lround(metres(a->second, b->second))
                                          : -1;
                table += " " + std::to_string(network.links[k].distance) + " hm (" +
                         std::to_string(straight) + " m)> " + std::to_string(osmOf[q]);
            }
        table += "\n";
    }
    std::sort(errors.begin(), errors.end());
    const double median = errors[errors.size() / 2];
    std::printf("%s: %zu pairs, error median %+.1f %%, from %+.1f %% to %+.1f %%\n", e.label, compared,
                100 * median, 100 * errors.front(), 100 * errors.back());
    EXPECT_LT(std::fabs(median), 0.05);
    EXPECT_TRUE(misses.empty()) << misses.size() << " of " << compared
                                << " pairs off by more than 40 % or 600 m:\n"
                                << table;
}

INSTANTIATE_TEST_SUITE_P(Extracts, TrueLengths,
                         ::testing::Values(Extract{"WestOaklandMinor", oakland, true},
                                           Extract{"MonacoMain", monaco, false},
                                           Extract{"MonacoMinor", monaco, true}),
                         [](const ::testing::TestParamInfo<Extract>& i) {
                             return std::string(i.param.label);
                         });

// The program on the same extract with two GeoNames places: the data set is
// complete enough for zwr-route, and building twice gives the same bytes.
TEST(OsmImport, ZwrRouteRunsAndRebuildingGivesTheSameBytes) {
    const std::string dir = makeTempDir("osm-route");
    const std::string geonames = dir + "/places.txt";
    writeText(
        geonames,
        "1\tPrescott\tPrescott\t\t37.8066\t-122.3019\tP\tPPL\tUS\t\tCA\t\t\t\t1200\t\t0\tAmerica/"
        "Los_Angeles\t2020-01-01\n"
        "2\tCampbell Village\tCampbell "
        "Village\t\t37.8088\t-122.2989\tP\tPPL\tUS\t\tCA\t\t\t\t800\t\t0\tAmerica/Los_Angeles\t2020-01-01\n");
    for (const char* name : {"a", "b"}) {
        const RunResult r =
            runProgram({std::string(ZWR_BIN_DIR) + "/zwr-build", "--osm", oakland, "--minor-roads",
                        "--geonames", geonames, "--country", "US", "--out", dir + "/" + name});
        ASSERT_EQ(r.status, 0) << r.output;
    }
    const std::vector<std::string> files = listDir(dir + "/a");
    EXPECT_EQ(files, (std::vector<std::string>{"bound.ra", "minmax.ra", "ndind.ra", "ndname.ra",
                                               "ndxnames.ra", "params.ra", "projection.txt", "rdind.ra",
                                               "rdname.ra", "unicorn.ra", "zevdata.ra"}));
    for (const std::string& f : files)
        EXPECT_EQ(readBytes(dir + "/a/" + f), readBytes(dir + "/b/" + f)) << f;

    const RunResult route =
        runProgram({std::string(ZWR_BIN_DIR) + "/zwr-route", "Prescott", "Campbell"}, dir + "/a");
    EXPECT_EQ(route.status, 0) << route.output;
    EXPECT_NE(route.output.find("Prescott"), std::string::npos) << route.output;
    EXPECT_NE(route.output.find("Campbell Village"), std::string::npos) << route.output;
    EXPECT_NE(route.output.find("Totaal"), std::string::npos) << route.output;
    removeDir(dir);
}

}  // namespace

namespace {

// Shortest hectometres from `from` to every node over a data set's links.
std::vector<long> hectometresFrom(const DataSet& data, size_t from) {
    std::vector<std::vector<std::pair<size_t, long>>> out(data.nodes.size());
    for (const DataSetRoad& r : data.roads) {
        if (r.forward)
            out[r.a].push_back({r.b, std::max<long>(1, r.distance)});
        if (r.backward)
            out[r.b].push_back({r.a, std::max<long>(1, r.distance)});
    }
    std::vector<long> dist(data.nodes.size(), -1);
    using Item = std::pair<long, size_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
    dist[from] = 0;
    heap.push({0, from});
    while (!heap.empty()) {
        auto [d, n] = heap.top();
        heap.pop();
        if (d > dist[n])
            continue;
        for (auto [next, hm] : out[n])
            if (dist[next] < 0 || d + hm < dist[next]) {
                dist[next] = d + hm;
                heap.push({d + hm, next});
            }
    }
    return dist;
}

// --max-nodes on Monaco: the network keeps within the budget, every place
// still reaches every other, the routes between places keep their lengths
// to the hectometre (shape nodes share a chain's hectometres, never change
// them) and the drawing comes closer to the roads
// as the budget grows.
TEST(OsmImport, NodeBudgetKeepsRoutesAndSpendsTheRestOnShapes) {
    if (!exists(monaco))
        GTEST_SKIP() << monaco << " is absent";
    std::map<std::string, std::vector<long>> full;  // place -> hm to every place, by name
    double previousMean = 1e300;
    for (long budget : {65535L, 1600L, 800L, 400L}) {
        SCOPED_TRACE("--max-nodes " + std::to_string(budget));
        build::BuildOptions o;
        o.osm = monaco;
        o.maxNodes = budget;
        build::BuildResult built;
        std::string error;
        ASSERT_EQ(build::buildDataSet(o, &built, &error), 0) << error;
        EXPECT_LE(built.data.nodes.size(), static_cast<size_t>(budget));
        std::printf(
            "--max-nodes %5ld: %zu nodes, drawn links off the roads by %.1f m on average, at most %.0f m\n",
            budget, built.data.nodes.size(), built.shapeErrorMean, built.shapeErrorMax);
        std::vector<std::pair<std::string, size_t>> places;
        for (size_t i = 0; i < built.data.nodes.size(); ++i) {
            const std::string& name = built.data.nodes[i].name;
            if (!name.empty() && name[0] != '~')
                places.push_back({name, i});
        }
        std::sort(places.begin(), places.end());
        ASSERT_GE(places.size(), 10u);
        for (const auto& [name, node] : places) {
            const std::vector<long> dist = hectometresFrom(built.data, node);
            std::vector<long> toPlaces;
            for (const auto& [other, otherNode] : places) {
                EXPECT_GE(dist[otherNode], 0) << name << " -> " << other;
                toPlaces.push_back(dist[otherNode]);
            }
            if (budget == 65535) {
                full[name] = toPlaces;
                continue;
            }
            ASSERT_EQ(full.count(name), 1u) << name;
            for (size_t k = 0; k < toPlaces.size(); ++k)
                EXPECT_EQ(toPlaces[k], full[name][k]) << name << " -> " << places[k].first;
        }
        if (budget != 65535) {
            EXPECT_GT(built.shapeErrorMean, previousMean * 0.999);
        }
        previousMean = built.shapeErrorMean;
    }
}

// Under a low limit of address space (`ulimit -v`, where every thread's
// stack counts) the builder finishes: a thread that cannot start leaves its
// work to the threads that could, down to the calling one, and the data set
// is the same bytes as without the limit. (Before, a thread that could not
// start ended the builder with an abort at both limits, most runs.) Not
// under AddressSanitizer, whose shadow memory needs far more address space.
TEST(OsmImport, LowAddressSpaceLimitLeavesTheSameDataSet) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limits tried";
#else
    if (!exists(monaco))
        GTEST_SKIP() << monaco << " is absent";
    const std::string dir = makeTempDir("osm-ulimit");
    const std::string build = std::string(ZWR_BIN_DIR) + "/zwr-build";
    ASSERT_EQ(runProgram({build, "--osm", monaco, "--minor-roads", "--out", dir + "/free"}).status, 0);
    for (long kib : {500000L, 300000L}) {
        SCOPED_TRACE("ulimit -v " + std::to_string(kib));
        const std::string out = dir + "/limited" + std::to_string(kib);
        const RunResult r =
            runProgram({"/bin/sh", "-c",
                        "ulimit -v " + std::to_string(kib) + " && exec \"" + build + "\" --osm \"" + monaco +
                            "\" --minor-roads --out \"" + out + "\""});
        ASSERT_NE(r.status, -1) << "ended by a signal:\n" << r.output;
        ASSERT_EQ(r.status, 0) << r.output;
        for (const std::string& f : listDir(dir + "/free"))
            EXPECT_EQ(readBytes(out + "/" + f), readBytes(dir + "/free/" + f)) << f;
    }
    removeDir(dir);
#endif
}

}  // namespace

}  // namespace zwr
