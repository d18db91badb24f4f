// Disjoint sets of node numbers with path halving: the builder's pieces of a
// network (weakly connected parts, groups of junctions to merge).
#pragma once
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

namespace zwr::build {

struct UnionFind {
    std::vector<uint32_t> parent;
    explicit UnionFind(size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0u); }
    // The representative of x's set.
    uint32_t find(uint32_t x) {
        while (parent[x] != x)
            x = parent[x] = parent[parent[x]];
        return x;
    }
    void unite(uint32_t a, uint32_t b) { parent[find(a)] = find(b); }
};

}  // namespace zwr::build
