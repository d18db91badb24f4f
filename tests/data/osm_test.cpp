// An OpenStreetMap extract through zwr-build: the planner's shortest routes
// (criterion 1) against an independent Dijkstra over the same ways.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <queue>
#include <set>

#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>

#include "data/data_support.h"
#include "network/network.h"
#include "network/search.h"
#include "zwr-build/build.h"

using namespace datatest;

namespace {

const char* oakland = "/usr/share/doc/python-osmnx-doc/examples/tests/input_data/West-Oakland.osm.bz2";

// The same file read on its own: the roads that --minor-roads takes, cut into
// links at way ends and at nodes shared by ways, lengths rounded per link.
struct Reference {
    std::map<int64_t, std::pair<double, double>> where;  // id -> lat, lon
    struct Way {
        std::vector<int64_t> refs;
        bool forward = true, backward = true;
    };
    std::vector<Way> ways;
    // Reverse adjacency by OSM id: to -> (from, hectometres).
    std::map<int64_t, std::vector<std::pair<int64_t, int>>> into;
};

class ReferenceReader : public osmium::handler::Handler {
public:
    explicit ReferenceReader(Reference* r) : r_(r) {}
    void node(const osmium::Node& n) { r_->where[n.id()] = {n.location().lat(), n.location().lon()}; }
    void way(const osmium::Way& w) {
        static const std::set<std::string> kept = {
            "motorway",     "motorway_link", "trunk",          "trunk_link", "primary",
            "primary_link", "secondary",     "secondary_link", "tertiary",   "tertiary_link",
            "unclassified", "residential",   "living_street"};
        const char* h = w.tags()["highway"];
        if (!h || !kept.count(h))
            return;
        Reference::Way way;
        for (const auto& n : w.nodes())
            if (way.refs.empty() || way.refs.back() != n.ref())
                way.refs.push_back(n.ref());
        const char* oneway = w.tags()["oneway"];
        const bool motorway = !std::strcmp(h, "motorway") || !std::strcmp(h, "motorway_link");
        if (oneway && !std::strcmp(oneway, "-1"))
            way.forward = false;
        else if ((oneway && !std::strcmp(oneway, "yes")) ||
                 (motorway && !(oneway && !std::strcmp(oneway, "no"))))
            way.backward = false;
        r_->ways.push_back(way);
    }

private:
    Reference* r_;
};

double metres(std::pair<double, double> a, std::pair<double, double> b) {
    const double k = M_PI / 180.0;
    const double dlat = (b.first - a.first) * k, dlon = (b.second - a.second) * k;
    const double h = std::pow(std::sin(dlat / 2), 2) +
                     std::cos(a.first * k) * std::cos(b.first * k) * std::pow(std::sin(dlon / 2), 2);
    return 2 * 6371008.8 * std::asin(std::sqrt(h));
}

Reference readReference() {
    Reference r;
    osmium::io::Reader reader(oakland);
    ReferenceReader handler(&r);
    osmium::apply(reader, handler);
    reader.close();
    std::map<int64_t, int> uses;
    std::set<int64_t> ends;
    for (const auto& w : r.ways) {
        ends.insert(w.refs.front());
        ends.insert(w.refs.back());
        const bool closed = w.refs.front() == w.refs.back();
        for (size_t i = 0; i + (closed ? 1 : 0) < w.refs.size(); ++i)
            ++uses[w.refs[i]];
    }
    for (const auto& w : r.ways) {
        int64_t start = w.refs.front();
        double m = 0;
        for (size_t i = 1; i < w.refs.size(); ++i) {
            m += metres(r.where.at(w.refs[i - 1]), r.where.at(w.refs[i]));
            const int64_t id = w.refs[i];
            if (i + 1 == w.refs.size() || ends.count(id) || uses[id] >= 2) {
                const int hm = std::max(1, static_cast<int>(std::lround(m / 100.0)));
                if (id != start) {
                    if (w.forward)
                        r.into[id].push_back({start, hm});
                    if (w.backward)
                        r.into[start].push_back({id, hm});
                }
                start = id;
                m = 0;
            }
        }
    }
    return r;
}

// Hectometres from every node to `to`.
std::map<int64_t, int> distancesTo(const Reference& r, int64_t to) {
    std::map<int64_t, int> dist;
    using Item = std::pair<int, int64_t>;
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
        for (auto [from, hm] : it->second) {
            auto f = dist.find(from);
            if (f == dist.end() || d + hm < f->second) {
                dist[from] = d + hm;
                heap.push({d + hm, from});
            }
        }
    }
    return dist;
}

TEST(OsmImport, ShortestRoutesEqualAnIndependentDijkstra) {
    zwrbuild::BuildOptions o;
    o.osm = oakland;
    o.minorRoads = true;
    zwrbuild::BuildResult built;
    std::string error;
    ASSERT_EQ(zwrbuild::buildDataSet(o, &built, &error), 0) << error;
    EXPECT_EQ(built.projection.kind, zwrbuild::Projection::local);
    built.data.settings.routeCriterion = 1;  // shortest distance
    const std::string dir = makeTempDir("osm");
    const std::string out = dir + "/oakland";
    WrittenNetwork written;
    ASSERT_EQ(zwrbuild::writeDataDirectory(out, built.data, &written, &error), 0) << error;
    ASSERT_EQ(loadPlanner(out), 0);

    // One-way streets make some pairs unreachable; the file has several.
    size_t oneWay = 0;
    for (uint32_t k = 0; k < network.linkCount; ++k)
        oneWay += network.links[k].forwardOpen != network.links[k].backwardOpen;
    EXPECT_GT(oneWay, 0u);

    std::map<NodeId, int64_t> osmOf;
    for (size_t i = 0; i < built.sourceIdOfNode.size(); ++i)
        if (built.sourceIdOfNode[i] != 0)
            osmOf[written.nodeIdOf[i]] = built.sourceIdOfNode[i];
    ASSERT_GT(osmOf.size(), 20u);

    const Reference ref = readReference();
    size_t compared = 0, unreachable = 0;
    for (const auto& [to, toOsm] : osmOf) {
        const std::map<int64_t, int> dist = distancesTo(ref, toOsm);
        ASSERT_EQ(findRoute(noNode, to), 0);
        for (const auto& [from, fromOsm] : osmOf) {
            auto d = dist.find(fromOsm);
            if (d == dist.end()) {
                EXPECT_NE(labelState(labels[from]), labelSettled) << fromOsm << " -> " << toOsm;
                ++unreachable;
                continue;
            }
            ASSERT_EQ(labelState(labels[from]), labelSettled) << fromOsm << " -> " << toOsm;
            uint16_t hm = 0;
            routeTotals(from, nullptr, &hm);
            EXPECT_EQ(hm, d->second) << fromOsm << " -> " << toOsm;
            ++compared;
        }
    }
    EXPECT_GT(compared, 400u);
    EXPECT_GT(unreachable, 0u);
    unloadPlanner();
    removeDir(dir);
}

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
