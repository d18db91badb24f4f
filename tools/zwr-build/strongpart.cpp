// OSM network stage: the largest strongly connected part (by one-way rules)
// of the ways of the kinds kept. It needs the ways alone, not where their
// nodes lie, so it may be found while the nodes are read.
#include <algorithm>
#include <numeric>

#include "zwr-build/build.h"
#include "zwr-build/parts.h"

namespace zwr::build {

namespace {

constexpr uint32_t none = UINT32_MAX;

// Strongly connected components (Tarjan, without recursion) of a graph in
// compressed rows. Returns the component of each node.
std::vector<uint32_t> strongComponents(size_t n, const std::vector<uint32_t>& first,
                                       const std::vector<uint32_t>& to) {
    std::vector<uint32_t> index(n, none), low(n, 0), comp(n, none);
    std::vector<uint32_t> stack;
    std::vector<bool> onStack(n, false);
    std::vector<std::pair<uint32_t, uint32_t>> calls;  // node, next edge
    uint32_t next = 0, components = 0;
    for (uint32_t s = 0; s < n; ++s) {
        if (index[s] != none)
            continue;
        index[s] = low[s] = next++;
        stack.push_back(s);
        onStack[s] = true;
        calls.push_back({s, first[s]});
        while (!calls.empty()) {
            const uint32_t v = calls.back().first;
            const uint32_t e = calls.back().second;
            if (e < first[v + 1]) {
                ++calls.back().second;
                const uint32_t w = to[e];
                if (index[w] == none) {
                    index[w] = low[w] = next++;
                    stack.push_back(w);
                    onStack[w] = true;
                    calls.push_back({w, first[w]});
                } else if (onStack[w]) {
                    low[v] = std::min(low[v], index[w]);
                }
                continue;
            }
            if (low[v] == index[v]) {
                for (;;) {
                    const uint32_t x = stack.back();
                    stack.pop_back();
                    onStack[x] = false;
                    comp[x] = components;
                    if (x == v)
                        break;
                }
                ++components;
            }
            calls.pop_back();
            if (!calls.empty()) {
                const uint32_t u = calls.back().first;
                low[u] = std::min(low[u], low[v]);
            }
        }
    }
    return comp;
}

// A graph in compressed rows: the edges out of node v are to[first[v]] up
// to to[first[v + 1]].
struct Rows {
    std::vector<uint32_t> first, to;
};

// The largest strongly connected part the quick way: the nodes that reach,
// and are reached from, the node with the most edges out (in a road network
// it lies in the largest part). `back` holds the edges of `out` the other
// way. When they are more than half of the `used` nodes, no other part can
// be as large: they are the largest part, marked in `inMain`, and the answer
// is true. Otherwise false, and `inMain` is left.
bool largestPartByPivot(size_t n, const Rows& out, const Rows& back, size_t usedCount,
                        std::vector<bool>* inMain) {
    uint32_t pivot = none, most = 0;
    for (uint32_t v = 0; v < n; ++v)
        if (out.first[v + 1] - out.first[v] > most)
            most = out.first[v + 1] - out.first[v], pivot = v;
    if (pivot == none)
        return false;
    // The nodes the pivot reaches, and those that reach it: a walk each, on
    // threads of their own.
    auto walk = [pivot, n](const Rows& g) {
        std::vector<uint8_t> seen(n, 0);
        std::vector<uint32_t> queue = {pivot};
        seen[pivot] = 1;
        for (size_t q = 0; q < queue.size(); ++q)
            for (uint32_t e = g.first[queue[q]]; e < g.first[queue[q] + 1]; ++e)
                if (!seen[g.to[e]]) {
                    seen[g.to[e]] = 1;
                    queue.push_back(g.to[e]);
                }
        return seen;
    };
    std::vector<uint8_t> reached, reaching;
    inParts(2, [&](size_t part) { (part == 0 ? reached : reaching) = walk(part == 0 ? out : back); });
    size_t both = 0;
    for (size_t v = 0; v < n; ++v)
        both += reached[v] & reaching[v];
    if (both * 2 <= usedCount)
        return false;
    for (size_t v = 0; v < n; ++v)
        (*inMain)[v] = (reached[v] & reaching[v]) != 0;
    return true;
}

// The nodes of the ways of the kinds kept, numbered densely in the order of
// the roads' nodes: the graph holds only them (the lower kinds' nodes, most
// of all at the later attempts, take no room and no time). Numbered in the
// same order, the searches below visit them as they would the roads' own
// numbers, so that the part found (and the lowest numbered of equally large
// parts) is the same.
struct UsedNodes {
    std::vector<uint32_t> dense;  // per node of the roads: its number, or none
    std::vector<uint32_t> node;   // per number: the node of the roads
};

UsedNodes usedNodes(const OsmRoads& roads, int maxRank) {
    const size_t n0 = roads.ids.size();
    UsedNodes u;
    u.dense.assign(n0, none);
    for (const OsmWay& w : roads.ways)
        if (w.rank <= maxRank && w.nodes.size() >= 2)
            for (uint32_t v : w.nodes)
                u.dense[v] = 0;
    for (uint32_t v = 0; v < n0; ++v)
        if (u.dense[v] != none) {
            u.dense[v] = static_cast<uint32_t>(u.node.size());
            u.node.push_back(v);
        }
    return u;
}

// The graph of the used nodes (`reversed`: every edge the other way) in
// compressed rows, filled straight from the ways (a count, then the edges in
// the order the ways give them), without a list of edges.
Rows rowsOf(const OsmRoads& roads, int maxRank, const UsedNodes& used, bool reversed) {
    const size_t n = used.node.size();
    Rows g;
    g.first.assign(n + 1, 0);
    // (An edge a -> b is in row a, or in row b where reversed.)
    auto eachEdge = [&](auto&& edge) {
        for (const OsmWay& w : roads.ways)
            for (size_t i = 0; w.rank <= maxRank && i + 1 < w.nodes.size(); ++i) {
                const uint32_t a = used.dense[w.nodes[i]], b = used.dense[w.nodes[i + 1]];
                if (w.forward)
                    reversed ? edge(b, a) : edge(a, b);
                if (w.backward)
                    reversed ? edge(a, b) : edge(b, a);
            }
    };
    eachEdge([&](uint32_t a, uint32_t) { ++g.first[a + 1]; });
    for (size_t i = 0; i < n; ++i)
        g.first[i + 1] += g.first[i];
    g.to.resize(g.first[n]);
    // (Each row is filled from its start on, which leaves first[v] at the
    // end of row v, the start of row v + 1: moved up one after.)
    eachEdge([&](uint32_t a, uint32_t b) { g.to[g.first[a]++] = b; });
    std::copy_backward(g.first.begin(), g.first.end() - 1, g.first.end());
    g.first[0] = 0;
    return g;
}

}  // namespace

StrongPart largestStrongPart(const OsmRoads& roads, int maxRank) {
    const size_t n0 = roads.ids.size();
    StrongPart part;
    part.maxRank = maxRank;
    const UsedNodes used = usedNodes(roads, maxRank);
    const size_t n = used.node.size();
    std::vector<bool> inPart(n, false);
    {
        // The graph, and the same the other way, each on a thread of its own.
        Rows out, back;
        inParts(2, [&](size_t part) { (part == 0 ? out : back) = rowsOf(roads, maxRank, used, part == 1); });
        if (!largestPartByPivot(n, out, back, n, &inPart)) {
            // Every part: the largest, the lowest number among equally
            // large ones.
            const std::vector<uint32_t> comp = strongComponents(n, out.first, out.to);
            uint32_t main = none;
            std::vector<uint32_t> sizes(n, 0);
            for (size_t i = 0; i < n; ++i)
                ++sizes[comp[i]];
            size_t best = 0;
            for (uint32_t c = 0; c < sizes.size(); ++c)
                if (sizes[c] > best)
                    best = sizes[c], main = c;
            for (size_t i = 0; i < n; ++i)
                inPart[i] = comp[i] == main;
        }
    }
    part.inMain.assign(n0, false);
    part.nodesOfWays = n;
    for (size_t i = 0; i < n; ++i) {
        part.inMain[used.node[i]] = inPart[i];
        part.droppedNodes += inPart[i] ? 0 : 1;
    }
    return part;
}

}  // namespace zwr::build
