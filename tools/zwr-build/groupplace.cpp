// OSM network stage: the drawn points of merged groups. A merged group (not
// a place, which is drawn where it is) is drawn at the point of its own
// ways, or its members' centre, from which its links stray least; after the
// fit, a group at the end of a line the fit left short of room is placed
// again where that line comes closer. Also the room (shape nodes) each line
// wants, which the fit and the placing share.
#include <cmath>
#include <limits>

#include "zwr-build/drawing.h"
#include "zwr-build/parts.h"

namespace zwr::build::osmnet {

namespace {

// A line of up to this many points wants fewer shape nodes where placed
// best than the split takes (see `Room::fewestShapes`).
constexpr size_t fewPoints = 20;

// Of `candidates`, the point from which `worstFrom(point, spacing, enough)`
// (the largest error of the group's links drawn from there, or anything no
// less than `enough` once that is certain) is least: every point (but those
// within a few metres of one tried) with samples 8 m apart, then the best
// few again closely. `kept` stays unless a point does better than
// `keptError` by more than `margin`.
template <typename WorstFrom>
GeoPoint bestPoint(const std::vector<GeoPoint>& candidates, const WorstFrom& worstFrom, GeoPoint kept,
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
}

// The largest error of the links at a group (`ends`) drawn from `c`, or
// anything no less than `enough` once that is certain: a link that cannot
// bend (1 hm, or no point between) to the other end as drawn now, any other
// to the way point next to the group, where a shape node can go.
double worstFrom(const Drawing& d, const std::vector<std::pair<uint32_t, int>>& ends, GeoPoint c,
                 double spacing, double enough, std::vector<FlatSegment>* segments) {
    double worst = 0;
    for (const auto& [li, e] : ends) {
        const Line& l = d.lines[li];
        const uint32_t last = static_cast<uint32_t>(l.cum.size() - 1);
        const GeoPoint other = d.drawnEnd(l, 1 - e);
        double error;
        if (std::labs(l.last - l.first) <= 1 || last < 2)
            error = e == 0 ? d.pieceErrorFrom(l, 0, last, c, other, spacing, segments)
                           : d.pieceErrorFrom(l, 0, last, other, c, spacing, segments);
        else
            error = e == 0 ? d.pieceErrorFrom(l, 0, 1, c, c, spacing, segments)
                           : d.pieceErrorFrom(l, last - 1, last, c, c, spacing, segments);
        worst = std::max(worst, error);
        if (worst >= enough)
            break;
    }
    return worst;
}

}  // namespace

// The groups are placed on several threads, each against the others as they
// were: first their centres, then, a second time, where the first placed
// them.
void placeGroups(Drawing& d) {
    std::vector<std::pair<uint32_t, const std::vector<std::pair<uint32_t, int>>*>> groups;
    for (const auto& [v, ends] : d.groupEnds)
        if (!d.nodes[v].place)
            groups.push_back({v, &ends});
    std::vector<GeoPoint> chosen(groups.size());
    const size_t parts = partsFor(groups.size(), 64);
    for (int round = 0; round < 2; ++round) {
        inParts(parts, [&](size_t part) {
            std::vector<FlatSegment> segments;
            for (size_t gi = partBegin(groups.size(), part, parts);
                 gi < partBegin(groups.size(), part + 1, parts); ++gi) {
                const uint32_t v = groups[gi].first;
                const std::vector<GeoPoint> candidates = d.groupPoints(v, {d.nodes[v].at});
                chosen[gi] = bestPoint(
                    candidates,
                    [&](GeoPoint c, double spacing, double enough) {
                        return worstFrom(d, *groups[gi].second, c, spacing, enough, &segments);
                    },
                    candidates.front(), std::numeric_limits<double>::infinity(), 0.0);
            }
        });
        for (size_t gi = 0; gi < groups.size(); ++gi)
            d.nodes[groups[gi].first].at = chosen[gi];
    }
}

// The shape nodes a chain needs for its drawn line to lie within
// `drawnAimMetres` of the way: the points the split takes before every
// piece is that close (as the shape queue takes them).
long Room::shapesNeeded(const Line& l) const {
    long count = 0;
    std::vector<std::pair<uint32_t, uint32_t>> pieces = {{0, static_cast<uint32_t>(l.cum.size() - 1)}};
    while (!pieces.empty()) {
        const auto [i, j] = pieces.back();
        pieces.pop_back();
        if (j - i < 2)
            continue;
        const double error = d_.pieceError(l, i, j);
        if (error <= drawnAimMetres)
            continue;
        const uint32_t pick = d_.splitOf(l, i, j, error).first;
        ++count;
        pieces.push_back({i, pick});
        pieces.push_back({pick, j});
    }
    return count;
}

long Room::neededOf(uint32_t li) {
    if (splitCount_[li] < 0)
        splitCount_[li] = shapesNeeded(d_.lines[li]);
    return splitCount_[li];
}

// The split's count, or, for a line of a few points, fewer where shape
// nodes placed best (see `bestShape`) bring it within the aim with fewer
// (room asked for and not needed is room another line lacks; a line of more
// points costs too much to place for every line, and keeps the split's
// count).
long Room::fewestShapes(uint32_t li) {
    if (fewestCount_[li] >= 0)
        return fewestCount_[li];
    const Line& l = d_.lines[li];
    long fewest = neededOf(li);
    if (fewest >= 2 && l.cum.size() <= fewPoints) {
        std::vector<double> errors;
        bestShape(
            l.cum.size(), static_cast<size_t>(fewest),
            [&](uint32_t i, uint32_t j) { return d_.pieceError(l, i, j); }, &errors);
        // (Where not even the split comes within the aim, a piece at an end
        // drawn off the line's own stays farther off whatever the shape
        // nodes: the split's count stands.)
        if (errors.back() <= drawnAimMetres) {
            fewest = 0;
            while (errors[static_cast<size_t>(fewest)] > drawnAimMetres)
                ++fewest;
        }
    }
    return fewestCount_[li] = fewest;
}

// (A line of more than a few points: that of its piece from the end at `v`
// to the way point next to it, where the split puts a shape node first.)
double Room::bestError(const Line& l, uint32_t v, double spacing) const {
    const uint32_t last = static_cast<uint32_t>(l.cum.size() - 1);
    const long most = std::min<long>(std::labs(l.last - l.first) - 1, static_cast<long>(last) - 1);
    if (most <= 0)
        return d_.pieceError(l, 0, last, spacing);
    if (l.cum.size() > fewPoints)
        return d_.nodeOf(l, 0) == v ? d_.pieceError(l, 0, 1, spacing)
                                    : d_.pieceError(l, last - 1, last, spacing);
    std::vector<double> errors;
    bestShape(
        l.cum.size(), static_cast<size_t>(most),
        [&](uint32_t i, uint32_t j) { return d_.pieceError(l, i, j, spacing); }, &errors);
    return errors.back();
}

// (The fit left it short, or fewer shape nodes placed best will do.)
bool Room::shortOfRoom(uint32_t li) {
    const Line& l = d_.lines[li];
    return l.cum.size() <= bestPlacedPoints && std::labs(l.last - l.first) <= neededOf(li);
}

bool Room::drawnTooFar(const Line& l, uint32_t v) const {
    return d_.groupEnds.count(v) > 0 && !d_.nodes[v].place && bestError(l, v) > drawnAimMetres;
}

// A merged group at the end of a line that the room the fit left it cannot
// draw within the aim is placed again, now that every line's room is known:
// at the point (of those tried before) from which the worst of its lines,
// each drawn as best its hectometres allow, strays least, where that is less
// than from where it is drawn. (The group is placed before the fit, for its
// lines as the rounding left them: a line that the fit then leaves short of
// room, its shape nodes far from the group, may be drawn closer from another
// point.) A group moved may leave a line at it farther off than the aim: the
// group at that line's other end is placed again too (each group at most
// twice).
bool placeAgain(Drawing& d, Room& room) {
    std::vector<uint32_t> replace;
    for (uint32_t li = 0; li < d.lines.size(); ++li)
        if (room.shortOfRoom(li))
            for (int e = 0; e < 2; ++e)
                if (const uint32_t v = d.nodeOf(d.lines[li], e); room.drawnTooFar(d.lines[li], v))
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
        const auto& ends = d.groupEnds.at(v);
        auto worst = [&](double spacing, double enough) {
            double w = 0;
            for (const auto& [li, e] : ends)
                if ((w = std::max(w, room.bestError(d.lines[li], v, spacing))) >= enough)
                    break;
            return w;
        };
        const GeoPoint now = d.nodes[v].at;
        const double before = worst(drawnSampleMetres, std::numeric_limits<double>::infinity());
        // (The lines' errors are measured from where the group is drawn.)
        const GeoPoint chosen = bestPoint(
            d.groupPoints(v, {}),
            [&](GeoPoint c, double spacing, double enough) {
                d.nodes[v].at = c;
                return worst(spacing, enough);
            },
            now, before, 0.1);
        d.nodes[v].at = chosen;
        if (greatCircleMetres(now, chosen) == 0)
            continue;
        moved = true;
        for (const auto& [li, e] : ends)
            room.forget(li);
        for (const auto& [li, e] : ends)
            if (const Line& l = d.lines[li]; l.cum.size() <= Room::bestPlacedPoints)
                if (const uint32_t other = d.nodeOf(l, 1 - e); other != v && room.drawnTooFar(l, other))
                    replace.push_back(other);
    }
    return moved;
}

}  // namespace zwr::build::osmnet
