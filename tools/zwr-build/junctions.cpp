// OSM network stage: junction groups. Kept nodes tied by chains shorter than
// `shortMetres` (the nodes of one crossing, roundabout or interchange) are
// merged into one network node, but only groups in which every way in
// already led to every way out (the merged node allows no move that was not
// there before: no U-turn at a dual carriageway, no one-way entered the
// wrong way), and only where the length inside is kept: each member gets a
// radius that the links at it pay, fitted so that every move through the
// group pays about what it drove inside.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include "zwr-build/osmnet.h"
#include "zwr-build/parts.h"
#include "zwr-build/unionfind.h"

namespace zwr::build::osmnet {

namespace {

// A directed chain end at a kept node: the node at the other end and the
// chain's number (its length is the chain's).
struct End {
    uint32_t node;
    uint32_t chain;
};

// The directed chain ends per kept node, out of it and into it.
struct ChainEnds {
    const std::vector<Chain>& chains;
    RowsByKept<End> outs, ins;
    double metres(const End& e) const { return chains[e.chain].metres; }
};

ChainEnds chainEnds(const RoadsWithPlaces& r, const std::vector<Chain>& chains,
                    const std::shared_ptr<const KeptIndex>& keptIndex) {
    ChainEnds ends{chains, RowsByKept<End>(keptIndex), RowsByKept<End>(keptIndex)};
    auto forEachEnd = [&](auto&& each) {
        for (uint32_t c = 0; c < chains.size(); ++c) {
            const Chain& ch = chains[c];
            if (ch.from == ch.to)
                continue;
            const KeptWay& w = r.ways[ch.way];
            if (w.forward)
                each(ends.outs, ch.from, End{ch.to, c}), each(ends.ins, ch.to, End{ch.from, c});
            if (w.backward)
                each(ends.outs, ch.to, End{ch.from, c}), each(ends.ins, ch.from, End{ch.to, c});
        }
    };
    forEachEnd([](RowsByKept<End>& rows, uint32_t node, const End&) { rows.count(node); });
    ends.outs.startAdding();
    ends.ins.startAdding();
    forEachEnd([](RowsByKept<End>& rows, uint32_t node, const End& end) { rows.add(node, end); });
    return ends;
}

// A move through a group under test: in at member u, out at member w,
// after d metres inside.
struct Move {
    uint32_t u, w;
    double d;
};

// What a test of a group works in (one per thread), kept from test to test.
struct GroupScratch {
    ByKept<uint32_t> mark;  // membership of the group under test
    ByKept<uint32_t> slot;  // a member's place in the group under test
    uint32_t stamp = 0;
    std::vector<Move> moves;
    std::vector<double> dist, r;
    std::vector<bool> fixed;
    std::vector<uint32_t> firstMove, movesAt, fill;
    explicit GroupScratch(const std::shared_ptr<const KeptIndex>& keptIndex)
        : mark(keptIndex, none), slot(keptIndex, 0) {}
};

// The shortest ways inside the group from member i into sc.dist (a plain
// Dijkstra: a group has a few members).
void distancesInside(const ChainEnds& ends, const std::vector<uint32_t>& group, size_t i, uint32_t id,
                     GroupScratch& sc) {
    const size_t k = group.size();
    std::vector<double>& dist = sc.dist;
    std::vector<bool>& fixed = sc.fixed;
    std::fill(dist.begin(), dist.end(), 1e300);
    std::fill(fixed.begin(), fixed.end(), false);
    dist[i] = 0;
    for (;;) {
        size_t v = k;
        for (size_t j = 0; j < k; ++j)
            if (!fixed[j] && dist[j] < 1e300 && (v == k || dist[j] < dist[v]))
                v = j;
        if (v == k)
            break;
        fixed[v] = true;
        for (const End& e : ends.outs[group[v]])
            if (sc.mark[e.node] == id && dist[v] + ends.metres(e) < dist[sc.slot[e.node]])
                dist[sc.slot[e.node]] = dist[v] + ends.metres(e);
    }
}

// Every move through the group into sc.moves: false where merging would add
// a move (an exit not reached inside from an entry) or two places would
// become one node. `place` receives the member that is a place, or the
// group's size.
bool movesThrough(const ChainEnds& ends, const RoadsWithPlaces& r, const std::vector<uint32_t>& group,
                  GroupScratch& sc, size_t* placeOut) {
    const uint32_t id = ++sc.stamp;
    const size_t k = group.size();
    for (size_t i = 0; i < k; ++i)
        sc.mark[group[i]] = id, sc.slot[group[i]] = static_cast<uint32_t>(i);
    std::vector<Move>& moves = sc.moves;
    const std::vector<double>& dist = sc.dist;
    moves.clear();
    sc.dist.resize(k);
    sc.fixed.resize(k);
    // A place may join a group over a very short chain: routes start and
    // end at it, so it counts as entered and left, and its radius is 0.
    size_t place = k;
    for (size_t i = 0; i < k; ++i)
        if (r.placeAt[group[i]] != none) {
            if (place != k)
                return false;  // one node, one name
            place = i;
        }
    *placeOut = place;
    for (size_t i = 0; i < k; ++i) {
        bool entered = i == place;
        for (const End& e : ends.ins[group[i]])
            entered = entered || sc.mark[e.node] != id;
        if (!entered)
            continue;
        distancesInside(ends, group, i, id, sc);
        if (i == place)
            for (size_t j = 0; j < k; ++j)
                for (const End& out : ends.outs[group[j]]) {
                    if (sc.mark[out.node] == id)
                        continue;
                    if (dist[j] >= 1e300)
                        return false;
                    moves.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(j), dist[j]});
                }
        for (const End& in : ends.ins[group[i]]) {
            if (sc.mark[in.node] == id)
                continue;
            if (place != k) {
                if (dist[place] >= 1e300)
                    return false;  // the place is not reached from here
                moves.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(place), dist[place]});
            }
            for (size_t j = 0; j < k; ++j)
                for (const End& out : ends.outs[group[j]]) {
                    if (sc.mark[out.node] == id || out.chain == in.chain)
                        continue;  // inside, or back the way it came
                    if (dist[j] >= 1e300)
                        return false;  // merging would add this move
                    moves.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(j), dist[j]});
                }
        }
    }
    return true;
}

// The radii of a group of k members (the one at `place` 0) that fit the
// moves of sc.moves, into sc.r; returns the largest error of a move.
double fitMoves(size_t k, size_t place, GroupScratch& sc) {
    const std::vector<Move>& moves = sc.moves;
    // The moves at each member, in the order of `moves`: a member's
    // sums below run over just these, in the same order.
    std::vector<uint32_t>& firstMove = sc.firstMove;
    std::vector<uint32_t>& movesAt = sc.movesAt;
    firstMove.assign(k + 1, 0);
    for (const Move& m : moves) {
        ++firstMove[m.u + 1];
        if (m.w != m.u)
            ++firstMove[m.w + 1];
    }
    std::partial_sum(firstMove.begin(), firstMove.end(), firstMove.begin());
    movesAt.resize(firstMove[k]);
    sc.fill.assign(firstMove.begin(), firstMove.end() - 1);
    for (uint32_t mi = 0; mi < moves.size(); ++mi) {
        movesAt[sc.fill[moves[mi].u]++] = mi;
        if (moves[mi].w != moves[mi].u)
            movesAt[sc.fill[moves[mi].w]++] = mi;
    }
    // Projected coordinate descent on the sum of squared errors.
    std::vector<double>& r = sc.r;
    r.assign(k, 0.0);
    for (int round = 0; round < 200; ++round) {
        bool changed = false;
        for (size_t v = 0; v < k; ++v) {
            if (v == place)
                continue;
            double num = 0, den = 0;
            for (uint32_t e = firstMove[v]; e < firstMove[v + 1]; ++e) {
                const Move& m = moves[movesAt[e]];
                if (m.u == v && m.w == v) {
                    num += 2 * m.d;
                    den += 4;
                } else {
                    num += m.d - r[m.u == v ? m.w : m.u];
                    den += 1;
                }
            }
            const double next = den > 0 ? std::max(0.0, num / den) : 0.0;
            changed = changed || next != r[v];
            r[v] = next;
        }
        // A round that changes no radius is a fixed point: every round
        // after it would compute the same.
        if (!changed)
            break;
    }
    double worst = 0;
    for (const Move& m : moves)
        worst = std::max(worst, std::fabs(r[m.u] + r[m.w] - m.d));
    return worst;
}

// A group may become one node when every way into it already led, inside
// it, to every way out of it (then the merged node allows no move that was
// not there before) and when the length inside is kept well enough: a route
// that comes in by chain a at member u and leaves by another chain b at
// member w drove D(u, w), the shortest way inside. The merged node has no
// inside, so each member gets a radius r and a link pays the radius of the
// member it starts or ends at: the route pays r(u) + r(w). The radii are
// the least-squares fit of r(u) + r(w) = D(u, w) over all such moves
// (r >= 0), and the group merges only when no move is off by more than
// `radiusErrorMetres`. Returns that largest error (1e300 where the group
// cannot merge at all) and writes the radii when asked.
double fitGroup(const ChainEnds& ends, const RoadsWithPlaces& r, const std::vector<uint32_t>& group,
                std::vector<double>* radii, GroupScratch& sc) {
    size_t place = 0;
    if (!movesThrough(ends, r, group, sc, &place))
        return 1e300;
    const double worst = fitMoves(group.size(), place, sc);
    if (radii)
        *radii = sc.r;
    return worst;
}

// A group's bounding box in the plane, in metres.
struct Box {
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

// The boxes of groups by their root: held only for groups that merged (a
// node alone is the box of its own point).
class Boxes {
public:
    Boxes(const RoadsWithPlaces& r, const Plane& grid) : r_(&r), grid_(&grid) {}
    Box operator[](uint32_t root) const {
        if (const auto it = merged_.find(root); it != merged_.end())
            return it->second;
        const double x = grid_->x(r_->where[root]), y = grid_->y(r_->where[root]);
        return Box{x, x, y, y};
    }
    void set(uint32_t root, const Box& box) { merged_[root] = box; }

private:
    const RoadsWithPlaces* r_;
    const Plane* grid_;
    std::unordered_map<uint32_t, Box> merged_;
};

// The groups as they grow: per root its members and its box, both held only
// where it has merged with others (a node alone is its own group: nothing is
// held for each node).
struct Merging {
    UnionFind uf;
    std::unordered_map<uint32_t, std::vector<uint32_t>> groupOf;
    Boxes box;
    std::vector<uint32_t> membersOf(uint32_t root) const {
        const auto it = groupOf.find(root);
        return it == groupOf.end() ? std::vector<uint32_t>{root} : it->second;
    }
};

// The box of the groups of roots ra and rb together, or false where it
// spans more than `clusterSpanMetres`.
bool joinedBox(const Boxes& box, uint32_t ra, uint32_t rb, Box* joined) {
    const Box a = box[ra];
    const Box b = box[rb];
    *joined = Box{std::min(a.x0, b.x0), std::max(a.x1, b.x1), std::min(a.y0, b.y0), std::max(a.y1, b.y1)};
    return std::hypot(joined->x1 - joined->x0, joined->y1 - joined->y0) <= clusterSpanMetres;
}

// The short chains (between two junctions, or from a place to a junction
// closer still), shortest first.
std::vector<uint32_t> shortChainsOf(const RoadsWithPlaces& r, const std::vector<Chain>& chains) {
    std::vector<uint32_t> shortChains;
    for (uint32_t c = 0; c < chains.size(); ++c) {
        const Chain& ch = chains[c];
        const int places = (r.placeAt[ch.from] != none) + (r.placeAt[ch.to] != none);
        if (ch.from != ch.to &&
            (places == 0 ? ch.metres < shortMetres : places == 1 && ch.metres < placeSnapMetres))
            shortChains.push_back(c);
    }
    std::stable_sort(shortChains.begin(), shortChains.end(),
                     [&](uint32_t a, uint32_t b) { return chains[a].metres < chains[b].metres; });
    return shortChains;
}

// First whole groups (a roundabout merges only as a whole): every group the
// short chains tie within the span, merged where it may.
void mergeWholeGroups(const ChainEnds& ends, const RoadsWithPlaces& r, const std::vector<Chain>& chains,
                      const std::vector<uint32_t>& shortChains,
                      const std::shared_ptr<const KeptIndex>& keptIndex, Merging* m) {
    UnionFind whole(m->uf.parent.size());
    Boxes wbox = m->box;
    for (uint32_t c : shortChains) {
        const uint32_t ra = whole.find(chains[c].from), rb = whole.find(chains[c].to);
        Box joined;
        if (ra == rb || !joinedBox(wbox, ra, rb, &joined))
            continue;
        whole.parent[ra] = rb;
        wbox.set(rb, joined);
    }
    // The groups' members, sorted by root, then by node.
    std::vector<std::pair<uint32_t, uint32_t>> byRoot;  // root, member
    byRoot.reserve(2 * shortChains.size());
    for (uint32_t c : shortChains)
        for (uint32_t v : {chains[c].from, chains[c].to})
            byRoot.push_back({whole.find(v), v});
    std::sort(byRoot.begin(), byRoot.end());
    byRoot.erase(std::unique(byRoot.begin(), byRoot.end()), byRoot.end());
    std::vector<uint32_t> roots;
    std::vector<std::vector<uint32_t>> groups;
    for (size_t i = 0; i < byRoot.size(); ++i) {
        if (i == 0 || byRoot[i].first != byRoot[i - 1].first) {
            roots.push_back(byRoot[i].first);
            groups.emplace_back();
        }
        groups.back().push_back(byRoot[i].second);
    }
    // Whether each whole group merges, tested on several threads (a test
    // reads only the chains), then taken in the order of the roots.
    std::vector<char> merges(roots.size(), 0);
    const size_t parts = partsFor(roots.size(), 256);
    inParts(parts, [&](size_t part) {
        GroupScratch own(keptIndex);
        for (size_t g = partBegin(roots.size(), part, parts); g < partBegin(roots.size(), part + 1, parts);
             ++g)
            merges[g] =
                groups[g].size() >= 2 && fitGroup(ends, r, groups[g], nullptr, own) <= radiusErrorMetres;
    });
    for (size_t g = 0; g < roots.size(); ++g) {
        const uint32_t root = roots[g];
        if (!merges[g])
            continue;
        for (uint32_t v : groups[g]) {
            if (v == root)
                continue;
            m->uf.parent[v] = root;
            m->groupOf.erase(v);
        }
        m->groupOf[root] = groups[g];
        m->box.set(root, wbox[root]);
    }
}

// Then pairs: groups tied by a short chain merge two at a time, shortest
// chains first, until none more may. A pair that did not merge is not tested
// again until one of its groups has grown (the test depends on the two
// groups alone): merges are numbered, and each root remembers the last that
// grew it, each chain the last merge before its failed test.
void mergePairs(const ChainEnds& ends, const RoadsWithPlaces& r, const std::vector<Chain>& chains,
                const std::vector<uint32_t>& shortChains, GroupScratch& scratch, Merging* m) {
    uint32_t merges = 0;
    std::unordered_map<uint32_t, uint32_t> grownAt;  // root -> merge that last grew it
    std::vector<uint32_t> failedAfter(shortChains.size(), UINT32_MAX);
    auto grown = [&](uint32_t root) {
        const auto it = grownAt.find(root);
        return it == grownAt.end() ? 0 : it->second;
    };
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t k = 0; k < shortChains.size(); ++k) {
            const uint32_t c = shortChains[k];
            const uint32_t ra = m->uf.find(chains[c].from), rb = m->uf.find(chains[c].to);
            if (failedAfter[k] != UINT32_MAX && grown(ra) <= failedAfter[k] && grown(rb) <= failedAfter[k])
                continue;  // the same two groups as when it failed
            Box joined;
            if (ra == rb || !joinedBox(m->box, ra, rb, &joined))
                continue;
            std::vector<uint32_t> both = m->membersOf(ra);
            const std::vector<uint32_t> other = m->membersOf(rb);
            both.insert(both.end(), other.begin(), other.end());
            if (fitGroup(ends, r, both, nullptr, scratch) > radiusErrorMetres) {
                failedAfter[k] = merges;
                continue;
            }
            m->uf.parent[ra] = rb;
            m->groupOf[rb] = std::move(both);
            m->groupOf.erase(ra);
            m->box.set(rb, joined);
            grownAt[rb] = ++merges;
            changed = true;
        }
    }
}

// The radii of the merged groups (see `fitGroup`), found on several threads:
// each group writes only its own members'.
ByKept<double> groupRadii(const ChainEnds& ends, const RoadsWithPlaces& r,
                          const std::vector<std::vector<uint32_t>>& members,
                          const std::shared_ptr<const KeptIndex>& keptIndex) {
    ByKept<double> radius(keptIndex, 0.0);
    const size_t parts = partsFor(members.size(), 4096);
    inParts(parts, [&](size_t part) {
        GroupScratch own(keptIndex);
        std::vector<double> radii;
        for (size_t g = partBegin(members.size(), part, parts);
             g < partBegin(members.size(), part + 1, parts); ++g) {
            const std::vector<uint32_t>& m = members[g];
            if (m.size() > 1 && fitGroup(ends, r, m, &radii, own) < 1e300)
                for (size_t i = 0; i < m.size(); ++i)
                    radius[m[i]] = radii[i];
        }
    });
    return radius;
}

}  // namespace

// Every group is made of kept nodes tied by short chains (see
// `shortChainsOf`), and spans at most `clusterSpanMetres` (the diagonal of
// its members' box): two nodes of one part that the short chains tie
// together, but farther apart than that, are never in one group. So kept
// nodes taken one by one, each counted where no node counted before it of
// its part lies within the span, are as many as the groups can be at the
// fewest. (The nodes counted are looked for in the cells of a grid of the
// span's size around each node. Where the parts alone are more than `past`,
// they are the answer: a bound past it either way.)
size_t leastJunctionGroups(const RoadsWithPlaces& r, const KeptChains& kc, const Plane& grid, size_t past) {
    UnionFind tied(r.where.size());
    size_t parts = 0;
    for (bool k : kc.kept)
        parts += k ? 1 : 0;
    for (uint32_t c : shortChainsOf(r, kc.chains)) {
        const uint32_t a = tied.find(kc.chains[c].from), b = tied.find(kc.chains[c].to);
        if (a != b) {
            tied.parent[a] = b;
            --parts;
        }
    }
    if (parts > past)
        return parts;
    auto cellOf = [&](double x, double y) {
        return std::pair<int64_t, int64_t>{static_cast<int64_t>(std::floor(x / clusterSpanMetres)),
                                           static_cast<int64_t>(std::floor(y / clusterSpanMetres))};
    };
    auto keyOf = [](int64_t cx, int64_t cy) {
        return (static_cast<uint64_t>(cx) << 32) ^ static_cast<uint64_t>(cy & 0xffffffff);
    };
    std::unordered_map<uint64_t, std::vector<uint32_t>> counted;  // per cell, the nodes counted there
    size_t least = 0;
    for (uint32_t v = 0; v < kc.kept.size(); ++v) {
        if (!kc.kept[v])
            continue;
        const uint32_t part = tied.find(v);
        const double x = grid.x(r.where[v]), y = grid.y(r.where[v]);
        const auto [cx, cy] = cellOf(x, y);
        bool near = false;
        for (int64_t dx = -1; dx <= 1 && !near; ++dx)
            for (int64_t dy = -1; dy <= 1 && !near; ++dy) {
                const auto it = counted.find(keyOf(cx + dx, cy + dy));
                if (it == counted.end())
                    continue;
                for (uint32_t u : it->second)
                    if (tied.find(u) == part &&
                        std::hypot(grid.x(r.where[u]) - x, grid.y(r.where[u]) - y) <= clusterSpanMetres) {
                        near = true;
                        break;
                    }
            }
        if (!near) {
            counted[keyOf(cx, cy)].push_back(v);
            ++least;
        }
    }
    return least;
}

// Groups grow greedily, shortest chains first, and at most to
// `clusterSpanMetres`.
JunctionGroups groupJunctions(const RoadsWithPlaces& r, const KeptChains& kc, const Plane& grid,
                              long maxNodes, size_t forcedPieces) {
    const size_t n = r.where.size();
    const std::vector<Chain>& chains = kc.chains;
    const auto keptIndex = std::make_shared<const KeptIndex>(kc.kept);
    Merging m{UnionFind(n), {}, Boxes(r, grid)};
    const ChainEnds ends = chainEnds(r, chains, keptIndex);
    const std::vector<uint32_t> shortChains = shortChainsOf(r, chains);
    mergeWholeGroups(ends, r, chains, shortChains, keptIndex, &m);
    GroupScratch scratch(keptIndex);
    mergePairs(ends, r, chains, shortChains, scratch, &m);

    JunctionGroups g;
    g.kept = keptIndex;
    g.finalNode = ByKept<uint32_t>(keptIndex, none);
    for (uint32_t i = 0; i < n; ++i) {
        if (!kc.kept[i] || m.uf.find(i) != i)
            continue;
        const uint32_t node = static_cast<uint32_t>(g.members.size());
        g.members.push_back(m.membersOf(i));
        std::sort(g.members.back().begin(), g.members.back().end());
        for (uint32_t v : g.members.back())
            g.finalNode[v] = node;
    }
    for (const auto& members : g.members)
        if (members.size() > 1) {
            ++g.clusters;
            g.mergedNodes += members.size();
        }
    if (g.members.size() + forcedPieces <= static_cast<size_t>(maxNodes))
        g.radius = groupRadii(ends, r, g.members, keptIndex);
    return g;
}

}  // namespace zwr::build::osmnet
