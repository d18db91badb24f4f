// How far the network's drawn lines stray from the ways they stand for: the
// measures the drawing stages share (the placing of merged groups, the room
// the fit gives a line for shape nodes, and the shape nodes themselves).
#pragma once
#include <algorithm>
#include <initializer_list>
#include <limits>
#include <map>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zwr-build/osmnet.h"

namespace zwr::build::osmnet {

// A point in the plane, and a piece of a way between two points.
struct Flat {
    double x = 0, y = 0;
};
struct FlatSegment {
    Flat a, b;
};

// How far the straight line a-b strays from the nearest segment of `parts`
// at its farthest point: an upper bound. The line is sampled at most
// `spacing` apart (at most 128 samples: a long line farther apart); a point
// between two samples lies within half their spacing of one of them, so the
// largest sampled distance plus that half bounds the line's. This is what
// the drawn map shows: a chord across a hairpin may lie much nearer to the
// road than the hairpin's tip lies to the chord.
// (Samples within `skipA` of a or `skipB` of b are left out: the areas of
// merged junctions drawn there.)
double drawnError(Flat a, Flat b, std::initializer_list<std::span<const FlatSegment>> parts,
                  double spacing = drawnSampleMetres, double skipA = 0, double skipB = 0);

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

// Whether a shape node splitting a piece of error `error` is taken: a piece
// farther off than the aim is always split (each split at the farthest
// point lowers the bound that the way points' distance gives, down to
// nothing, so the split ends within the aim where the way's own points can
// bring it there); a piece within the aim only where the split draws it
// closer.
inline bool shapeHelps(double error, double after) {
    return error > drawnAimMetres || after < error;
}

// The lines of a network as drawn: each from where the network node at its
// end is drawn (a merged group is drawn at one point for all its members),
// through the points kept, to where the node at its other end is drawn.
//
// The drawing at merged junctions: a chain that leaves a group is drawn from
// the group's point, not from its own first point: the ways near that point
// are the group's own stretches (left out of the network) and the first
// metres of the chains at it. All this only where the file could hold a
// node for every point of every chain (`exact`, a network that could be
// drawn exactly). Where it cannot (a country), the budget of nodes ends long
// before the drawing is that close: merged groups are drawn at their
// members' centre and a piece is measured by its way points' distance
// alone, which is cheap. (Decided by the file's limit, not by --max-nodes,
// so that the room wanted, and with it the routes, are the same whatever the
// budget.)
class Drawing {
public:
    Drawing(const Attempt& at, const Strokes& strokes, std::vector<GeoNode>* nodes);

    const Attempt& at;
    const std::vector<Line>& lines;
    std::vector<GeoNode>& nodes;  // the network's nodes: where each is drawn
    const Plane plane;
    bool exact = false;
    std::unordered_map<uint32_t, std::vector<FlatSegment>> groupWays;     // by network node
    std::map<uint32_t, std::vector<std::pair<uint32_t, int>>> groupEnds;  // lines' ends at it

    Flat flat(GeoPoint p) const { return Flat{plane.x(p), plane.y(p)}; }
    // Point k of line l, and the network node at its end 0 (first) or 1.
    GeoPoint pointOf(const Line& l, size_t k) const {
        const Chain& ch = at.chains[l.chain];
        return at.roads.where[at.roads.ways[ch.way].nodes[ch.begin + k]];
    }
    uint32_t nodeOf(const Line& l, int end) const {
        const Chain& ch = at.chains[l.chain];
        return at.groups.finalNode[end == 0 ? ch.from : ch.to];
    }
    // The drawn end of a line, and whether it lies off the line's own end.
    GeoPoint drawnEnd(const Line& l, int end) const { return nodes[nodeOf(l, end)].at; }
    // (`at`: where that end is drawn.)
    bool offAt(const Line& l, int end, GeoPoint drawn) const;
    bool offEnd(const Line& l, int end) const { return offAt(l, end, drawnEnd(l, end)); }

    // The error of a drawn piece of a line between its points i and j, its
    // ends drawn at a and b (see drawing.cpp); `segments` is room for the
    // line's own segments.
    double pieceErrorFrom(const Line& l, uint32_t i, uint32_t j, GeoPoint a, GeoPoint b, double spacing,
                          std::vector<FlatSegment>* segments, bool outsideAreas = false) const;
    // The same with the ends drawn where the network's nodes are now (on any
    // thread).
    double pieceError(const Line& l, uint32_t i, uint32_t j, double spacing = drawnSampleMetres,
                      bool outsideAreas = false) const;
    // Where a piece from i to j is split, and the larger error of the two
    // pieces that leaves.
    std::pair<uint32_t, double> splitOf(const Line& l, uint32_t i, uint32_t j, double error) const;
    // The points merged group v may be drawn at, after those in
    // `candidates`: its members and the first points of its own ways.
    std::vector<GeoPoint> groupPoints(uint32_t v, std::vector<GeoPoint> candidates) const;
};

// The shape nodes the lines want, for the fit's room and the placing of
// groups: counts kept per line until a group at its end moves.
class Room {
public:
    explicit Room(const Drawing& d)
        : d_(d), splitCount_(d.lines.size(), -1), fewestCount_(d.lines.size(), -1) {}
    // Lines of up to this many points are placed best (`bestShape` compares
    // every two points of a line).
    static constexpr size_t bestPlacedPoints = 300;
    // The shape nodes line li wants (see groupplace.cpp).
    long fewestShapes(uint32_t li);
    // The split's count of them.
    long neededOf(uint32_t li);
    // The least largest error of line l drawn with the shape nodes its
    // hectometres hold, placed best.
    double bestError(const Line& l, uint32_t v, double spacing = drawnSampleMetres) const;
    // Whether line li has no more room than the split wants, among those
    // placed best.
    bool shortOfRoom(uint32_t li);
    // Whether merged group v, at an end of line l, is drawn where l cannot
    // come within the aim with its room.
    bool drawnTooFar(const Line& l, uint32_t v) const;
    // The counts of line li are measured again when next asked.
    void forget(uint32_t li) { splitCount_[li] = fewestCount_[li] = -1; }

private:
    long shapesNeeded(const Line& l) const;
    const Drawing& d_;
    std::vector<long> splitCount_, fewestCount_;
};

// Places every merged group (not a place) at the point from which its links
// stray least.
void placeGroups(Drawing& d);
// Places again the merged groups that a line short of room cannot be drawn
// within the aim from; returns whether a group moved.
bool placeAgain(Drawing& d, Room& room);

}  // namespace zwr::build::osmnet
