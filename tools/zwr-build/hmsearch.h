// The hectometre fit's searches (hmfit.cpp): the planner's shortest routes
// from one place over the links' whole hectometres, as the fit weighs them.
#pragma once
#include <cstdint>
#include <limits>
#include <vector>

#include "zwr-build/hmfit.h"

namespace zwr::build {

// Directed arcs in compressed rows: the arcs of node v are k in
// [first[v], first[v + 1]); arc k reaches `head[k]` over link `link[k]`.
struct Graph {
    std::vector<uint32_t> first;  // nodeCount + 1 entries
    std::vector<uint32_t> head, link;
};
Graph makeGraph(size_t n, const std::vector<FitLink>& links);

// What the search from one place found for each of its targets (in their
// order): the hectometres of the planner's route, or none (UINT32_MAX)
// beyond the search's bound, and the route's links.
struct Found {
    std::vector<uint32_t> hm;
    std::vector<uint32_t> begin;  // route i is links[begin[i] .. begin[i + 1])
    std::vector<uint32_t> links;
};

// What one search works in, one per thread, for a graph of n nodes.
struct SearchScratch {
    explicit SearchScratch(size_t n)
        : dist(n, std::numeric_limits<uint32_t>::max()),
          from(n, std::numeric_limits<uint32_t>::max()),
          wanted(n, 0) {}
    std::vector<uint32_t> dist, from;  // per node; all none between searches
    std::vector<std::vector<uint32_t>> buckets;
    std::vector<uint32_t> wanted;  // per node: the search that wants it settled
    uint32_t searchNumber = 0;
};

// The search from node `source` on the links' hectometres up to `bound`,
// with a bucket per hectometre (distances are small whole numbers up to the
// bound); it ends once every target is settled.
Found searchFrom(const Graph& graph, const std::vector<FitLink>& links, uint32_t source,
                 const std::vector<uint32_t>& targets, uint32_t bound, SearchScratch& sc);

}  // namespace zwr::build
