// OpenStreetMap import, the network: from the ways as read to junctions,
// places on the road, links with their true lengths and shape nodes.
//
// Steps, for the road kinds kept:
//  1. the largest strongly connected part of the graph of every OSM node
//     (one-way segments one way) is kept; the rest is dropped;
//  2. each place becomes a node on the nearest point of the nearest segment
//     of the kept part (no detour link);
//  3. ends of ways, nodes shared by ways and places are the nodes kept; a
//     chain is the run of segments of one way between two of them;
//  4. kept nodes tied by chains shorter than `shortMetres` (the nodes of one
//     crossing, roundabout or interchange) are merged, but only groups in
//     which every way in already led to every way out: the merged node
//     allows no move that was not there before (no U-turn at a dual
//     carriageway, no one-way entered the wrong way), and only where the
//     length inside is kept: each member gets a radius that the links at it
//     pay, fitted so that every move through the group pays about what it
//     drove inside;
//  5. hectometres are rounded from the cumulative length along each way at
//     every kept point, so neither junctions nor shape nodes add up rounding
//     errors along a road, and no link gets 0 hm;
//  6. the hectometres are then fitted to the routes between places (see
//     hmfit.h): each place pair's exact distance over the kept roads against
//     the planner's sum of hectometres;
//  7. a merged group is drawn at the point of its ways from which its links
//     stray least (placed again after the fit where a line the fit left
//     short of room would be drawn closer from another point, the fit then
//     made again); shape nodes are chosen by one priority queue over all
//     chains, the drawn piece farthest from the ways first, until the node
//     budget is spent.
#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <queue>
#include <span>
#include <unordered_map>

#include "zwr-build/build.h"
#include "zwr-build/hmfit.h"
#include "zwr-build/osmnet.h"
#include "zwr-build/parts.h"

namespace zwr::build {

using namespace osmnet;

namespace {

const char* rankNames[] = {"motorways",       "trunk roads",    "primary roads",
                           "secondary roads", "tertiary roads", "minor roads"};

// A point in the plane, and a piece of a way between two points.
struct Flat {
    double x = 0, y = 0;
};
struct FlatSegment {
    Flat a, b;
};

double squaredToFlatSegment(Flat p, const FlatSegment& s) {
    const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y, len2 = dx * dx + dy * dy;
    const double u = len2 > 0 ? std::clamp(((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    const double ex = s.a.x + u * dx - p.x, ey = s.a.y + u * dy - p.y;
    return ex * ex + ey * ey;
}

// How far the straight line a-b strays from the nearest segment of `parts`
// at its farthest point: an upper bound. The line is sampled at most
// `spacing` apart (at most 128 samples: a long line farther apart); a point
// between two samples lies within half their spacing of one of them, so the
// largest sampled distance plus that half bounds the line's. This is what
// the drawn map shows: a chord across a hairpin may lie much nearer to the
// road than the hairpin's tip lies to the chord. (The samples are taken
// coarse to fine, so that the largest distance is near its end soon and
// most samples stop at the first segment near enough.)
// (Samples within `skipA` of a or `skipB` of b are left out: the areas of
// merged junctions drawn there.)
double drawnError(Flat a, Flat b, std::initializer_list<std::span<const FlatSegment>> parts,
                  double spacing = drawnSampleMetres, double skipA = 0, double skipB = 0) {
    std::array<std::span<const FlatSegment>, 3> spans;
    size_t count = 0;
    for (std::span<const FlatSegment> part : parts)
        if (!part.empty() && count < spans.size())
            spans[count++] = part;
    if (count == 0)
        return std::numeric_limits<double>::infinity();
    const double length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
    const long steps = std::clamp(static_cast<long>(std::ceil(length / spacing)), 1L, 128L);
    double worst2 = 0;  // squared
    // The segment nearest to the sample before: often near enough for this one.
    size_t hintSpan = 0, hint = 0;
    auto sample = [&](long s) {
        const double t = static_cast<double>(s) / static_cast<double>(steps);
        const Flat p{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
        if ((skipA > 0 && t * length <= skipA) || (skipB > 0 && (1 - t) * length <= skipB))
            return;
        double nearest2 = squaredToFlatSegment(p, spans[hintSpan][hint]);
        for (size_t k = 0; k < count && nearest2 > worst2; ++k)
            for (size_t g = 0; g < spans[k].size() && nearest2 > worst2; ++g)
                if (const double d2 = squaredToFlatSegment(p, spans[k][g]); d2 < nearest2)
                    nearest2 = d2, hintSpan = k, hint = g;
        worst2 = std::max(worst2, nearest2);  // a sample that stops early is no farther
    };
    for (long stride = 64; stride >= 1; stride /= 4)
        for (long s = 0; s <= steps; s += stride)
            if (stride == 64 || s % (stride * 4) != 0)
                sample(s);
    sample(steps);
    return std::sqrt(worst2) + 0.5 * length / static_cast<double>(steps);
}

// The exact distances between places over the kept roads (every chain at
// its own length, merged groups not yet merged), within `radius`: what the
// hectometres are fitted to.
std::vector<FitPair> placeDistances(const Attempt& at, double radius) {
    // The graph of the chains' ends only, numbered densely.
    std::vector<uint32_t> ends;
    ends.reserve(at.chains.size() * 2);
    for (const Chain& ch : at.chains)
        ends.push_back(ch.from), ends.push_back(ch.to);
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    const size_t n = ends.size();
    auto index = [&](uint32_t v) {
        return static_cast<uint32_t>(std::lower_bound(ends.begin(), ends.end(), v) - ends.begin());
    };
    std::vector<uint32_t> first(n + 1, 0);
    for (const Chain& ch : at.chains) {
        const KeptWay& w = at.roads.ways[ch.way];
        first[index(ch.from) + 1] += w.forward ? 1 : 0;
        first[index(ch.to) + 1] += w.backward ? 1 : 0;
    }
    for (size_t i = 0; i < n; ++i)
        first[i + 1] += first[i];
    std::vector<std::pair<uint32_t, double>> arcs(first[n]);
    {
        std::vector<uint32_t> next(first.begin(), first.end() - 1);
        for (const Chain& ch : at.chains) {
            const KeptWay& w = at.roads.ways[ch.way];
            const uint32_t a = index(ch.from), b = index(ch.to);
            if (w.forward)
                arcs[next[a]++] = {b, ch.metres};
            if (w.backward)
                arcs[next[b]++] = {a, ch.metres};
        }
    }
    // The network node of each end that is a place, else none.
    std::vector<uint32_t> place(n, none);
    for (size_t i = 0; i < n; ++i)
        if (at.roads.placeAt[ends[i]] != none)
            place[i] = at.groups.finalNode[ends[i]];
    // A search from each place, on several threads: each part keeps the
    // pairs of its own places, joined in the order of the places after.
    std::vector<uint32_t> sources;
    for (uint32_t s = 0; s < n; ++s)
        if (place[s] != none)
            sources.push_back(s);
    const size_t parts = partsFor(sources.size(), 8);
    std::vector<std::vector<FitPair>> found(parts);
    inParts(parts, [&](size_t part) {
        std::vector<double> dist(n, std::numeric_limits<double>::infinity());
        std::vector<uint32_t> touched;
        using Item = std::pair<double, uint32_t>;
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
        for (size_t i = partBegin(sources.size(), part, parts);
             i < partBegin(sources.size(), part + 1, parts); ++i) {
            const uint32_t s = sources[i];
            dist[s] = 0;
            touched.push_back(s);
            heap.push({0, s});
            while (!heap.empty()) {
                const auto [d, v] = heap.top();
                heap.pop();
                if (d > dist[v])
                    continue;
                if (place[v] != none && place[v] != place[s])
                    found[part].push_back(FitPair{place[s], place[v], d});
                for (uint32_t k = first[v]; k < first[v + 1]; ++k) {
                    const auto [w, m] = arcs[k];
                    if (d + m < dist[w] && d + m <= radius) {
                        if (dist[w] == std::numeric_limits<double>::infinity())
                            touched.push_back(w);
                        dist[w] = d + m;
                        heap.push({d + m, w});
                    }
                }
            }
            for (uint32_t v : touched)
                dist[v] = std::numeric_limits<double>::infinity();
            touched.clear();
        }
    });
    std::vector<FitPair> pairs;
    for (const std::vector<FitPair>& f : found)
        pairs.insert(pairs.end(), f.begin(), f.end());
    return pairs;
}

// The interior points, at most `most` of them, of a line of `n` points that
// keep its drawing closest to it (the largest error of a drawn piece,
// `pieceError(i, j)` for the piece from point i to point j, least), by
// dynamic programming over the points: for the few chains whose split by
// the farthest point would need more nodes than they have room for.
// (`errors`, where given: [m] is the least largest error with at most m
// points, for m up to `most`.)
template <typename PieceError>
std::vector<uint32_t> bestShape(size_t n, size_t most, const PieceError& pieceError,
                                std::vector<double>* errors = nullptr) {
    if (n < 3 || most == 0) {
        if (errors)
            errors->assign(1, n >= 2 ? pieceError(0, static_cast<uint32_t>(n - 1)) : 0.0);
        return {};
    }
    // piece[i][j]: the error of the piece from i to j.
    std::vector<std::vector<double>> piece(n, std::vector<double>(n, 0));
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = i + 1; j < n; ++j)
            piece[i][j] = pieceError(i, j);
    const size_t steps = std::min(most + 1, n - 1);  // links from the first point to the last
    const double inf = std::numeric_limits<double>::infinity();
    // worst[m][j]: the least largest deviation reaching point j in m links.
    std::vector<std::vector<double>> worst(steps + 1, std::vector<double>(n, inf));
    std::vector<std::vector<uint32_t>> from(steps + 1, std::vector<uint32_t>(n, 0));
    worst[0][0] = 0;
    for (size_t m = 1; m <= steps; ++m)
        for (uint32_t j = 1; j < n; ++j)
            for (uint32_t i = 0; i < j; ++i)
                if (worst[m - 1][i] < inf) {
                    const double w = std::max(worst[m - 1][i], piece[i][j]);
                    if (w < worst[m][j])
                        worst[m][j] = w, from[m][j] = i;
                }
    size_t bestSteps = 1;
    for (size_t m = 1; m <= steps; ++m)
        if (worst[m][n - 1] < worst[bestSteps][n - 1])
            bestSteps = m;
    if (errors) {
        errors->assign(most + 1, worst[1][n - 1]);
        for (size_t m = 1; m <= most; ++m)
            (*errors)[m] = std::min((*errors)[m - 1], worst[std::min(m + 1, steps)][n - 1]);
    }
    std::vector<uint32_t> points;
    for (uint32_t j = static_cast<uint32_t>(n - 1), m = static_cast<uint32_t>(bestSteps); m > 1; --m) {
        j = from[m][j];
        points.push_back(j);
    }
    std::reverse(points.begin(), points.end());
    return points;
}

// One candidate shape node: the point `k` of chain `chain` that splits its
// drawn piece between positions `i` and `j` (indexes into its points).
struct Candidate {
    double error;  // of the piece from i to j (see `pieceError`)
    uint32_t chain, i, j, k;
    bool operator<(const Candidate& o) const {
        if (error != o.error)
            return error < o.error;
        return std::tie(o.chain, o.i) < std::tie(chain, i);  // earlier chains first on ties
    }
};

}  // namespace

int makeOsmNetwork(const OsmRoads& roads, const std::vector<GeoNode>& places,
                   const OsmNetworkOptions& options, GeoNetwork* network, OsmNetworkReport* report,
                   const std::function<void(const std::string&)>& note, std::string* error) {
    auto say = [&](const std::string& s) {
        if (note)
            note(s);
    };
    {
        // The length of every way, found for the ways in parts on several
        // threads, then added up in the order of the ways (the same sum on
        // any number of threads).
        std::vector<double> metres(roads.ways.size(), 0.0);
        const size_t parts = partsFor(roads.ways.size(), 4096);
        inParts(parts, [&](size_t part) {
            for (size_t wi = partBegin(roads.ways.size(), part, parts);
                 wi < partBegin(roads.ways.size(), part + 1, parts); ++wi) {
                const OsmWay& w = roads.ways[wi];
                for (size_t i = 0; i + 1 < w.nodes.size(); ++i)
                    metres[wi] += greatCircleMetres(roads.where[w.nodes[i]], roads.where[w.nodes[i + 1]]);
            }
        });
        for (double m : metres)
            report->metresRead += m;
    }
    int maxRank = 0, minRank = 5;
    for (const OsmWay& w : roads.ways) {
        maxRank = std::max(maxRank, w.rank);
        minRank = std::min(minRank, w.rank);
    }
    Attempt at;
    std::vector<std::pair<int, size_t>> needed;  // rank, nodes with it
    // With many more road nodes than the file holds, the network may need
    // too many nodes with every kind of road: the attempt without the
    // lowest kind is then made at the same time, on a thread of its own, so
    // that dropping that kind costs no more time. (An attempt is made from
    // what was read alone: both give what they would one after the other.)
    constexpr size_t aheadAbove = 16 * 65535;  // road nodes
    Attempt ahead;
    int aheadRank = -1;
    for (;; --maxRank) {
        if (aheadRank == maxRank) {
            at = std::move(ahead);
            ahead = Attempt{};
            aheadRank = -1;
        } else if (maxRank > minRank && roads.where.size() > aheadAbove) {
            at = Attempt{};
            ahead = Attempt{};
            inParts(2, [&](size_t part) {
                (part == 0 ? at : ahead) =
                    buildAttempt(roads, places, options, part == 0 ? maxRank : maxRank - 1);
            });
            aheadRank = maxRank - 1;
        } else {
            at = Attempt{};
            at = buildAttempt(roads, places, options, maxRank);
        }
        if (at.nodeCount() <= static_cast<size_t>(options.maxNodes)) {
            ahead = Attempt{};  // not needed: its memory is given back
            break;
        }
        needed.push_back({maxRank, at.nodeCount()});
        say("with " + std::string(rankNames[maxRank]) + " the network needs " +
            std::to_string(at.nodeCount()) + " nodes, more than " + std::to_string(options.maxNodes));
        if (maxRank <= minRank) {
            if (error)
                *error = "--max-nodes " + std::to_string(options.maxNodes) + " is too small: the " +
                         rankNames[minRank] + " alone need " + std::to_string(at.nodeCount()) +
                         " nodes (junctions and places)";
            return -1;
        }
    }
    for (const auto& [rank, count] : needed) {
        const std::string s = std::string(rankNames[rank]) + " left out (with them the network needed " +
                              std::to_string(count) + " nodes)";
        report->droppedKinds.push_back(s);
        say(s);
    }
    if (at.droppedNodes > 0)
        say(std::to_string(at.droppedNodes) + " of " + std::to_string(at.nodesOfWays) +
            " road nodes left out: outside the largest part in which every node reaches every other");
    for (const std::string& p : at.roads.placesLeftOut)
        say("place " + p + " left out: no road of the kept part within " +
            std::to_string(static_cast<long>(options.placeLimitMetres)) + " m");
    for (const std::string& p : at.roads.placesCutOff)
        say("place " + p + " left out: its roads are not connected both ways with the rest");
    report->placesLeftOut = at.roads.placesLeftOut;
    report->placesCutOff = at.roads.placesCutOff;
    for (const std::string& p : at.roads.placesShared)
        say("place " + p + " left out: it lies on the same point of the road as another place");
    if (at.groups.clusters > 0)
        say(std::to_string(at.groups.mergedNodes) + " junction nodes merged into " +
            std::to_string(at.groups.clusters) + " (crossings, roundabouts and interchanges)");

    // The exact distances between places, which the hectometres are fitted
    // to, depend on the kept roads alone: they are found on threads of their
    // own while the strokes and the drawing are made (neither changes `at`).
    const FitOptions fitOptions;
    std::future<std::vector<FitPair>> truthsFound =
        std::async(std::launch::async, [&] { return placeDistances(at, fitOptions.radiusMetres); });
    // Network nodes for the kept nodes.
    network->nodes.clear();
    network->roads.clear();
    for (const auto& m : at.groups.members) {
        GeoNode g;
        double lat = 0, lon = 0;
        for (uint32_t i : m)
            lat += at.roads.where[i].lat, lon += at.roads.where[i].lon;
        g.at = GeoPoint{lat / static_cast<double>(m.size()), lon / static_cast<double>(m.size())};
        g.sourceId = m.size() == 1 ? at.roads.ids[m.front()] : 0;  // a merged junction is no one OSM node
        for (uint32_t i : m)
            if (at.roads.placeAt[i] != none) {
                const GeoNode& p = places[at.roads.placeAt[i]];
                g.name = p.name;
                g.extra = p.extra;
                g.place = true;
                g.at = at.roads.where[i];
            }
        network->nodes.push_back(std::move(g));
    }
    for (const auto& [node, name] : roads.junctionNames) {
        if (node >= at.groups.finalNode.size() || at.groups.finalNode[node] == none)
            continue;
        GeoNode& g = network->nodes[at.groups.finalNode[node]];
        if (g.name.empty()) {
            std::string clean = name;
            for (char& c : clean)
                if (c == '~' || c == '+' || c == '*' || c == ':')
                    c = '-';
            g.name = "~" + clean;
        }
    }
    for (const GeoNode& g : network->nodes)
        (g.place ? report->places : report->junctions) += 1;

    // The hectometres are carried along strokes: chains that continue one
    // another (the next chain of the same way, else the straightest chain
    // on at the same node, the same road name first). A kept point's value
    // is its distance from the stroke's start, rounded, and a link gets the
    // difference of its ends' values. A route that follows a road across
    // several junctions is then off by less than 50 m in total. At a merged
    // junction the stroke's position grows by the radii of the members it
    // leaves and enters there, as every route through the junction pays.
    // No link may get 0 hm (the planner counts it as 1): a value is at least
    // one more than the one before, and the links after make the excess good.
    struct Line {
        uint32_t chain;
        std::vector<double> cum;  // metres from the chain's start, per point
        std::vector<double> pos;  // position along the stroke, per point
        std::vector<bool> keep;
        long first = 0, last = 0;  // values at the chain's first and last point
        size_t interior = 0;       // points kept between the ends
        std::vector<long> value;   // per kept point: its value
    };
    std::vector<Line> lines;
    lines.reserve(at.chains.size());
    std::vector<uint32_t> lineOf(at.chains.size(), none);
    size_t shortLinks = 0, loops = 0;
    double shortAdded = 0;
    for (uint32_t c = 0; c < at.chains.size(); ++c) {
        const Chain& ch = at.chains[c];
        if (at.groups.finalNode[ch.from] == at.groups.finalNode[ch.to] && ch.metres < pieceMetres) {
            ++loops;  // inside a merged group, or a way back to its start
            continue;
        }
        lineOf[c] = static_cast<uint32_t>(lines.size());
        report->metresKept += ch.metres;
        lines.push_back(Line{c, {}, {}, {}, 0, 0, 0, {}});
    }
    {
        // Each line's points, measured on several threads.
        const size_t parts = partsFor(lines.size(), 1024);
        inParts(parts, [&](size_t part) {
            for (size_t li = partBegin(lines.size(), part, parts);
                 li < partBegin(lines.size(), part + 1, parts); ++li) {
                Line& l = lines[li];
                const Chain& ch = at.chains[l.chain];
                const KeptWay& w = at.roads.ways[ch.way];
                l.cum.reserve(ch.end - ch.begin + 1);
                l.cum.push_back(0);
                for (uint32_t i = ch.begin; i < ch.end; ++i)
                    l.cum.push_back(l.cum.back() + greatCircleMetres(at.roads.where[w.nodes[i]],
                                                                     at.roads.where[w.nodes[i + 1]]));
                l.keep.assign(l.cum.size(), false);
                l.keep.front() = l.keep.back() = true;
            }
        });
    }
    // Partners of each line end (end 0 = first point, 1 = last point).
    std::vector<std::array<uint32_t, 2>> partner(lines.size(), {none, none});
    auto endCode = [](uint32_t line, int end) {
        return line * 2 + static_cast<uint32_t>(end);
    };
    auto pair = [&](uint32_t a, int ea, uint32_t b, int eb) {
        partner[a][ea] = endCode(b, eb);
        partner[b][eb] = endCode(a, ea);
    };
    // The next chain of the same run of a way.
    for (uint32_t li = 0; li < lines.size(); ++li) {
        const Chain& ch = at.chains[lines[li].chain];
        for (uint32_t c = lines[li].chain + 1; c < at.chains.size() && at.chains[c].run == ch.run; ++c) {
            if (lineOf[c] == none)
                continue;
            if (at.groups.finalNode[at.chains[c].from] == at.groups.finalNode[ch.to])
                pair(li, 1, lineOf[c], 0);
            break;
        }
    }
    // The straightest continuation at each node for the ends still free.
    {
        // The free ends at each node, in compressed rows: node v's from
        // endsFirst[v] to endsFirst[v + 1], by line and end.
        std::vector<uint32_t> endsFirst(at.groups.members.size() + 1, 0);
        std::vector<std::pair<uint32_t, int>> endsAll;
        auto forEachFreeEnd = [&](auto&& each) {
            for (uint32_t li = 0; li < lines.size(); ++li) {
                const Chain& ch = at.chains[lines[li].chain];
                if (partner[li][0] == none)
                    each(at.groups.finalNode[ch.from], li, 0);
                if (partner[li][1] == none)
                    each(at.groups.finalNode[ch.to], li, 1);
            }
        };
        forEachFreeEnd([&](uint32_t v, uint32_t, int) { ++endsFirst[v + 1]; });
        std::partial_sum(endsFirst.begin(), endsFirst.end(), endsFirst.begin());
        endsAll.resize(endsFirst.back());
        {
            std::vector<uint32_t> fill(endsFirst.begin(), endsFirst.end() - 1);
            forEachFreeEnd([&](uint32_t v, uint32_t li, int e) { endsAll[fill[v]++] = {li, e}; });
        }
        auto pointAt = [&](uint32_t li, size_t k) {
            const Chain& ch = at.chains[lines[li].chain];
            return at.roads.where[at.roads.ways[ch.way].nodes[ch.begin + k]];
        };
        // Direction leaving the node along a line end, from its end point to
        // the point about 20 m in.
        auto heading = [&](uint32_t li, int end, double* dx, double* dy) {
            const Line& l = lines[li];
            const size_t n = l.cum.size();
            size_t k = end == 0 ? 1 : n - 2;
            if (end == 0)
                while (k + 1 < n && l.cum[k] < 20)
                    ++k;
            else
                while (k > 0 && l.cum[n - 1] - l.cum[k] < 20)
                    --k;
            const GeoPoint from = pointAt(li, end == 0 ? 0 : n - 1), to = pointAt(li, k);
            const Plane pl(from.lat);
            *dx = pl.x(to) - pl.x(from);
            *dy = pl.y(to) - pl.y(from);
            const double len = std::hypot(*dx, *dy);
            if (len > 0)
                *dx /= len, *dy /= len;
        };
        // Each node on its own (a line end is at one node only: the nodes'
        // pairings touch different ends), on several threads.
        const size_t parts = partsFor(at.groups.members.size(), 4096);
        inParts(parts, [&](size_t part) {
            for (size_t v = partBegin(at.groups.members.size(), part, parts);
                 v < partBegin(at.groups.members.size(), part + 1, parts); ++v) {
                const std::span<const std::pair<uint32_t, int>> ends(endsAll.data() + endsFirst[v],
                                                                     endsFirst[v + 1] - endsFirst[v]);
                if (ends.size() < 2)
                    continue;
                struct Option {
                    int sameName;
                    double bend;
                    size_t i, j;
                    bool operator<(const Option& o) const {
                        return std::tie(sameName, bend, i, j) < std::tie(o.sameName, o.bend, o.i, o.j);
                    }
                };
                std::vector<Option> options;
                for (size_t i = 0; i < ends.size(); ++i)
                    for (size_t j = i + 1; j < ends.size(); ++j) {
                        const auto [li, ei] = ends[i];
                        const auto [lj, ej] = ends[j];
                        if (li == lj)
                            continue;
                        double ax, ay, bx, by;
                        heading(li, ei, &ax, &ay);
                        heading(lj, ej, &bx, &by);
                        // Straight on: the two headings point opposite ways.
                        const double bend =
                            std::acos(std::clamp(-(ax * bx + ay * by), -1.0, 1.0)) * 180.0 / M_PI;
                        if (bend > 45)
                            continue;
                        const std::string& ni = *at.roads.ways[at.chains[lines[li].chain].way].name;
                        const std::string& nj = *at.roads.ways[at.chains[lines[lj].chain].way].name;
                        options.push_back({!ni.empty() && ni == nj ? 0 : 1, bend, i, j});
                    }
                std::sort(options.begin(), options.end());
                for (const Option& o : options) {
                    const auto [li, ei] = ends[o.i];
                    const auto [lj, ej] = ends[o.j];
                    if (partner[li][ei] != none || partner[lj][ej] != none)
                        continue;
                    pair(li, ei, lj, ej);
                }
            }
        });
    }
    // Walk each stroke from a free end (then the closed ones), giving every
    // point its position and every chain end its value.
    std::vector<bool> done(lines.size(), false);
    auto walk = [&](uint32_t li, int entry) {
        double position = 0;
        long carried = 0;
        for (;;) {
            Line& l = lines[li];
            const Chain& ch = at.chains[l.chain];
            done[li] = true;
            const size_t n = l.cum.size();
            const double len = l.cum.back();
            // The radii of merged groups at the ends count in the link.
            const double in = at.groups.radius[entry == 0 ? ch.from : ch.to];
            const double out = at.groups.radius[entry == 0 ? ch.to : ch.from];
            position += in;
            l.pos.resize(n);
            for (size_t k = 0; k < n; ++k)
                l.pos[k] = entry == 0 ? position + l.cum[k] : position + len - l.cum[k];
            // The value is the rounded position, but at least 1 hm more
            // than the one before (the planner counts 0 as 1) and at most
            // 1 hm more than the link's own length: an excess carried in
            // from short links before is paid back at once where the
            // stroke goes on, so that a route along it stays within 50 m.
            const long own = hmOf(in + len + out);
            const long value =
                std::clamp(hmOf(position + len + out), carried + 1, carried + std::max(1L, own + 1));
            (entry == 0 ? l.first : l.last) = carried;
            (entry == 0 ? l.last : l.first) = value;
            carried = value;
            position += len + out;
            const int exit = 1 - entry;
            const uint32_t next = partner[li][exit];
            if (next == none || done[next / 2])
                return;
            li = next / 2;
            entry = static_cast<int>(next % 2);
        }
    };
    for (uint32_t li = 0; li < lines.size(); ++li)
        for (int e = 0; e < 2; ++e)
            if (!done[li] && partner[li][e] == none)
                walk(li, e);
    for (uint32_t li = 0; li < lines.size(); ++li)
        if (!done[li])
            walk(li, 0);
    const Plane plane(network->nodes.empty() ? 0.0 : network->nodes.front().at.lat);
    auto flat = [&](GeoPoint p) {
        return Flat{plane.x(p), plane.y(p)};
    };
    auto pointOf = [&](const Line& l, size_t k) {
        const Chain& ch = at.chains[l.chain];
        return at.roads.where[at.roads.ways[ch.way].nodes[ch.begin + k]];
    };
    auto nodeOf = [&](const Line& l, int end) {
        const Chain& ch = at.chains[l.chain];
        return at.groups.finalNode[end == 0 ? ch.from : ch.to];
    };

    // The drawing at merged junctions. A merged group is one node of the
    // network, drawn at one point for all its members, so a chain that
    // leaves it is drawn from that point, not from its own first point: the
    // ways near that point are the group's own stretches (left out of the
    // network) and the first metres of the chains at it.
    // All this only where the file could hold a node for every point of
    // every chain (a network that could be drawn exactly). Where it cannot
    // (a country), the budget of nodes ends long before the drawing is that
    // close: merged groups are drawn at their members' centre and a piece
    // is measured by its way points' distance alone, which is cheap.
    // (Decided by the file's limit, not by --max-nodes, so that the room
    // wanted, and with it the routes, are the same whatever the budget.)
    size_t points = network->nodes.size();
    for (const Line& l : lines)
        points += l.cum.size() - 2;
    const bool exactDrawing = points <= 65535;
    constexpr double nearGroupMetres = 60.0;  // half the largest span of a group, a little more
    std::unordered_map<uint32_t, std::vector<FlatSegment>> groupWays;     // by network node
    std::map<uint32_t, std::vector<std::pair<uint32_t, int>>> groupEnds;  // lines' ends at it
    for (uint32_t v = 0; v < at.groups.members.size() && exactDrawing; ++v)
        if (at.groups.members[v].size() > 1)
            groupWays[v];
    for (uint32_t c = 0; c < at.chains.size(); ++c) {
        const Chain& ch = at.chains[c];
        if (lineOf[c] != none || at.groups.finalNode[ch.from] != at.groups.finalNode[ch.to])
            continue;
        auto it = groupWays.find(at.groups.finalNode[ch.from]);
        if (it == groupWays.end())
            continue;
        const auto& nodes = at.roads.ways[ch.way].nodes;
        for (uint32_t i = ch.begin; i < ch.end; ++i)
            it->second.push_back({flat(at.roads.where[nodes[i]]), flat(at.roads.where[nodes[i + 1]])});
    }
    for (uint32_t li = 0; li < lines.size(); ++li) {
        const Line& l = lines[li];
        const size_t n = l.cum.size();
        for (int e = 0; e < 2; ++e) {
            auto it = groupWays.find(nodeOf(l, e));
            if (it == groupWays.end())
                continue;
            groupEnds[it->first].push_back({li, e});
            for (size_t k = 0; k + 1 < n; ++k) {
                const size_t m = e == 0 ? k : n - 2 - k;  // segment m..m+1, from this end
                it->second.push_back({flat(pointOf(l, m)), flat(pointOf(l, m + 1))});
                if ((e == 0 ? l.cum[m + 1] : l.cum[n - 1] - l.cum[m]) > nearGroupMetres)
                    break;
            }
        }
    }
    // The drawn end of a line, and whether it lies off the line's own end.
    auto drawnEnd = [&](const Line& l, int end) {
        return network->nodes[nodeOf(l, end)].at;
    };
    // (`at`: where that end is drawn.)
    auto offAt = [&](const Line& l, int end, GeoPoint at) {
        return groupWays.count(nodeOf(l, end)) > 0 &&
               greatCircleMetres(at, pointOf(l, end == 0 ? 0 : l.cum.size() - 1)) > 0.01;
    };
    auto offEnd = [&](const Line& l, int end) {
        return offAt(l, end, drawnEnd(l, end));
    };
    // The error of a drawn piece of a line between its points i and j: how
    // far it strays from the ways, as `drawnError` measures it, against the
    // line's own way between them and, where an end of the line is drawn
    // off its own point (`a` for the first, `b` for the last), the ways of
    // the group there. Between a line's own points the largest distance of
    // a way point from the piece is an upper bound too (the way runs from one
    // end of the piece to the other, so each point of the piece has a point
    // of the way at most that far, square across), and a cheap one: it is
    // taken where it is within the aim, and measured where it is not.
    // (`segments` is room for the line's own segments.)
    auto pieceErrorFrom = [&](const Line& l, uint32_t i, uint32_t j, GeoPoint a, GeoPoint b, double spacing,
                              std::vector<FlatSegment>* segments, bool outsideAreas = false) {
        const uint32_t last = static_cast<uint32_t>(l.cum.size() - 1);
        const bool offA = i == 0 && offAt(l, 0, a), offB = j == last && offAt(l, 1, b);
        if (!offA)
            a = pointOf(l, i);
        if (!offB)
            b = pointOf(l, j);
        double bound = std::numeric_limits<double>::infinity();
        if (!offA && !offB) {
            bound = 0;
            for (uint32_t k = i + 1; k < j; ++k)
                bound = std::max(bound, toSegment(plane, pointOf(l, k), a, b, nullptr));
            if (bound <= drawnAimMetres || !exactDrawing)
                return bound;
        }
        segments->clear();
        for (uint32_t k = i; k < j; ++k)
            segments->push_back({flat(pointOf(l, k)), flat(pointOf(l, k + 1))});
        static const std::vector<FlatSegment> noWays;
        const std::vector<FlatSegment>& nearA = offA ? groupWays.at(nodeOf(l, 0)) : noWays;
        const std::vector<FlatSegment>& nearB = offB ? groupWays.at(nodeOf(l, 1)) : noWays;
        return std::min(bound,
                        drawnError(flat(a), flat(b), {*segments, nearA, nearB}, spacing,
                                   offA && outsideAreas ? network->nodes[nodeOf(l, 0)].extentMetres : 0.0,
                                   offB && outsideAreas ? network->nodes[nodeOf(l, 1)].extentMetres : 0.0));
    };
    // The same with the ends drawn where the network's nodes are now (on
    // any thread).
    auto pieceError = [&](const Line& l, uint32_t i, uint32_t j, double spacing = drawnSampleMetres,
                          bool outsideAreas = false) {
        thread_local std::vector<FlatSegment> scratch;
        const uint32_t last = static_cast<uint32_t>(l.cum.size() - 1);
        return pieceErrorFrom(l, i, j, i == 0 ? drawnEnd(l, 0) : pointOf(l, i),
                              j == last ? drawnEnd(l, 1) : pointOf(l, j), spacing, &scratch, outsideAreas);
    };
    // Where a piece from i to j is split, and the larger error of the two
    // pieces that leaves: at the way point farthest from it, or, where an
    // end is drawn off the line's own, at the point next to that end where
    // that leaves less. (Splitting a chord that crosses a hairpin close to
    // the road at its tip can draw it farther off, and a loop may need two
    // points before it comes closer: see `shapeHelps`.)
    auto splitOf = [&](const Line& l, uint32_t i, uint32_t j, double error) {
        const uint32_t last = static_cast<uint32_t>(l.cum.size() - 1);
        const GeoPoint a = i == 0 ? drawnEnd(l, 0) : pointOf(l, i),
                       b = j == last ? drawnEnd(l, 1) : pointOf(l, j);
        double far = -1;
        uint32_t pick = i + 1;
        for (uint32_t k = i + 1; k < j; ++k)
            if (const double d = toSegment(plane, pointOf(l, k), a, b, nullptr); d > far)
                far = d, pick = k;
        const bool offA = i == 0 && offEnd(l, 0), offB = j == last && offEnd(l, 1);
        if (!offA && !offB && error > drawnAimMetres)
            return std::pair{pick, error};  // split whatever it leaves (see `shapeHelps`)
        auto worse = [&](uint32_t k) {
            return std::max(pieceError(l, i, k), pieceError(l, k, j));
        };
        double least = worse(pick);
        if (offA || offB)
            for (uint32_t k : {i + 1, j - 1})
                if (offA == (k == i + 1) || offB == (k == j - 1))
                    if (const double w = worse(k); w < least)
                        least = w, pick = k;
        return std::pair{pick, least};
    };
    // Whether a shape node splitting a piece of error `error` is taken: a
    // piece farther off than the aim is always split (each split at the
    // farthest point lowers the bound that the way points' distance gives,
    // down to nothing, so the split ends within the aim where the way's own
    // points can bring it there); a piece within the aim only where the split
    // draws it closer.
    auto shapeHelps = [](double error, double after) {
        return error > drawnAimMetres || after < error;
    };
    // The points a merged group may be drawn at, after those in
    // `candidates`: its members and the first points of its own ways.
    auto groupPoints = [&](uint32_t v, std::vector<GeoPoint> candidates) {
        for (uint32_t m : at.groups.members[v])
            candidates.push_back(at.roads.where[m]);
        for (const FlatSegment& w : groupWays.at(v))
            candidates.push_back(GeoPoint{w.a.y / metresPerDegree, w.a.x / (plane.cosLat * metresPerDegree)});
        return candidates;
    };
    // Of `candidates`, the point from which `worstFrom(point, spacing,
    // enough)` (the largest error of the group's links drawn from there, or
    // anything no less than `enough` once that is certain) is least: every
    // point (but those within a few metres of one tried) with samples 8 m
    // apart, then the best few again closely. `kept` stays unless a point
    // does better than `keptError` by more than `margin`.
    auto bestPoint = [](const std::vector<GeoPoint>& candidates, auto&& worstFrom, GeoPoint kept,
                        double keptError, double margin) {
        std::vector<std::pair<double, size_t>> tried;
        double least = std::numeric_limits<double>::infinity();
        for (size_t ci = 0; ci < candidates.size(); ++ci) {
            const GeoPoint c = candidates[ci];
            if (std::any_of(candidates.begin(), candidates.begin() + static_cast<long>(ci),
                            [&](GeoPoint d) { return greatCircleMetres(c, d) < 6.0; }))
                continue;  // about as good as one tried
            const double worst = worstFrom(c, 8.0, least + 8.0);
            least = std::min(least, worst);
            tried.push_back({worst, ci});
        }
        std::sort(tried.begin(), tried.end());
        least = keptError;
        for (size_t t = 0; t < tried.size() && t < 3; ++t)
            if (const double worst = worstFrom(candidates[tried[t].second], drawnSampleMetres, least);
                worst < least - margin)
                least = worst, kept = candidates[tried[t].second];
        return kept;
    };
    // A merged group (not a place, which is drawn where it is) is drawn at
    // the point of its own ways, or its members' centre, from which its
    // links stray least: a link that cannot bend (1 hm, or no point between)
    // to the other end as drawn now, any other to the way point next to the
    // group, where a shape node can go. (The groups are placed on several
    // threads, each against the others as they were: first their centres,
    // then, a second time, where the first placed them.)
    {
        std::vector<std::pair<uint32_t, const std::vector<std::pair<uint32_t, int>>*>> groups;
        for (const auto& [v, ends] : groupEnds)
            if (!network->nodes[v].place)
                groups.push_back({v, &ends});
        std::vector<GeoPoint> chosen(groups.size());
        const size_t parts = partsFor(groups.size(), 64);
        for (int round = 0; round < 2; ++round) {
            inParts(parts, [&](size_t part) {
                std::vector<FlatSegment> segments;
                for (size_t gi = partBegin(groups.size(), part, parts);
                     gi < partBegin(groups.size(), part + 1, parts); ++gi) {
                    const uint32_t v = groups[gi].first;
                    const std::vector<GeoPoint> candidates = groupPoints(v, {network->nodes[v].at});
                    // The largest error of the links at the group drawn from
                    // `c`, or anything no less than `enough` once that is certain.
                    auto worstFrom = [&](GeoPoint c, double spacing, double enough) {
                        double worst = 0;
                        for (const auto& [li, e] : *groups[gi].second) {
                            const Line& l = lines[li];
                            const uint32_t last = static_cast<uint32_t>(l.cum.size() - 1);
                            const GeoPoint other = drawnEnd(l, 1 - e);
                            double error;
                            if (std::labs(l.last - l.first) <= 1 || last < 2)
                                error = e == 0 ? pieceErrorFrom(l, 0, last, c, other, spacing, &segments)
                                               : pieceErrorFrom(l, 0, last, other, c, spacing, &segments);
                            else
                                error = e == 0 ? pieceErrorFrom(l, 0, 1, c, c, spacing, &segments)
                                               : pieceErrorFrom(l, last - 1, last, c, c, spacing, &segments);
                            worst = std::max(worst, error);
                            if (worst >= enough)
                                break;
                        }
                        return worst;
                    };
                    chosen[gi] = bestPoint(candidates, worstFrom, candidates.front(),
                                           std::numeric_limits<double>::infinity(), 0.0);
                }
            });
            for (size_t gi = 0; gi < groups.size(); ++gi)
                network->nodes[groups[gi].first].at = chosen[gi];
        }
    }
    // The shape nodes a chain needs for its drawn line to lie within
    // `drawnAimMetres` of the way: the points the split takes before every
    // piece is that close (as the shape queue takes them).
    auto shapesNeeded = [&](const Line& l) {
        long count = 0;
        std::vector<std::pair<uint32_t, uint32_t>> pieces = {{0, static_cast<uint32_t>(l.cum.size() - 1)}};
        while (!pieces.empty()) {
            const auto [i, j] = pieces.back();
            pieces.pop_back();
            if (j - i < 2)
                continue;
            const double error = pieceError(l, i, j);
            if (error <= drawnAimMetres)
                continue;
            const uint32_t pick = splitOf(l, i, j, error).first;
            ++count;
            pieces.push_back({i, pick});
            pieces.push_back({pick, j});
        }
        return count;
    };
    // The shape nodes a line wants: the split's count, or, for a line of a
    // few points, fewer where shape nodes placed best (see `bestShape`)
    // bring it within the aim with fewer (room asked for and not needed is
    // room another line lacks; a line of more points costs too much to
    // place for every line, and keeps the split's count). Both counts are
    // kept per line until a group at its end moves.
    constexpr size_t fewPoints = 20;
    std::vector<long> splitCount(lines.size(), -1), fewestCount(lines.size(), -1);
    auto neededOf = [&](uint32_t li) {
        if (splitCount[li] < 0)
            splitCount[li] = shapesNeeded(lines[li]);
        return splitCount[li];
    };
    auto fewestShapes = [&](uint32_t li) {
        if (fewestCount[li] >= 0)
            return fewestCount[li];
        const Line& l = lines[li];
        long fewest = neededOf(li);
        if (fewest >= 2 && l.cum.size() <= fewPoints) {
            std::vector<double> errors;
            bestShape(
                l.cum.size(), static_cast<size_t>(fewest),
                [&](uint32_t i, uint32_t j) { return pieceError(l, i, j); }, &errors);
            // (Where not even the split comes within the aim, a piece at an
            // end drawn off the line's own stays farther off whatever the
            // shape nodes: the split's count stands.)
            if (errors.back() <= drawnAimMetres) {
                fewest = 0;
                while (errors[static_cast<size_t>(fewest)] > drawnAimMetres)
                    ++fewest;
            }
        }
        return fewestCount[li] = fewest;
    };
    // The hectometres fitted to the routes between places (see hmfit.h),
    // from the lines' hectometres as they are. Room for shape nodes is
    // wanted only where the drawing can be exact (`exactDrawing`); elsewhere
    // no link's length is bent for it.
    std::vector<FitPair> truths;  // taken from `truthsFound` when the first fit needs them
    std::vector<uint32_t> placeNodes;
    for (uint32_t i = 0; i < network->nodes.size(); ++i)
        if (network->nodes[i].place)
            placeNodes.push_back(i);
    auto fitRoom = [&] {
        std::vector<FitLink> fit;
        fit.reserve(lines.size());
        for (const Line& l : lines) {
            const Chain& ch = at.chains[l.chain];
            const KeptWay& w = at.roads.ways[ch.way];
            FitLink f;
            f.a = at.groups.finalNode[ch.from];
            f.b = at.groups.finalNode[ch.to];
            f.forward = w.forward;
            f.backward = w.backward;
            f.metres = ch.metres + at.groups.radius[ch.from] + at.groups.radius[ch.to];
            f.hm = std::labs(l.last - l.first);
            // A link longer than the file holds keeps its pieces' hectometres.
            f.minHm = ch.metres > pieceMetres ? f.hm : 1;
            f.wantHm = exactDrawing ? 1 + fewestShapes(static_cast<uint32_t>(fit.size())) : 1;
            fit.push_back(f);
        }
        FitReport fitted;
        if (truthsFound.valid())
            truths = truthsFound.get();
        fitHectometres(network->nodes.size(), placeNodes, fitOptions, truths, &fit, &fitted);
        for (size_t i = 0; i < lines.size(); ++i) {
            Line& l = lines[i];
            const long delta = fit[i].hm - std::labs(l.last - l.first);
            l.last += l.last >= l.first ? delta : -delta;
        }
        return fitted;
    };
    FitReport fitted = fitRoom();
    if (fitted.pairs > 0)
        say("hectometres fitted to the routes of " + std::to_string(fitted.pairs) +
            " place pairs: " + std::to_string(fitted.changed) +
            " links changed; pairs off by more than 150 m or 2 %: " + std::to_string(fitted.offBefore) +
            " before, " + std::to_string(fitted.offAfter) + " after (largest " +
            std::to_string(std::lround(fitted.worstBefore)) + " m before, " +
            std::to_string(std::lround(fitted.worstAfter)) + " m after; " + std::to_string(fitted.tries) +
            " moves tried, " + std::to_string(fitted.searches) + " searches in " +
            std::to_string(fitted.rounds) + " rounds)");
    // The least largest error of line l drawn with the shape nodes its
    // hectometres hold, placed best (a line of more than a few points: that
    // of its piece from the end at `v` to the way point next to it, where
    // the split puts a shape node first).
    auto bestError = [&](const Line& l, uint32_t v, double spacing = drawnSampleMetres) {
        const uint32_t last = static_cast<uint32_t>(l.cum.size() - 1);
        const long most = std::min<long>(std::labs(l.last - l.first) - 1, static_cast<long>(last) - 1);
        if (most <= 0)
            return pieceError(l, 0, last, spacing);
        if (l.cum.size() > fewPoints)
            return nodeOf(l, 0) == v ? pieceError(l, 0, 1, spacing) : pieceError(l, last - 1, last, spacing);
        std::vector<double> errors;
        bestShape(
            l.cum.size(), static_cast<size_t>(most),
            [&](uint32_t i, uint32_t j) { return pieceError(l, i, j, spacing); }, &errors);
        return errors.back();
    };
    // Lines of up to this many points are placed best (`bestShape` compares
    // every two points of a line).
    constexpr size_t bestPlacedPoints = 300;
    // Whether line li has no more room than the split wants (the fit left it
    // short, or fewer shape nodes placed best will do), among those placed
    // best.
    auto shortOfRoom = [&](uint32_t li) {
        const Line& l = lines[li];
        return l.cum.size() <= bestPlacedPoints && std::labs(l.last - l.first) <= neededOf(li);
    };
    // Whether merged group v, at an end of line l, is drawn where l cannot
    // come within the aim with its room.
    auto drawnTooFar = [&](const Line& l, uint32_t v) {
        return groupEnds.count(v) > 0 && !network->nodes[v].place && bestError(l, v) > drawnAimMetres;
    };
    // A merged group at the end of a line that the room the fit left it
    // cannot draw within the aim is placed again, now that every line's room
    // is known: at the point (of those tried before) from which the worst
    // of its lines, each drawn as best its hectometres allow, strays least,
    // where that is less than from where it is drawn. (The group is placed
    // before the fit, for its lines as the rounding left them: a line that
    // the fit then leaves short of room, its shape nodes far from the group,
    // may be drawn closer from another point.) A group moved may leave a
    // line at it farther off than the aim: the group at that line's other
    // end is placed again too (each group at most twice). Returns whether a
    // group moved.
    auto placeAgain = [&] {
        std::vector<uint32_t> replace;
        for (uint32_t li = 0; li < lines.size(); ++li)
            if (shortOfRoom(li))
                for (int e = 0; e < 2; ++e)
                    if (const uint32_t v = nodeOf(lines[li], e); drawnTooFar(lines[li], v))
                        replace.push_back(v);
        std::sort(replace.begin(), replace.end());
        replace.erase(std::unique(replace.begin(), replace.end()), replace.end());
        std::reverse(replace.begin(), replace.end());
        std::unordered_map<uint32_t, int> placedTimes;
        bool moved = false;
        while (!replace.empty()) {
            const uint32_t v = replace.back();
            replace.pop_back();
            if (++placedTimes[v] > 2)
                continue;
            const auto& ends = groupEnds.at(v);
            auto worst = [&](double spacing, double enough) {
                double w = 0;
                for (const auto& [li, e] : ends)
                    if ((w = std::max(w, bestError(lines[li], v, spacing))) >= enough)
                        break;
                return w;
            };
            const GeoPoint now = network->nodes[v].at;
            const double before = worst(drawnSampleMetres, std::numeric_limits<double>::infinity());
            // (The lines' errors are measured from where the group is drawn.)
            const GeoPoint chosen = bestPoint(
                groupPoints(v, {}),
                [&](GeoPoint c, double spacing, double enough) {
                    network->nodes[v].at = c;
                    return worst(spacing, enough);
                },
                now, before, 0.1);
            network->nodes[v].at = chosen;
            if (greatCircleMetres(now, chosen) == 0)
                continue;
            moved = true;
            for (const auto& [li, e] : ends)
                splitCount[li] = fewestCount[li] = -1;
            for (const auto& [li, e] : ends)
                if (const Line& l = lines[li]; l.cum.size() <= bestPlacedPoints)
                    if (const uint32_t other = nodeOf(l, 1 - e); other != v && drawnTooFar(l, other))
                        replace.push_back(other);
        }
        return moved;
    };
    // Where groups moved, the lines at them may want other room: the fit is
    // made again from the hectometres the first left (every pair within its
    // allowance as before), and the groups placed again for the lines it
    // leaves short. (Only where the drawing can be exact.)
    if (exactDrawing && placeAgain()) {
        std::vector<long> lastBefore(lines.size());
        for (size_t li = 0; li < lines.size(); ++li)
            lastBefore[li] = lines[li].last;
        const FitReport again = fitRoom();
        if (again.offAfter > fitted.offAfter) {
            // (Not seen; kept from leaving a pair beyond its allowance that
            // the first fit had within it.)
            for (size_t li = 0; li < lines.size(); ++li)
                lines[li].last = lastBefore[li];
            say("hectometres fitted again where merged junctions were placed anew: that left " +
                std::to_string(again.offAfter) +
                " place pairs off by more than 150 m or 2 %, the first fit " +
                std::to_string(fitted.offAfter) + "; the first fit's hectometres are kept");
        } else {
            fitted.wanting = again.wanting;
            say("hectometres fitted again where merged junctions were placed anew: " +
                std::to_string(again.changed) +
                " links changed; pairs off by more than 150 m or 2 %: " + std::to_string(again.offAfter) +
                " (largest " + std::to_string(std::lround(again.worstAfter)) + " m)");
            if (again.changed > 0)
                placeAgain();
        }
    }
    if (fitted.wanting > 0)
        say(std::to_string(fitted.wanting) +
            " links lack the hectometres for the shape nodes that would draw them within " +
            std::to_string(std::lround(drawnMetres)) +
            " m of the road: with them, routes between places would be off by more than allowed");
    // Lines short of room with room for a shape node at all: placed best.
    std::vector<uint32_t> lacking;
    for (uint32_t li = 0; li < lines.size() && exactDrawing; ++li)
        if (std::labs(lines[li].last - lines[li].first) >= 2 && shortOfRoom(li))
            lacking.push_back(li);
    // The area a merged group stands for: out to its farthest member from
    // where it is drawn (its links' first metres there are the junction's
    // own, not a road's).
    for (uint32_t v = 0; v < at.groups.members.size(); ++v)
        if (at.groups.members[v].size() > 1)
            for (uint32_t m : at.groups.members[v])
                network->nodes[v].extentMetres =
                    std::max(network->nodes[v].extentMetres,
                             greatCircleMetres(network->nodes[v].at, at.roads.where[m]));
    for (Line& l : lines) {
        const Chain& ch = at.chains[l.chain];
        // Pieces no longer than the file holds.
        double start = 0;
        for (size_t k = 1; k + 1 < l.cum.size(); ++k) {
            const long v = hmOf(l.pos[k]);
            if (l.cum[k + 1] - start > pieceMetres && v > std::min(l.first, l.last) &&
                v < std::max(l.first, l.last)) {
                l.keep[k] = true;
                start = l.cum[k];
            }
        }
        if (ch.metres < shortMetres) {
            ++shortLinks;
            shortAdded += 100.0 * static_cast<double>(std::labs(l.last - l.first)) -
                          (ch.metres + at.groups.radius[ch.from] + at.groups.radius[ch.to]);
        }
    }
    if (shortLinks > 0)
        say(std::to_string(shortLinks) +
            " links shorter than 100 m stay (between nodes that cannot be merged without adding a move or "
            "losing the length driven inside, or at places); they count " +
            std::to_string(std::lround(shortAdded)) + " m more than their length");
    if (loops > 0)
        say(std::to_string(loops) + " stretches inside merged junctions or back to their own start left out");

    // Shape nodes: one queue over all chains, the drawn piece farthest from
    // the ways first (see `pieceError`, `splitOf` and `shapeHelps`).
    // A chain is entered and left only at its ends, so how its hectometres
    // are shared among its links changes no route: a chain of T hm can take
    // up to T - 1 shape nodes wherever they are (each link at least 1 hm).
    // A chain left with fewer shape nodes than the split wants may still
    // come within `drawnAimMetres` of the way with the ones it has, placed
    // best: those are taken first, where the budget holds them.
    {
        std::vector<std::pair<uint32_t, std::vector<uint32_t>>> placed;
        long count = 0;
        for (uint32_t li : lacking) {
            const Line& l = lines[li];
            // A piece at an end drawn off the line's own counts first by
            // how far it strays outside the merged junction's area there:
            // shape nodes that bring every piece within the aim outside
            // those areas are taken before any that do not, and among them
            // those that stray least in all.
            const uint32_t last = static_cast<uint32_t>(l.cum.size() - 1);
            std::vector<uint32_t> points =
                bestShape(l.cum.size(), static_cast<size_t>(std::labs(l.last - l.first) - 1),
                          [&](uint32_t i, uint32_t j) {
                              const double all = pieceError(l, i, j);
                              if (all <= drawnAimMetres || (i != 0 && j != last))
                                  return all;
                              const double outside = pieceError(l, i, j, drawnSampleMetres, true);
                              return outside > drawnAimMetres ? 1000.0 + outside : all;
                          });
            count += static_cast<long>(points.size());
            placed.push_back({li, std::move(points)});
        }
        if (count <= options.maxNodes - static_cast<long>(network->nodes.size()))
            for (const auto& [li, points] : placed)
                for (uint32_t k : points)
                    lines[li].keep[k] = true;
    }
    size_t forced = 0;
    for (Line& l : lines)
        for (size_t k = 1; k + 1 < l.keep.size(); ++k)
            if (l.keep[k])
                ++forced, ++l.interior;
    auto room = [](const Line& l) {
        return static_cast<long>(l.interior) + 2 <= std::labs(l.last - l.first);
    };
    long budget = options.maxNodes - static_cast<long>(network->nodes.size() + forced);
    auto best = [&](uint32_t li, uint32_t i, uint32_t j, Candidate* out) {
        const Line& l = lines[li];
        if (!room(l))
            return false;  // a link of 0 hm would count as 1: the route would change
        if (j - i < 2)
            return false;
        const double error = pieceError(l, i, j);
        if (error < shapeMinMetres)
            return false;
        const auto [pick, after] = splitOf(l, i, j, error);
        if (!shapeHelps(error, after))
            return false;
        *out = Candidate{error, li, i, j, pick};
        return true;
    };
    // The first candidates, of every chain, found on several threads (the
    // queue's order is the same whatever order they come in).
    std::priority_queue<Candidate> queue;
    {
        const size_t parts = partsFor(lines.size(), 256);
        std::vector<std::vector<Candidate>> found(parts);
        inParts(parts, [&](size_t part) {
            for (uint32_t li = static_cast<uint32_t>(partBegin(lines.size(), part, parts));
                 li < partBegin(lines.size(), part + 1, parts); ++li) {
                const Line& l = lines[li];
                uint32_t prev = 0;
                for (uint32_t k = 1; k < l.keep.size(); ++k)
                    if (l.keep[k]) {
                        Candidate c;
                        if (best(li, prev, k, &c))
                            found[part].push_back(c);
                        prev = k;
                    }
            }
        });
        for (const std::vector<Candidate>& candidates : found)
            for (const Candidate& c : candidates)
                queue.push(c);
    }
    size_t shapesWanted = queue.size();
    while (!queue.empty() && budget > 0) {
        const Candidate c = queue.top();
        queue.pop();
        if (!room(lines[c.chain]))
            continue;  // the chain's hectometres are taken by its other shape nodes
        lines[c.chain].keep[c.k] = true;
        ++lines[c.chain].interior;
        --budget;
        Candidate d;
        if (best(c.chain, c.i, c.k, &d))
            queue.push(d), ++shapesWanted;
        if (best(c.chain, c.k, c.j, &d))
            queue.push(d), ++shapesWanted;
    }
    // The values of the kept points: their rounded positions, kept apart
    // by at least 1 hm each way.
    for (Line& l : lines) {
        const long total = std::labs(l.last - l.first), step = l.last >= l.first ? 1 : -1;
        l.value.assign(l.keep.size(), 0);
        l.value.front() = l.first;
        l.value.back() = l.last;
        long done = 0, index = 0;
        for (size_t k = 1; k + 1 < l.keep.size(); ++k) {
            if (!l.keep[k])
                continue;
            ++index;
            const long want = std::labs(hmOf(l.pos[k]) - l.first);
            done = std::clamp(want, done + 1, total - (static_cast<long>(l.interior) - index + 1));
            l.value[k] = l.first + step * done;
        }
    }
    while (!queue.empty() && !room(lines[queue.top().chain]))
        queue.pop();
    if (!queue.empty())
        say("shape nodes: the budget of " + std::to_string(options.maxNodes) + " nodes ends with " +
            std::to_string(queue.size()) + " bends still drawn straight (largest " +
            std::to_string(std::lround(queue.top().error)) + " m off the road)");

    // The links.
    {
        size_t shapes = 0;
        for (const Line& l : lines)
            shapes += l.interior;
        network->nodes.reserve(network->nodes.size() + shapes);
        network->roads.reserve(lines.size() + shapes);
    }
    for (const Line& l : lines) {
        const Chain& ch = at.chains[l.chain];
        const KeptWay& w = at.roads.ways[ch.way];
        uint32_t from = at.groups.finalNode[ch.from];
        size_t prev = 0;
        for (size_t k = 1; k < l.keep.size(); ++k) {
            if (!l.keep[k])
                continue;
            uint32_t to = at.groups.finalNode[ch.to];
            if (k + 1 < l.keep.size()) {
                GeoNode g;
                g.at = pointOf(l, k);
                g.sourceId = at.roads.ids[w.nodes[ch.begin + k]];
                to = static_cast<uint32_t>(network->nodes.size());
                network->nodes.push_back(std::move(g));
                ++report->shapes;
            }
            // The length it stands for: the merged groups' radii at the
            // chain's ends included.
            const double metres = l.cum[k] - l.cum[prev] + (prev == 0 ? at.groups.radius[ch.from] : 0.0) +
                                  (k + 1 == l.keep.size() ? at.groups.radius[ch.to] : 0.0);
            GeoRoad r{from, to, w.roadClass, metres, *w.name, w.forward, w.backward};
            r.hm = std::max(1L, std::labs(l.value[k] - l.value[prev]));
            network->roads.push_back(std::move(r));
            from = to;
            prev = k;
        }
    }
    report->links = network->roads.size();
    // The drawn shape's error: the largest is that of the drawn pieces (see
    // `pieceError`), the mean that of the way points from the piece beside
    // them.
    double errorSum = 0;
    size_t errorCount = 0;
    for (const Line& l : lines) {
        size_t prev = 0;
        for (size_t k = 1; k < l.keep.size(); ++k) {
            if (!l.keep[k])
                continue;
            for (size_t m = prev + 1; m < k; ++m) {
                errorSum += toSegment(plane, pointOf(l, m), pointOf(l, prev), pointOf(l, k), nullptr);
                ++errorCount;
            }
            errorCount += 1;  // the kept point itself lies on the drawing
            prev = k;
        }
    }
    {
        // (The largest on several threads: it is the same in any order.)
        const size_t parts = partsFor(lines.size(), 256);
        std::vector<double> largest(parts, 0.0);
        inParts(parts, [&](size_t part) {
            for (size_t li = partBegin(lines.size(), part, parts);
                 li < partBegin(lines.size(), part + 1, parts); ++li) {
                const Line& l = lines[li];
                uint32_t prev = 0;
                for (uint32_t k = 1; k < l.keep.size(); ++k) {
                    if (!l.keep[k])
                        continue;
                    largest[part] = std::max(largest[part], pieceError(l, prev, k));
                    prev = k;
                }
            }
        });
        for (double d : largest)
            report->shapeErrorMax = std::max(report->shapeErrorMax, d);
    }
    report->shapeErrorMean = errorCount ? errorSum / static_cast<double>(errorCount) : 0.0;
    return 0;
}

}  // namespace zwr::build
