// OSM network stage: strokes. Each chain between two network nodes becomes
// a line; lines that continue one another (the next chain of the same way,
// else the straightest chain on at the same node, the same road name first)
// form a stroke, along which the hectometres are carried. A kept point's
// value is its distance from the stroke's start, rounded, and a link gets
// the difference of its ends' values: a route that follows a road across
// several junctions is then off by less than 50 m in total. At a merged
// junction the stroke's position grows by the radii of the members it
// leaves and enters there, as every route through the junction pays. No
// link may get 0 hm (the planner counts it as 1): a value is at least one
// more than the one before, and the links after make the excess good.
#include <array>
#include <cmath>
#include <span>
#include <tuple>

#include "zwr-build/osmnet.h"
#include "zwr-build/parts.h"

namespace zwr::build::osmnet {

namespace {

// Partners of each line end (end 0 = first point, 1 = last point), as the
// code of the other line's end (line * 2 + end), or none.
using Partners = std::vector<std::array<uint32_t, 2>>;

void pairEnds(Partners& partner, uint32_t a, int ea, uint32_t b, int eb) {
    partner[a][ea] = b * 2 + static_cast<uint32_t>(eb);
    partner[b][eb] = a * 2 + static_cast<uint32_t>(ea);
}

// The lines of the chains between different nodes, their points measured
// on several threads.
void makeLines(const Attempt& at, Strokes* s) {
    s->lines.reserve(at.chains.size());
    s->lineOf.assign(at.chains.size(), none);
    for (uint32_t c = 0; c < at.chains.size(); ++c) {
        const Chain& ch = at.chains[c];
        if (at.groups.finalNode[ch.from] == at.groups.finalNode[ch.to] && ch.metres < pieceMetres) {
            ++s->loops;  // inside a merged group, or a way back to its start
            continue;
        }
        s->lineOf[c] = static_cast<uint32_t>(s->lines.size());
        s->metresKept += ch.metres;
        s->lines.push_back(Line{c, {}, {}, {}, 0, 0, 0, {}});
    }
    std::vector<Line>& lines = s->lines;
    const size_t parts = partsFor(lines.size(), 1024);
    inParts(parts, [&](size_t part) {
        for (size_t li = partBegin(lines.size(), part, parts); li < partBegin(lines.size(), part + 1, parts);
             ++li) {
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

// The next chain of the same run of a way.
void pairRuns(const Attempt& at, const Strokes& s, Partners& partner) {
    for (uint32_t li = 0; li < s.lines.size(); ++li) {
        const Chain& ch = at.chains[s.lines[li].chain];
        for (uint32_t c = s.lines[li].chain + 1; c < at.chains.size() && at.chains[c].run == ch.run; ++c) {
            if (s.lineOf[c] == none)
                continue;
            if (at.groups.finalNode[at.chains[c].from] == at.groups.finalNode[ch.to])
                pairEnds(partner, li, 1, s.lineOf[c], 0);
            break;
        }
    }
}

// Direction leaving the node along a line end, from its end point to the
// point about 20 m in.
void heading(const Attempt& at, const Line& l, int end, double* dx, double* dy) {
    const size_t n = l.cum.size();
    size_t k = end == 0 ? 1 : n - 2;
    if (end == 0)
        while (k + 1 < n && l.cum[k] < 20)
            ++k;
    else
        while (k > 0 && l.cum[n - 1] - l.cum[k] < 20)
            --k;
    const Chain& ch = at.chains[l.chain];
    const std::span<const uint32_t> nodes = at.roads.ways[ch.way].nodes;
    const GeoPoint from = at.roads.where[nodes[ch.begin + (end == 0 ? 0 : n - 1)]],
                   to = at.roads.where[nodes[ch.begin + k]];
    const Plane pl(from.lat);
    *dx = pl.x(to) - pl.x(from);
    *dy = pl.y(to) - pl.y(from);
    const double len = std::hypot(*dx, *dy);
    if (len > 0)
        *dx /= len, *dy /= len;
}

// The free line ends `ends` at one node paired, the straightest first (at
// most 45 degrees off straight on), the same road name before all.
void pairStraightest(const Attempt& at, const std::vector<Line>& lines,
                     std::span<const std::pair<uint32_t, int>> ends, Partners& partner) {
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
            heading(at, lines[li], ei, &ax, &ay);
            heading(at, lines[lj], ej, &bx, &by);
            // Straight on: the two headings point opposite ways.
            const double bend = std::acos(std::clamp(-(ax * bx + ay * by), -1.0, 1.0)) * 180.0 / M_PI;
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
        pairEnds(partner, li, ei, lj, ej);
    }
}

// The straightest continuation at each node for the ends still free.
void pairAtNodes(const Attempt& at, const std::vector<Line>& lines, Partners& partner) {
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
    // Each node on its own (a line end is at one node only: the nodes'
    // pairings touch different ends), on several threads.
    const size_t nodes = at.groups.members.size();
    const size_t parts = partsFor(nodes, 4096);
    inParts(parts, [&](size_t part) {
        for (size_t v = partBegin(nodes, part, parts); v < partBegin(nodes, part + 1, parts); ++v) {
            const std::span<const std::pair<uint32_t, int>> ends(endsAll.data() + endsFirst[v],
                                                                 endsFirst[v + 1] - endsFirst[v]);
            if (ends.size() >= 2)
                pairStraightest(at, lines, ends, partner);
        }
    });
}

// Walks the stroke from line li entered at end `entry`, giving every point
// its position and every chain end its value.
void walkStroke(const Attempt& at, const Partners& partner, uint32_t li, int entry, std::vector<Line>& lines,
                std::vector<bool>& done) {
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
        // The value is the rounded position, but at least 1 hm more than
        // the one before (the planner counts 0 as 1) and at most 1 hm more
        // than the link's own length: an excess carried in from short links
        // before is paid back at once where the stroke goes on, so that a
        // route along it stays within 50 m.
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
}

}  // namespace

Strokes makeStrokes(const Attempt& at) {
    Strokes s;
    makeLines(at, &s);
    std::vector<Line>& lines = s.lines;
    Partners partner(lines.size(), {none, none});
    pairRuns(at, s, partner);
    pairAtNodes(at, lines, partner);
    // Each stroke from a free end, then the closed ones.
    std::vector<bool> done(lines.size(), false);
    for (uint32_t li = 0; li < lines.size(); ++li)
        for (int e = 0; e < 2; ++e)
            if (!done[li] && partner[li][e] == none)
                walkStroke(at, partner, li, e, lines, done);
    for (uint32_t li = 0; li < lines.size(); ++li)
        if (!done[li])
            walkStroke(at, partner, li, 0, lines, done);
    return s;
}

}  // namespace zwr::build::osmnet
