// The measures of the network's drawing (see drawing.h): how far a drawn
// piece of a line strays from its way and the ways of the merged groups at
// its ends, and where a piece is best split.
#include "zwr-build/drawing.h"

#include <array>
#include <cmath>

namespace zwr::build::osmnet {

namespace {

double squaredToFlatSegment(Flat p, const FlatSegment& s) {
    const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y, len2 = dx * dx + dy * dy;
    const double u = len2 > 0 ? std::clamp(((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    const double ex = s.a.x + u * dx - p.x, ey = s.a.y + u * dy - p.y;
    return ex * ex + ey * ey;
}

// Half the largest span of a group, a little more: the first metres of the
// lines at a group that its drawing is measured against.
constexpr double nearGroupMetres = 60.0;

}  // namespace

// (The samples are taken coarse to fine, so that the largest distance is
// near its end soon and most samples stop at the first segment near
// enough.)
double drawnError(Flat a, Flat b, std::initializer_list<std::span<const FlatSegment>> parts, double spacing,
                  double skipA, double skipB) {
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

Drawing::Drawing(const Attempt& attempt, const Strokes& strokes, std::vector<GeoNode>* networkNodes)
    : at(attempt),
      lines(strokes.lines),
      nodes(*networkNodes),
      plane(networkNodes->empty() ? 0.0 : networkNodes->front().at.lat) {
    size_t points = nodes.size();
    for (const Line& l : lines)
        points += l.cum.size() - 2;
    exact = points <= 65535;
    for (uint32_t v = 0; v < at.groups.members.size() && exact; ++v)
        if (at.groups.members[v].size() > 1)
            groupWays[v];
    for (uint32_t c = 0; c < at.chains.size(); ++c) {
        const Chain& ch = at.chains[c];
        if (strokes.lineOf[c] != none || at.groups.finalNode[ch.from] != at.groups.finalNode[ch.to])
            continue;
        auto it = groupWays.find(at.groups.finalNode[ch.from]);
        if (it == groupWays.end())
            continue;
        const auto& wayNodes = at.roads.ways[ch.way].nodes;
        for (uint32_t i = ch.begin; i < ch.end; ++i)
            it->second.push_back({flat(at.roads.where[wayNodes[i]]), flat(at.roads.where[wayNodes[i + 1]])});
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
}

bool Drawing::offAt(const Line& l, int end, GeoPoint drawn) const {
    return groupWays.count(nodeOf(l, end)) > 0 &&
           greatCircleMetres(drawn, pointOf(l, end == 0 ? 0 : l.cum.size() - 1)) > 0.01;
}

// The error of a drawn piece of a line between its points i and j: how far
// it strays from the ways, as `drawnError` measures it, against the line's
// own way between them and, where an end of the line is drawn off its own
// point (`a` for the first, `b` for the last), the ways of the group there.
// Between a line's own points the largest distance of a way point from the
// piece is an upper bound too (the way runs from one end of the piece to
// the other, so each point of the piece has a point of the way at most that
// far, square across), and a cheap one: it is taken where it is within the
// aim, and measured where it is not.
double Drawing::pieceErrorFrom(const Line& l, uint32_t i, uint32_t j, GeoPoint a, GeoPoint b, double spacing,
                               std::vector<FlatSegment>* segments, bool outsideAreas) const {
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
        if (bound <= drawnAimMetres || !exact)
            return bound;
    }
    segments->clear();
    for (uint32_t k = i; k < j; ++k)
        segments->push_back({flat(pointOf(l, k)), flat(pointOf(l, k + 1))});
    static const std::vector<FlatSegment> noWays;
    const std::vector<FlatSegment>& nearA = offA ? groupWays.at(nodeOf(l, 0)) : noWays;
    const std::vector<FlatSegment>& nearB = offB ? groupWays.at(nodeOf(l, 1)) : noWays;
    return std::min(bound, drawnError(flat(a), flat(b), {*segments, nearA, nearB}, spacing,
                                      offA && outsideAreas ? nodes[nodeOf(l, 0)].extentMetres : 0.0,
                                      offB && outsideAreas ? nodes[nodeOf(l, 1)].extentMetres : 0.0));
}

double Drawing::pieceError(const Line& l, uint32_t i, uint32_t j, double spacing, bool outsideAreas) const {
    thread_local std::vector<FlatSegment> scratch;
    const uint32_t last = static_cast<uint32_t>(l.cum.size() - 1);
    return pieceErrorFrom(l, i, j, i == 0 ? drawnEnd(l, 0) : pointOf(l, i),
                          j == last ? drawnEnd(l, 1) : pointOf(l, j), spacing, &scratch, outsideAreas);
}

// At the way point farthest from the piece, or, where an end is drawn off
// the line's own, at the point next to that end where that leaves less.
// (Splitting a chord that crosses a hairpin close to the road at its tip can
// draw it farther off, and a loop may need two points before it comes
// closer: see `shapeHelps`.)
std::pair<uint32_t, double> Drawing::splitOf(const Line& l, uint32_t i, uint32_t j, double error) const {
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
}

std::vector<GeoPoint> Drawing::groupPoints(uint32_t v, std::vector<GeoPoint> candidates) const {
    for (uint32_t m : at.groups.members[v])
        candidates.push_back(at.roads.where[m]);
    for (const FlatSegment& w : groupWays.at(v))
        candidates.push_back(GeoPoint{w.a.y / metresPerDegree, w.a.x / (plane.cosLat * metresPerDegree)});
    return candidates;
}

}  // namespace zwr::build::osmnet
