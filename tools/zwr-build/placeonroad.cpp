// OSM network stage: places put on the roads. Each place goes to the
// nearest point of the nearest segment of the largest strongly connected
// part (within the limit), found by a grid of 500 m cells filled only where
// a place's search may reach. No place is moved silently: a place put far
// from its point, and one whose own road (the nearest of the kinds read)
// fell out of the kept part, is named with the reason: closed to cars, cut
// off by a barrier, or not connected both ways with the rest.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>

#include "zwr-build/osmnet.h"
#include "zwr-build/parts.h"
#include "zwr-build/unionfind.h"

namespace zwr::build::osmnet {

namespace {

constexpr double cell = 500.0;

uint64_t cellKeyOf(int64_t cx, int64_t cy) {
    return (static_cast<uint64_t>(cx) << 32) ^ static_cast<uint64_t>(cy & 0xffffffff);
}

// The segments of the kept ways (of the kept part and of the dropped
// pieces, only to tell why a place near them is left out), numbered way
// after way, and the segments passing each cell a place's search may reach.
struct PlaceGrid {
    explicit PlaceGrid(const Plane& p) : plane(p) {}
    const Plane& plane;
    int rings = 0;                       // cells searched around a place's own
    std::vector<uint32_t> firstSegment;  // per way: its first segment's number, then the end
    std::vector<uint64_t> wanted;        // the cells filled, sorted
    // The segments passing each wanted cell (cellSegments from
    // cellFirst[c] to cellFirst[c + 1], c the cell's place in `wanted`),
    // in the order of the segments.
    std::vector<uint32_t> cellFirst, cellSegments;
    // Where the grid was made with the kept part: per wanted cell, the end
    // of its segments of the kept part, which come first (each cell's
    // segments of the kept part, then those of the dropped pieces, each in
    // the order of the segments).
    std::vector<uint32_t> cellMainEnd;

    uint64_t keyAt(double x, double y) const {
        return cellKeyOf(static_cast<int64_t>(std::floor(x / cell)),
                         static_cast<int64_t>(std::floor(y / cell)));
    }
    // The way and position of segment s.
    std::pair<uint32_t, uint32_t> segmentAt(uint32_t s) const {
        const uint32_t wi = static_cast<uint32_t>(
            std::upper_bound(firstSegment.begin(), firstSegment.end(), s) - firstSegment.begin() - 1);
        return {wi, s - firstSegment[wi]};
    }
    // The wanted cells each segment passes, as sampled (in parts, each in
    // the order of the segments), until the rows above are made of them.
    struct Passed {
        uint32_t cell, segment;
    };
    std::vector<std::vector<Passed>> passed;
    // The wanted cells by key: an open-addressed table of their places in
    // `wanted` (none where empty), at least twice as large as they are many,
    // looked up once for every segment read.
    std::vector<uint32_t> slots;
    uint64_t slotMask = 0;
    static uint64_t slotOf(uint64_t key) { return (key * 0x9e3779b97f4a7c15ULL) >> 20; }
    void indexWanted() {
        size_t size = 16;
        while (size < 2 * wanted.size())
            size *= 2;
        slots.assign(size, none);
        slotMask = size - 1;
        for (uint32_t c = 0; c < wanted.size(); ++c) {
            uint64_t s = slotOf(wanted[c]) & slotMask;
            while (slots[s] != none)
                s = (s + 1) & slotMask;
            slots[s] = c;
        }
    }
    // The place of cell `key` in `wanted`, or none.
    uint32_t cellOf(uint64_t key) const {
        if (slots.empty())
            return none;
        for (uint64_t s = slotOf(key) & slotMask;; s = (s + 1) & slotMask)
            if (slots[s] == none || wanted[slots[s]] == key)
                return slots[s];
    }
};

// Only the cells a place's search may reach are filled: those within
// `rings` of a place's cell. Marked in a bitmap over the box of those cells
// where it is not too large (the squares of the places overlap: a list of
// every place's cells, sorted, would be many times longer than the cells).
std::vector<uint64_t> wantedCells(const std::vector<GeoNode>& places, const Plane& grid, int rings) {
    std::vector<std::pair<int64_t, int64_t>> centres;
    int64_t x0 = INT64_MAX, x1 = INT64_MIN, y0 = INT64_MAX, y1 = INT64_MIN;
    for (const GeoNode& p : places) {
        const int64_t cx = static_cast<int64_t>(std::floor(grid.x(p.at) / cell));
        const int64_t cy = static_cast<int64_t>(std::floor(grid.y(p.at) / cell));
        centres.emplace_back(cx, cy);
        x0 = std::min(x0, cx - rings), x1 = std::max(x1, cx + rings);
        y0 = std::min(y0, cy - rings), y1 = std::max(y1, cy + rings);
    }
    std::vector<uint64_t> wanted;
    constexpr int64_t bitmapCells = int64_t{1} << 26;  // 8 MB
    if (!centres.empty() && (x1 - x0 + 1) <= bitmapCells / (y1 - y0 + 1)) {
        const int64_t height = y1 - y0 + 1;
        std::vector<bool> marked(static_cast<size_t>((x1 - x0 + 1) * height), false);
        for (const auto& [cx, cy] : centres)
            for (int64_t x = cx - rings; x <= cx + rings; ++x)
                for (int64_t y = cy - rings; y <= cy + rings; ++y)
                    marked[static_cast<size_t>((x - x0) * height + (y - y0))] = true;
        for (int64_t x = x0; x <= x1; ++x)
            for (int64_t y = y0; y <= y1; ++y)
                if (marked[static_cast<size_t>((x - x0) * height + (y - y0))])
                    wanted.push_back(cellKeyOf(x, y));
    } else {
        for (const auto& [cx, cy] : centres)
            for (int64_t dx = -rings; dx <= rings; ++dx)
                for (int64_t dy = -rings; dy <= rings; ++dy)
                    wanted.push_back(cellKeyOf(cx + dx, cy + dy));
    }
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    return wanted;
}

// The wanted cells each segment passes, found for the ways in parts on
// several threads (into `passed`).
void sampleCells(PlaceGrid* g, const std::vector<KeptWay>& ways, const NodeValues<GeoPoint>& where) {
    const size_t parts = partsFor(ways.size(), 1024);
    g->passed.assign(parts, {});
    inParts(parts, [&](size_t part) {
        std::vector<uint64_t> keys;  // the cells of one segment, each once
        for (uint32_t wi = static_cast<uint32_t>(partBegin(ways.size(), part, parts));
             wi < partBegin(ways.size(), part + 1, parts); ++wi) {
            const KeptWay& w = ways[wi];
            for (uint32_t i = 0; i + 1 < w.nodes.size(); ++i) {
                const GeoPoint a = where[w.nodes[i]], b = where[w.nodes[i + 1]];
                const double ax = g->plane.x(a), ay = g->plane.y(a), bx = g->plane.x(b), by = g->plane.y(b);
                const double len = std::hypot(bx - ax, by - ay);
                const int steps = 1 + static_cast<int>(len / (cell / 4));
                // (Sorted and made unique, not searched for each sample: a
                // long segment passes many cells. The order of a segment's
                // cells does not matter, each cell lists its segments in
                // their own order.)
                keys.clear();
                for (int k = 0; k <= steps; ++k) {
                    const double t = static_cast<double>(k) / steps;
                    const uint64_t key = g->keyAt(ax + t * (bx - ax), ay + t * (by - ay));
                    if (keys.empty() || keys.back() != key)
                        keys.push_back(key);
                }
                std::sort(keys.begin(), keys.end());
                keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
                for (uint64_t key : keys)
                    if (const uint32_t c = g->cellOf(key); c != none)
                        g->passed[part].push_back({c, g->firstSegment[wi] + i});
            }
        }
    });
}

// The grid's rows from the cells sampled, which are then given back. With
// `inMain`, each cell's segments of the kept part (both ends in it) come
// first, then those of the dropped pieces, each in the order of the
// segments.
void fillRows(PlaceGrid* g, const std::vector<KeptWay>& ways, const std::vector<bool>* inMain) {
    // Per segment: whether it is of the kept part.
    std::vector<char> segmentMain;
    if (inMain) {
        segmentMain.assign(g->firstSegment.back(), 0);
        const size_t parts = partsFor(ways.size(), 1024);
        inParts(parts, [&](size_t part) {
            for (size_t wi = partBegin(ways.size(), part, parts); wi < partBegin(ways.size(), part + 1, parts);
                 ++wi)
                for (uint32_t i = 0; i + 1 < ways[wi].nodes.size(); ++i)
                    segmentMain[g->firstSegment[wi] + i] =
                        (*inMain)[ways[wi].nodes[i]] && (*inMain)[ways[wi].nodes[i + 1]];
        });
    }
    g->cellFirst.assign(g->wanted.size() + 1, 0);
    std::vector<uint32_t> mainCount(inMain ? g->wanted.size() : 0, 0);
    for (const auto& list : g->passed)
        for (const PlaceGrid::Passed& p : list) {
            ++g->cellFirst[p.cell + 1];
            if (inMain && segmentMain[p.segment])
                ++mainCount[p.cell];
        }
    for (size_t c = 0; c < g->wanted.size(); ++c)
        g->cellFirst[c + 1] += g->cellFirst[c];
    g->cellSegments.resize(g->cellFirst.back());
    std::vector<uint32_t> next(g->cellFirst.begin(), g->cellFirst.end() - 1);
    std::vector<uint32_t> nextDropped;
    if (inMain) {
        g->cellMainEnd.resize(g->wanted.size());
        nextDropped.resize(g->wanted.size());
        for (size_t c = 0; c < g->wanted.size(); ++c)
            g->cellMainEnd[c] = nextDropped[c] = g->cellFirst[c] + mainCount[c];
    }
    for (const auto& list : g->passed)
        for (const PlaceGrid::Passed& p : list)
            g->cellSegments[inMain && !segmentMain[p.segment] ? nextDropped[p.cell]++ : next[p.cell]++] =
                p.segment;
    std::vector<std::vector<PlaceGrid::Passed>>().swap(g->passed);
}

// The grid of `ways` around the places, its cells sampled; its rows are
// made by `fillRows`.
PlaceGrid sampledGrid(const std::vector<KeptWay>& ways, const NodeValues<GeoPoint>& where,
                      const std::vector<GeoNode>& places, const Plane& plane, double limitMetres) {
    PlaceGrid g(plane);
    g.rings = static_cast<int>(std::ceil(limitMetres / cell)) + 1;
    g.firstSegment.assign(ways.size() + 1, 0);
    for (uint32_t wi = 0; wi < ways.size(); ++wi)
        g.firstSegment[wi + 1] =
            g.firstSegment[wi] + static_cast<uint32_t>(std::max<size_t>(ways[wi].nodes.size(), 1) - 1);
    g.wanted = wantedCells(places, plane, g.rings);
    g.indexWanted();
    if (!places.empty())
        sampleCells(&g, ways, where);
    return g;
}

// The nearest segment of a place: of the kept part, and how near the
// nearest of the dropped pieces lies.
struct Nearest {
    double bestDist = 1e300, bestT = 0, droppedDist = 1e300;
    uint32_t bestSeg = none, droppedSeg = none;
    double closedDist = 1e300;  // the nearest road closed to cars
};

Nearest nearestSegment(const PlaceGrid& g, const RoadsWithPlaces& roads, GeoPoint p) {
    const Plane local(p.lat);
    double bestDist = 1e300, bestT = 0, droppedDist = 1e300;
    uint32_t bestSeg = none, droppedSeg = none;
    const int64_t cx = static_cast<int64_t>(std::floor(g.plane.x(p) / cell));
    const int64_t cy = static_cast<int64_t>(std::floor(g.plane.y(p) / cell));
    // A segment met first in ring r passes no cell of the rings inside, so
    // that its points (each within an eighth of a cell of a point the grid
    // took) lie more than r - 1.125 cells away in the grid's plane, and by
    // at most the ratio of the planes' scales nearer in the place's own.
    const double scale = std::min(1.0, local.cosLat / g.plane.cosLat) * 0.99;
    auto search = [&](uint32_t from, uint32_t to, bool main) {
        for (uint32_t k = from; k < to; ++k) {
            const uint32_t s = g.cellSegments[k];
            const auto [wi, i] = g.segmentAt(s);
            const KeptWay& w = roads.ways[wi];
            double t = 0;
            const double d = toSegment(local, p, roads.where[w.nodes[i]], roads.where[w.nodes[i + 1]], &t);
            if (!main) {
                if (d < droppedDist)
                    droppedDist = d, droppedSeg = s;
            } else if (d < bestDist || (d == bestDist && s < bestSeg))
                bestDist = d, bestT = t, bestSeg = s;
        }
    };
    for (int r = 0; r <= g.rings; ++r) {
        // The dropped pieces' segments met from here on are farther than
        // the nearest of them found so far: they cannot be the nearest (nor
        // can a segment met before, already measured).
        const bool droppedFound = droppedDist < (r - 1.5) * cell * scale;
        for (int64_t dx = -r; dx <= r; ++dx)
            for (int64_t dy = -r; dy <= r; ++dy) {
                if (std::max(std::llabs(dx), std::llabs(dy)) != r)
                    continue;
                const uint32_t c = g.cellOf(cellKeyOf(cx + dx, cy + dy));
                if (c == none)
                    continue;
                search(g.cellFirst[c], g.cellMainEnd[c], true);
                if (!droppedFound)
                    search(g.cellMainEnd[c], g.cellFirst[c + 1], false);
            }
        // Every segment in a ring beyond r lies at least r cells away.
        if (bestSeg != none && bestDist < (r - 0.5) * cell * 0.95)
            break;
    }
    return Nearest{bestDist, bestT, droppedDist, bestSeg, droppedSeg};
}

// The distance from a place to the nearest segment of a grid's ways.
double nearestDistance(const PlaceGrid& g, const std::vector<KeptWay>& ways,
                       const NodeValues<GeoPoint>& where, GeoPoint p) {
    const Plane local(p.lat);
    double best = 1e300;
    const int64_t cx = static_cast<int64_t>(std::floor(g.plane.x(p) / cell));
    const int64_t cy = static_cast<int64_t>(std::floor(g.plane.y(p) / cell));
    for (int r = 0; r <= g.rings; ++r) {
        for (int64_t dx = -r; dx <= r; ++dx)
            for (int64_t dy = -r; dy <= r; ++dy) {
                if (std::max(std::llabs(dx), std::llabs(dy)) != r)
                    continue;
                const uint32_t c = g.cellOf(cellKeyOf(cx + dx, cy + dy));
                for (uint32_t k = c == none ? 0 : g.cellFirst[c]; c != none && k < g.cellFirst[c + 1]; ++k) {
                    const auto [wi, i] = g.segmentAt(g.cellSegments[k]);
                    double t = 0;
                    best = std::min(best, toSegment(local, p, where[ways[wi].nodes[i]],
                                                    where[ways[wi].nodes[i + 1]], &t));
                }
            }
        if (best < (r - 0.5) * cell * 0.95)
            break;
    }
    return best;
}

// Why the dropped pieces were dropped: the nodes (ascending) of the pieces
// (joined by their segments, either way) that hold a barrier's node were
// cut off by it. Empty where the roads have no barriers. Only the dropped
// nodes are numbered, a few in a hundred of all.
std::vector<uint32_t> cutByBarrier(const OsmRoads& roads, const RoadsWithPlaces& r) {
    if (roads.barrierNode.empty())
        return {};
    const size_t n = roads.where.size();
    std::vector<uint32_t> dropped;
    for (uint32_t i = 0; i < n; ++i)
        if (!r.inMain[i])
            dropped.push_back(i);
    auto number = [&](uint32_t node) {
        return static_cast<uint32_t>(std::lower_bound(dropped.begin(), dropped.end(), node) - dropped.begin());
    };
    UnionFind pieces(dropped.size());
    for (const KeptWay& w : r.ways)
        for (size_t i = 0; i + 1 < w.nodes.size(); ++i)
            if (w.nodes[i] < n && w.nodes[i + 1] < n && !r.inMain[w.nodes[i]] && !r.inMain[w.nodes[i + 1]])
                pieces.unite(number(w.nodes[i]), number(w.nodes[i + 1]));
    std::vector<bool> barrierRoot(dropped.size(), false);
    for (uint32_t k = 0; k < dropped.size(); ++k)
        if (roads.barrierNode[dropped[k]])
            barrierRoot[pieces.find(k)] = true;
    std::vector<uint32_t> cut;
    for (uint32_t k = 0; k < dropped.size(); ++k)
        if (barrierRoot[pieces.find(k)])
            cut.push_back(dropped[k]);
    return cut;
}

std::string kmText(double metres) {
    char s[40];
    if (metres >= 1000)
        std::snprintf(s, sizeof s, "%.1f km", metres / 1000.0);
    else
        std::snprintf(s, sizeof s, "%.0f m", metres);
    return s;
}

// Where a place goes: on segment `pos` of way `way`, at `t` along it.
struct Insert {
    uint32_t way, pos;
    double t;
    uint32_t place;
    GeoPoint at;
    bool shared = false;  // one of the segments of a repeated stretch: one node on all
};

// The stretches of road the rules stage repeats: the kept segments at the
// ends of ways (where via nodes and their copies lie), grouped by the nodes
// read that their ends stand for, where a group has more than one segment
// and one of them ends at a copy. Keyed by those two nodes, the lower
// first; each segment as (way, position). Empty without copies.
using Stretches = std::map<uint64_t, std::vector<std::pair<uint32_t, uint32_t>>>;

uint32_t readNodeOf(const OsmRoads& roads, uint32_t node) {
    return node < roads.readNodes || node - roads.readNodes >= roads.copied.size()
               ? node
               : roads.copied[node - roads.readNodes];
}

uint64_t stretchKey(const OsmRoads& roads, uint32_t a, uint32_t b) {
    a = readNodeOf(roads, a), b = readNodeOf(roads, b);
    return (static_cast<uint64_t>(std::min(a, b)) << 32) | std::max(a, b);
}

Stretches repeatedStretches(const OsmRoads& roads, const RoadsWithPlaces& r) {
    if (roads.copied.empty())
        return {};
    std::vector<std::tuple<uint64_t, uint32_t, uint32_t>> ends;  // key, way, position
    for (uint32_t wi = 0; wi < r.ways.size(); ++wi) {
        const auto nodes = r.ways[wi].nodes;
        if (nodes.size() < 2)
            continue;
        const uint32_t last = static_cast<uint32_t>(nodes.size() - 2);
        for (uint32_t pos = 0; pos <= last; pos += std::max<uint32_t>(last, 1)) {  // the first and the last
            if (r.inMain[nodes[pos]] && r.inMain[nodes[pos + 1]])
                ends.emplace_back(stretchKey(roads, nodes[pos], nodes[pos + 1]), wi, pos);
        }
    }
    std::sort(ends.begin(), ends.end());
    Stretches stretches;
    for (size_t i = 0, j = 0; i < ends.size(); i = j) {
        bool copy = false;
        for (j = i; j < ends.size() && std::get<0>(ends[j]) == std::get<0>(ends[i]); ++j) {
            const auto nodes = r.ways[std::get<1>(ends[j])].nodes;
            const uint32_t pos = std::get<2>(ends[j]);
            copy = copy || nodes[pos] >= roads.readNodes || nodes[pos + 1] >= roads.readNodes;
        }
        if (j - i < 2 || !copy)
            continue;
        auto& list = stretches[std::get<0>(ends[i])];
        for (size_t k = i; k < j; ++k)
            list.emplace_back(std::get<1>(ends[k]), std::get<2>(ends[k]));
    }
    return stretches;
}

// A place's insert on its nearest segment, or, on a repeated stretch and
// more than a metre from both its ends, on each of the stretch's segments
// (at the same point: `t` runs from the other end along a segment the other
// way round).
void addInserts(const OsmRoads& roads, const Stretches& stretches, const RoadsWithPlaces& r, Insert ins,
                std::vector<Insert>* inserts) {
    const auto nodes = r.ways[ins.way].nodes;
    const uint32_t a = nodes[ins.pos], b = nodes[ins.pos + 1];
    const auto it = stretches.find(stretchKey(roads, a, b));
    if (it == stretches.end() || greatCircleMetres(ins.at, r.where[a]) < 1.0 ||
        greatCircleMetres(ins.at, r.where[b]) < 1.0) {
        inserts->push_back(ins);
        return;
    }
    for (const auto& [way, pos] : it->second) {
        const bool same = readNodeOf(roads, r.ways[way].nodes[pos]) == readNodeOf(roads, a);
        inserts->push_back(Insert{way, pos, same ? ins.t : 1 - ins.t, ins.place, ins.at, true});
    }
}

// The nearest segment of each place: the places are searched in parts on
// several threads (a search only reads the grid), what is found is then
// taken in the order of the places. The places with no segment near enough
// are listed in `r`.
// (`closed`: the grid of the roads closed to cars, and those roads.)
std::vector<Insert> findInserts(const PlaceGrid& g, const PlaceGrid& closed,
                                const std::vector<KeptWay>& closedWays, const OsmRoads& roads,
                                const std::vector<GeoNode>& places, double limitMetres, RoadsWithPlaces* r) {
    const Stretches stretches = repeatedStretches(roads, *r);
    std::vector<Nearest> nearest(places.size());
    const size_t parts = partsFor(places.size(), 16);
    inParts(parts, [&](size_t part) {
        for (size_t pi = partBegin(places.size(), part, parts);
             pi < partBegin(places.size(), part + 1, parts); ++pi) {
            nearest[pi] = nearestSegment(g, *r, places[pi].at);
            if (!closedWays.empty())
                nearest[pi].closedDist = nearestDistance(closed, closedWays, r->where, places[pi].at);
        }
    });
    std::vector<uint32_t> barrierCut;
    bool barrierCutFound = false;
    // Why a place's own road fell out of the kept part.
    auto why = [&](const Nearest& n) -> std::string {
        if (n.closedDist < n.droppedDist)
            return "its road is closed to cars";
        if (!barrierCutFound) {
            barrierCut = cutByBarrier(roads, *r);
            barrierCutFound = true;
        }
        const auto [wi, i] = g.segmentAt(n.droppedSeg);
        const uint32_t node = r->ways[wi].nodes[i];
        if (std::binary_search(barrierCut.begin(), barrierCut.end(), node))
            return "its road is cut off by a barrier";
        return "its road is not connected both ways with the rest";
    };
    std::vector<Insert> inserts;
    for (uint32_t pi = 0; pi < places.size(); ++pi) {
        const Nearest& n = nearest[pi];
        const double own = std::min(n.droppedDist, n.closedDist);
        if (n.bestSeg == none || n.bestDist > limitMetres) {
            if (own <= limitMetres && own < n.bestDist)
                r->placesCutOff.push_back(places[pi].name), r->cutOffWhy.push_back(why(n));
            else
                r->placesLeftOut.push_back(places[pi].name);
            continue;
        }
        const auto [wi, i] = g.segmentAt(n.bestSeg);
        const KeptWay& w = r->ways[wi];
        const GeoPoint a = r->where[w.nodes[i]], b = r->where[w.nodes[i + 1]];
        const GeoPoint q{a.lat + n.bestT * (b.lat - a.lat), a.lon + n.bestT * (b.lon - a.lon)};
        addInserts(roads, stretches, *r, Insert{wi, i, n.bestT, pi, q}, &inserts);
        const std::string road = w.name->empty() ? "a road without a name" : *w.name;
        const std::string put = kmText(n.bestDist) + " from its point, on " + road;
        r->placeDistances.push_back(places[pi].name + ": " + put);
        if (own < n.bestDist)
            r->placesMoved.push_back(places[pi].name + " (" + why(n) + "; put " + put + ")");
        else if (n.bestDist > farMetres)
            r->placesFar.push_back(places[pi].name + " (" + put + ")");
    }
    std::sort(inserts.begin(), inserts.end(), [](const Insert& a, const Insert& b) {
        return std::tie(a.way, a.pos, a.t, a.place) < std::tie(b.way, b.pos, b.t, b.place);
    });
    return inserts;
}

// Places within a metre of a segment's end take that node; the others
// become new nodes splitting the segment.
void insertPlaces(const std::vector<Insert>& inserts, const std::vector<GeoNode>& places,
                  RoadsWithPlaces* r) {
    std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> newNodes;  // (way, pos) -> nodes
    std::map<uint32_t, uint32_t> sharedNode;  // place -> its node on a repeated stretch
    for (const Insert& ins : inserts) {
        if (ins.shared) {
            const auto it = sharedNode.find(ins.place);
            if (it != sharedNode.end()) {
                auto& list = newNodes[{ins.way, ins.pos}];
                if (list.empty() || list.back() != it->second)
                    list.push_back(it->second);
                continue;
            }
        }
        const KeptWay& w = r->ways[ins.way];
        const GeoPoint a = r->where[w.nodes[ins.pos]], b = r->where[w.nodes[ins.pos + 1]];
        uint32_t node = none;
        if (greatCircleMetres(ins.at, a) < 1.0)
            node = w.nodes[ins.pos];
        else if (greatCircleMetres(ins.at, b) < 1.0)
            node = w.nodes[ins.pos + 1];
        if (node == none) {
            auto& list = newNodes[{ins.way, ins.pos}];
            if (!list.empty() && greatCircleMetres(r->where[list.back()], ins.at) < 1.0) {
                node = list.back();
            } else {
                node = static_cast<uint32_t>(r->where.size());
                r->where.push_back(ins.at);
                r->ids.push_back(0);
                r->inMain.push_back(true);
                list.push_back(node);
            }
        }
        if (ins.shared)
            sharedNode[ins.place] = node;
        if (r->placeAt[node] != none) {
            r->placesShared.push_back(places[ins.place].name + " (at " + places[r->placeAt[node]].name + ")");
            continue;
        }
        r->placeAt.set(node, ins.place);
    }
    for (uint32_t wi = 0; wi < r->ways.size(); ++wi) {
        auto lo = newNodes.lower_bound({wi, 0});
        if (lo == newNodes.end() || lo->first.first != wi)
            continue;
        KeptWay& w = r->ways[wi];
        std::vector<uint32_t> nodes;
        for (uint32_t i = 0; i < w.nodes.size(); ++i) {
            nodes.push_back(w.nodes[i]);
            auto it = newNodes.find({wi, i});
            if (it != newNodes.end())
                nodes.insert(nodes.end(), it->second.begin(), it->second.end());
        }
        // A moved list keeps its elements where they are, so the way's
        // view stays valid as more lists are added.
        r->placedNodes.push_back(std::move(nodes));
        w.nodes = r->placedNodes.back();
    }
}

}  // namespace

// The grids of the ways kept and of the roads closed to cars, sampled.
struct PlaceCells {
    std::vector<KeptWay> closedWays;
    PlaceGrid kept, closed;
};

void PlaceCellsDeleter::operator()(PlaceCells* cells) const {
    delete cells;
}

WaysNearPlaces waysNearPlaces(const OsmRoads& roads, const std::vector<KeptWay>& ways,
                              const std::vector<GeoNode>& places, const Plane& grid, double limitMetres,
                              int maxRank) {
    const NodeValues<GeoPoint> where(&roads.where);
    std::vector<KeptWay> closedWays;
    for (const OsmWay& w : roads.refused)
        if (w.rank <= maxRank)
            closedWays.push_back(KeptWay{w.nodes, &w.name, w.roadClass, w.forward, w.backward});
    PlaceGrid kept = sampledGrid(ways, where, places, grid, limitMetres);
    PlaceGrid closed = closedWays.empty() ? PlaceGrid(grid) : sampledGrid(closedWays, where, places, grid, limitMetres);
    if (!closedWays.empty())
        fillRows(&closed, closedWays, nullptr);
    return WaysNearPlaces(new PlaceCells{std::move(closedWays), std::move(kept), std::move(closed)});
}

RoadsWithPlaces putPlacesOnRoads(const OsmRoads& roads, std::vector<KeptWay> ways, std::vector<bool> inMain,
                                 const std::vector<GeoNode>& places, WaysNearPlaces near, double limitMetres) {
    RoadsWithPlaces r;
    r.ways = std::move(ways);
    r.where = NodeValues<GeoPoint>(&roads.where);
    r.ids = NodeValues<int64_t>(&roads.ids);
    r.inMain = std::move(inMain);
    fillRows(&near->kept, r.ways, &r.inMain);
    const std::vector<Insert> inserts =
        findInserts(near->kept, near->closed, near->closedWays, roads, places, limitMetres, &r);
    near.reset();  // (the grids are given back once the places' segments are found)
    insertPlaces(inserts, places, &r);
    return r;
}

RoadsWithPlaces putPlacesOnRoads(const OsmRoads& roads, std::vector<KeptWay> ways, std::vector<bool> inMain,
                                 const std::vector<GeoNode>& places, const Plane& grid, double limitMetres,
                                 int maxRank) {
    WaysNearPlaces near = waysNearPlaces(roads, ways, places, grid, limitMetres, maxRank);
    return putPlacesOnRoads(roads, std::move(ways), std::move(inMain), places, std::move(near), limitMetres);
}

}  // namespace zwr::build::osmnet
