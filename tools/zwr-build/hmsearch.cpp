// The hectometre fit's searches (see hmsearch.h).
#include "zwr-build/hmsearch.h"

#include <algorithm>

namespace zwr::build {

// Builds the arcs by a counting sort: each node's out-arc count goes into first[v + 1], a prefix
// sum turns the counts into row starts, and a second pass fills each row. Example: a two-way link
// 0–1 and a one-way link 1→2 with n = 3 give counts {0, 1, 2, 0} and starts {0, 1, 3, 3}.
Graph makeGraph(size_t n, const std::vector<FitLink>& links) {
    Graph g;
    g.first.assign(n + 1, 0);
    for (const FitLink& l : links) {
        g.first[l.a + 1] += l.forward ? 1 : 0;
        g.first[l.b + 1] += l.backward ? 1 : 0;
    }
    for (size_t i = 0; i < n; ++i)
        g.first[i + 1] += g.first[i];
    g.head.resize(g.first[n]);
    g.link.resize(g.first[n]);
    // next[v] is the fill cursor of row v; it starts at first[v] and ends at first[v + 1].
    std::vector<uint32_t> next(g.first.begin(), g.first.end() - 1);
    for (uint32_t i = 0; i < links.size(); ++i) {
        const FitLink& l = links[i];
        if (l.forward)
            g.head[next[l.a]] = l.b, g.link[next[l.a]++] = i;
        if (l.backward)
            g.head[next[l.b]] = l.a, g.link[next[l.b]++] = i;
    }
    return g;
}

Found searchFrom(const Graph& graph, const std::vector<FitLink>& links, uint32_t source,
                 const std::vector<uint32_t>& targets, uint32_t bound, SearchScratch& sc) {
    // Every dist and from entry must be none on entry; the loop at the end restores that for each
    // node this search touched.
    constexpr uint32_t none = std::numeric_limits<uint32_t>::max();
    if (sc.buckets.size() < bound + 1)
        sc.buckets.resize(bound + 1);
    std::vector<uint32_t> touched;
    sc.dist[source] = 0;
    touched.push_back(source);
    sc.buckets[0].push_back(source);
    // The stamp marks wanted targets without clearing between searches; a target listed twice
    // counts once in `left`.
    ++sc.searchNumber;
    size_t left = 0;
    for (uint32_t v : targets)
        if (sc.wanted[v] != sc.searchNumber)
            sc.wanted[v] = sc.searchNumber, ++left;
    // With no targets the walk does nothing; otherwise it stops at the bucket where the last
    // target settles.
    uint32_t last = left == 0 ? 0 : bound;
    for (uint32_t d = 0; d <= last; ++d) {
        // Every link counts at least 1 hm, so nothing joins bucket d while
        // it is walked.
        for (size_t b = 0; b < sc.buckets[d].size() && left > 0; ++b) {
            const uint32_t v = sc.buckets[d][b];
            // A node is pushed again each time its distance drops, so older entries are skipped
            // here.
            if (sc.dist[v] != d)
                continue;  // reached sooner since
            if (sc.wanted[v] == sc.searchNumber && --left == 0)
                last = d;
            for (uint32_t k = graph.first[v]; k < graph.first[v + 1]; ++k) {
                const uint32_t x = graph.head[k];
                const uint32_t nd = d + static_cast<uint32_t>(links[graph.link[k]].hm);
                // Nodes beyond `bound` are never reached, so their targets report none.
                if (nd < sc.dist[x] && nd <= bound) {
                    if (sc.dist[x] == none)
                        touched.push_back(x);
                    sc.dist[x] = nd;
                    sc.from[x] = k;
                    sc.buckets[nd].push_back(x);
                }
            }
        }
    }
    // Clears every bucket, including those left unwalked after an early stop.
    for (uint32_t d = 0; d <= bound; ++d)
        sc.buckets[d].clear();
    Found f;
    for (uint32_t target : targets) {
        f.begin.push_back(static_cast<uint32_t>(f.links.size()));
        uint32_t v = target;
        if (sc.dist[v] == none) {
            f.hm.push_back(none);
            continue;
        }
        f.hm.push_back(sc.dist[v]);
        const size_t start = f.links.size();
        // Follows each node's arc back to the link's other end, collecting links target first,
        // then reverses them into source-to-target order.
        while (v != source) {
            const uint32_t k = sc.from[v];
            f.links.push_back(graph.link[k]);
            const FitLink& l = links[graph.link[k]];
            v = l.a == graph.head[k] ? l.b : l.a;
        }
        std::reverse(f.links.begin() + static_cast<long>(start), f.links.end());
    }
    f.begin.push_back(static_cast<uint32_t>(f.links.size()));
    for (uint32_t v : touched)
        sc.dist[v] = none, sc.from[v] = none;
    return f;
}

}  // namespace zwr::build
