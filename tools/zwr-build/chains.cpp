// OSM network stage: the kept nodes and the chains between them. Ends of
// runs of kept segments, nodes passed more than once and places are kept; a
// chain is the run of segments of one way between two kept nodes.
#include <algorithm>

#include "zwr-build/osmnet.h"
#include "zwr-build/parts.h"

namespace zwr::build::osmnet {

namespace {

// Kept nodes: ends of runs of kept segments, nodes passed more than once,
// places.
std::vector<bool> keptNodes(const RoadsWithPlaces& r) {
    const size_t n = r.where.size();
    std::vector<uint8_t> passes(n, 0);
    std::vector<bool> kept(n, false);
    for (const KeptWay& w : r.ways) {
        bool inRun = false;
        for (size_t i = 0; i + 1 < w.nodes.size(); ++i) {
            const uint32_t a = w.nodes[i], b = w.nodes[i + 1];
            if (!r.inMain[a] || !r.inMain[b]) {
                if (inRun)
                    kept[a] = true;
                inRun = false;
                continue;
            }
            if (!inRun)
                kept[a] = true;
            inRun = true;
            passes[a] = static_cast<uint8_t>(std::min(255, passes[a] + 1));
            passes[b] = static_cast<uint8_t>(std::min(255, passes[b] + 1));
        }
        if (inRun)
            kept[w.nodes.back()] = true;
    }
    for (size_t i = 0; i < n; ++i)
        if (passes[i] > 2 || (passes[i] > 0 && r.placeAt[i] != none))
            kept[i] = true;
    return kept;
}

// The chains of ways first .. last - 1, runs numbered from 1 on.
void chainsOfWays(const RoadsWithPlaces& r, const std::vector<bool>& kept, size_t first, size_t last,
                  std::vector<Chain>* found, uint32_t* runCount) {
    uint32_t runs = 0;
    for (uint32_t wi = static_cast<uint32_t>(first); wi < last; ++wi) {
        const KeptWay& w = r.ways[wi];
        uint32_t begin = none;
        double metres = 0;
        for (uint32_t i = 0; i + 1 < w.nodes.size(); ++i) {
            const uint32_t a = w.nodes[i], b = w.nodes[i + 1];
            if (!r.inMain[a] || !r.inMain[b]) {
                begin = none;
                continue;
            }
            if (begin == none) {
                begin = i;
                metres = 0;
                ++runs;
            }
            metres += greatCircleMetres(r.where[a], r.where[b]);
            if (kept[b]) {
                found->push_back(Chain{wi, begin, i + 1, w.nodes[begin], b, runs, metres});
                begin = i + 1;
                metres = 0;
            }
        }
    }
    *runCount = runs;
}

}  // namespace

// Chains between kept nodes: one ends at each kept node a run of kept
// segments reaches. Found for the ways in parts on several threads, then
// joined in the order of the ways (runs numbered on across the parts).
KeptChains findChains(const RoadsWithPlaces& r) {
    KeptChains k;
    k.kept = keptNodes(r);
    const size_t parts = partsFor(r.ways.size(), 1024);
    std::vector<std::vector<Chain>> found(parts);
    std::vector<uint32_t> runsIn(parts + 1, 0);
    inParts(parts, [&](size_t part) {
        chainsOfWays(r, k.kept, partBegin(r.ways.size(), part, parts),
                     partBegin(r.ways.size(), part + 1, parts), &found[part], &runsIn[part + 1]);
    });
    size_t chainCount = 0;
    for (const std::vector<Chain>& f : found)
        chainCount += f.size();
    k.chains.reserve(chainCount);
    for (size_t part = 0; part < parts; ++part) {
        runsIn[part + 1] += runsIn[part];
        for (Chain ch : found[part]) {
            ch.run += runsIn[part];
            k.chains.push_back(ch);
        }
    }
    return k;
}

}  // namespace zwr::build::osmnet
