// Route search on a road-like network of 65 535 nodes: the planner's bucket
// queue search against Boost.Graph's Dijkstra on the same graph and integer
// costs, and a second start toward the same destination.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "names/nameindex.h"
#include "names/settings.h"
#include "network/network.h"
#include "network/search.h"
#include "rawriters/rawriters.h"

namespace zwr {

namespace {

constexpr uint32_t gridSide = 256;
constexpr uint32_t nodeTotal = 65535;
constexpr int pairCount = 64;

// A jittered grid: every 32nd row and column is a motorway (class 1), every
// 8th a main road (class 3), the rest local roads (classes 5 to 7) of which
// some are one-way; a few diagonal shortcuts.
void roadLikeNetwork(std::vector<WriterNode>* nodes, std::vector<WriterRoad>* roads) {
    std::mt19937 rng(20261216);
    nodes->clear();
    roads->clear();
    for (uint32_t i = 0; i < nodeTotal; ++i) {
        uint32_t gx = i % gridSide, gy = i / gridSide;
        nodes->push_back(
            {static_cast<uint16_t>(gx * 200 + rng() % 120), static_cast<uint16_t>(gy * 200 + rng() % 120)});
    }
    auto lineClass = [](uint32_t line) -> uint8_t {
        if (line % 32 == 0)
            return 1;
        if (line % 8 == 0)
            return 3;
        return 0;
    };
    auto add = [&](uint32_t a, uint32_t b, uint8_t roadClass) {
        if (b >= nodeTotal)
            return;
        const WriterNode& p = (*nodes)[a];
        const WriterNode& q = (*nodes)[b];
        double dx = double(p.x) - q.x, dy = double(p.y) - q.y;
        WriterRoad r;
        r.a = a;
        r.b = b;
        r.roadClass = roadClass ? roadClass : static_cast<uint8_t>(5 + rng() % 3);
        r.distance = static_cast<uint16_t>(std::min(1023.0, 1.0 + std::sqrt(dx * dx + dy * dy) / 10.0));
        if (!roadClass && rng() % 100 < 6) {
            r.forward = rng() % 2;
            r.backward = !r.forward;
        }
        roads->push_back(r);
    };
    for (uint32_t i = 0; i < nodeTotal; ++i) {
        uint32_t gx = i % gridSide, gy = i / gridSide;
        uint8_t rowClass = lineClass(gy), columnClass = lineClass(gx);
        if (gx + 1 < gridSide && (rowClass || rng() % 100 < 92))
            add(i, i + 1, rowClass);
        if (columnClass || rng() % 100 < 92)
            add(i, i + gridSide, columnClass);
        if (gx + 1 < gridSide && rng() % 100 < 5)
            add(i, i + gridSide + 1, 0);
    }
}

struct Pair {
    NodeId from, to, secondFrom;
    NodeId onRoute;          // a node halfway along the route from `from`
    uint32_t settled;        // nodes settled by a fresh search for from
    uint32_t secondSettled;  // further nodes settled for secondFrom
};

using CsrGraph = boost::compressed_sparse_row_graph<boost::directedS, boost::no_property,
                                                    boost::property<boost::edge_weight_t, uint32_t>>;

struct Fixture {
    std::string dir;
    std::vector<Pair> pairs;
    CsrGraph reverse;  // edge d -> F for every record of d that the search expands

    static uint32_t countSettled() {
        uint32_t n = 0;
        for (uint32_t i = 0; i < network.nodeCount; ++i)
            n += labelState(labels[i]) == labelSettled;
        return n;
    }

    Fixture() {
        char pattern[] = "/tmp/zwr-network-bench-XXXXXX";
        dir = mkdtemp(pattern) ? pattern : "/tmp";
        std::vector<WriterNode> nodes;
        std::vector<WriterRoad> roads;
        roadLikeNetwork(&nodes, &roads);
        std::string error;
        if (writeNetworkFiles(dir, nodes, roads, 100, nullptr, &error) != 0 ||
            writeSettingsFile(dir + "/params.ra", defaultSettings(), &error) != 0) {
            std::fprintf(stderr, "network bench: %s\n", error.c_str());
            std::abort();
        }
        loadNetworkData(0);  // what an earlier benchmark of the binary left loaded, from its own directory
        std::snprintf(dataDirectory, dataPathSize, "%s", dir.c_str());
        if (loadNetworkData(dataLinks | dataSearch | dataNodes) != 0) {
            std::fprintf(stderr, "network bench: the network does not load\n");
            std::abort();
        }
        updateCostFactors();

        std::vector<std::pair<uint32_t, uint32_t>> edges;
        std::vector<uint32_t> weights;
        for (uint32_t d = 0; d < network.nodeCount; ++d) {
            for (uint32_t k = firstLink(d); k < firstLink(d + 1); ++k) {
                if (!network.links[k].backwardOpen)
                    continue;
                edges.push_back({d, network.links[k].farNode});
                weights.push_back(linkCost(static_cast<LinkId>(k)) + 1u);
            }
        }
        reverse = CsrGraph(boost::edges_are_unsorted_multi_pass, edges.begin(), edges.end(), weights.begin(),
                           network.nodeCount);

        std::mt19937 rng(7);
        while (pairs.size() < pairCount) {
            Pair p;
            p.to = static_cast<NodeId>(rng() % network.nodeCount);
            p.from = static_cast<NodeId>(rng() % network.nodeCount);
            p.secondFrom = static_cast<NodeId>(rng() % network.nodeCount);
            searchRoot = noNode;
            if (findRoute(p.from, p.to) != 0)
                continue;
            p.settled = countSettled();
            std::vector<NodeId> route{p.from};
            for (LinkId k = nextRouteLink(p.from); k != noLink; k = nextRouteLink(route.back())) {
                route.push_back(network.links[k].farNode);
            }
            p.onRoute = route[route.size() / 2];
            if (findRoute(p.secondFrom, p.to) != 0)
                continue;
            p.secondSettled = countSettled() - p.settled;
            pairs.push_back(p);
        }
    }
    ~Fixture() {
        loadNetworkData(0);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void reportSettled(benchmark::State& state, uint64_t settled) {
    state.counters["settled"] =
        benchmark::Counter(static_cast<double>(settled), benchmark::Counter::kAvgIterations);
    state.counters["time/settled"] = benchmark::Counter(
        static_cast<double>(settled), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// (a) A fresh search from a random start to a random destination.
void FindRouteBucketQueue(benchmark::State& state) {
    Fixture& f = fixture();
    uint64_t settled = 0;
    size_t i = 0;
    for (auto _ : state) {
        const Pair& p = f.pairs[i++ % f.pairs.size()];
        searchRoot = noNode;  // no tree to reuse
        benchmark::DoNotOptimize(findRoute(p.from, p.to));
        settled += p.settled;
    }
    reportSettled(state, settled);
}

struct FoundStart {};
struct StopAtStart : boost::default_dijkstra_visitor {
    uint32_t start;
    uint64_t* settled;
    template <class Graph>
    void examine_vertex(uint32_t u, const Graph&) {
        ++*settled;
        if (u == start)
            throw FoundStart{};
    }
};

// (b) Boost.Graph Dijkstra on the same graph and costs, from the destination
// over the reversed links, stopped when the start is settled.
void FindRouteBoostDijkstra(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<uint32_t> distance(network.nodeCount);
    std::vector<uint32_t> predecessor(network.nodeCount);
    uint64_t settled = 0;
    size_t i = 0;
    for (auto _ : state) {
        const Pair& p = f.pairs[i++ % f.pairs.size()];
        StopAtStart visitor;
        visitor.start = p.from;
        visitor.settled = &settled;
        try {
            boost::dijkstra_shortest_paths(
                f.reverse, p.to,
                boost::distance_map(
                    boost::make_iterator_property_map(distance.begin(), get(boost::vertex_index, f.reverse)))
                    .predecessor_map(boost::make_iterator_property_map(predecessor.begin(),
                                                                       get(boost::vertex_index, f.reverse)))
                    .visitor(visitor));
        } catch (const FoundStart&) {
        }
        benchmark::DoNotOptimize(distance[p.from]);
    }
    reportSettled(state, settled);
}

// Grows a fresh tree from p.from toward p.to (untimed), then times a second
// search toward the same destination from `second`.
double timedSecondSearch(const Pair& p, NodeId second) {
    searchRoot = noNode;
    findRoute(p.from, p.to);
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(findRoute(second, p.to));
    auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(end - start).count();
}

// (c) A second start toward the destination of the tree just grown.
void FindRouteSameDestination(benchmark::State& state) {
    Fixture& f = fixture();
    uint64_t settled = 0;
    size_t i = 0;
    for (auto _ : state) {
        const Pair& p = f.pairs[i++ % f.pairs.size()];
        state.SetIterationTime(timedSecondSearch(p, p.secondFrom));
        settled += p.secondSettled;
    }
    reportSettled(state, settled);
}

// (d) A start that the tree toward the destination has settled already, as
// when the map asks for a leg along the route just described.
void FindRouteSettledStart(benchmark::State& state) {
    Fixture& f = fixture();
    size_t i = 0;
    for (auto _ : state) {
        const Pair& p = f.pairs[i++ % f.pairs.size()];
        state.SetIterationTime(timedSecondSearch(p, p.onRoute));
    }
}

}  // namespace

BENCHMARK(FindRouteBucketQueue)->Name("FindRoute/bucket_queue")->Unit(benchmark::kMicrosecond);
BENCHMARK(FindRouteBoostDijkstra)->Name("FindRoute/boost_dijkstra")->Unit(benchmark::kMicrosecond);
BENCHMARK(FindRouteSameDestination)
    ->Name("FindRoute/same_destination")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(FindRouteSettledStart)
    ->Name("FindRoute/settled_start")
    ->UseManualTime()
    ->Iterations(256)
    ->Unit(benchmark::kMicrosecond);

}  // namespace zwr
