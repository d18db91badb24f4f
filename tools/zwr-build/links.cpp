// OSM network stage: the network handed to the writers. Every line becomes
// its links between the points it keeps (its ends' network nodes and its
// shape nodes, added as nodes of their own), each with the length it stands
// for and the difference of its ends' values as hectometres; then how far
// the drawn links lie from the ways is measured for the report.
#include "zwr-build/links.h"

#include <cmath>

#include "zwr-build/parts.h"

namespace zwr::build::osmnet {

namespace {

// The way points of each line between its kept points, counted: where
// each line's errors start in one array.
std::vector<size_t> wayPointsBefore(const std::vector<Line>& lines) {
    std::vector<size_t> first(lines.size() + 1, 0);
    for (size_t li = 0; li < lines.size(); ++li)
        first[li + 1] = first[li] + (lines[li].keep.size() >= 2 ? lines[li].keep.size() - 2 : 0);
    return first;
}

// The drawn shape's error: the largest is that of the drawn pieces (see
// `Drawing::pieceError`), the mean that of the way points from the piece
// beside them. (Found on several threads; the mean's sum is taken in the
// order of the lines, and the largest is the same in any order.)
void measureDrawing(const Drawing& d, const std::vector<Line>& lines, OsmNetworkReport* report) {
    const std::vector<size_t> first = wayPointsBefore(lines);
    std::vector<double> errors(first.back(), 0.0);
    std::vector<char> between(first.back(), 0);  // whether a way point lies between kept ones
    const size_t parts = partsFor(lines.size(), 256);
    std::vector<double> largest(parts, 0.0);
    inParts(parts, [&](size_t part) {
        for (size_t li = partBegin(lines.size(), part, parts); li < partBegin(lines.size(), part + 1, parts);
             ++li) {
            const Line& l = lines[li];
            uint32_t prev = 0;
            for (uint32_t k = 1; k < l.keep.size(); ++k) {
                if (!l.keep[k])
                    continue;
                for (uint32_t m = prev + 1; m < k; ++m) {
                    errors[first[li] + m - 1] =
                        toSegment(d.plane, d.pointOf(l, m), d.pointOf(l, prev), d.pointOf(l, k), nullptr);
                    between[first[li] + m - 1] = 1;
                }
                largest[part] = std::max(largest[part], d.pieceError(l, prev, k));
                prev = k;
            }
        }
    });
    double errorSum = 0;
    size_t errorCount = 0;
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& l = lines[li];
        for (size_t k = 1; k < l.keep.size(); ++k) {
            if (l.keep[k])
                ++errorCount;  // the kept point itself lies on the drawing
            else if (k + 1 < l.keep.size() && between[first[li] + k - 1])
                errorSum += errors[first[li] + k - 1], ++errorCount;
        }
    }
    for (double e : largest)
        report->shapeErrorMax = std::max(report->shapeErrorMax, e);
    report->shapeErrorMean = errorCount ? errorSum / static_cast<double>(errorCount) : 0.0;
}

// The links of line `l` from `from` on into `roads`, its shape nodes into
// `nodes` as network node `firstShape` on.
void lineLinks(const Drawing& d, const Line& l, uint32_t firstShape, GeoNode* nodes, GeoRoad* roads) {
    const Attempt& at = d.at;
    const Chain& ch = at.chains[l.chain];
    const KeptWay& w = at.roads.ways[ch.way];
    uint32_t from = at.groups.finalNode[ch.from];
    uint32_t shape = firstShape;
    size_t prev = 0;
    for (size_t k = 1; k < l.keep.size(); ++k) {
        if (!l.keep[k])
            continue;
        uint32_t to = at.groups.finalNode[ch.to];
        if (k + 1 < l.keep.size()) {
            GeoNode& g = *nodes++;
            g.at = d.pointOf(l, k);
            g.sourceId = at.roads.ids[w.nodes[ch.begin + k]];
            to = shape++;
        }
        // The length it stands for: the merged groups' radii at the
        // chain's ends included.
        const double metres = l.cum[k] - l.cum[prev] + (prev == 0 ? at.groups.radius[ch.from] : 0.0) +
                              (k + 1 == l.keep.size() ? at.groups.radius[ch.to] : 0.0);
        *roads = GeoRoad{from, to, w.roadClass, metres, *w.name, w.forward, w.backward};
        roads->hm = std::max(1L, std::labs(l.value[k] - l.value[prev]));
        ++roads;
        from = to;
        prev = k;
    }
}

}  // namespace

void makeLinks(Drawing& d, const std::vector<Line>& lines, std::vector<GeoRoad>* roads,
               OsmNetworkReport* report) {
    // Per line: its first shape node and its first link (a link per kept
    // point after the first, a shape node per kept point between its ends).
    std::vector<size_t> firstShape(lines.size() + 1, d.nodes.size()), firstLink(lines.size() + 1, roads->size());
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& l = lines[li];
        size_t kept = 0;
        for (size_t k = 1; k < l.keep.size(); ++k)
            kept += l.keep[k] ? 1 : 0;
        const size_t shapes = l.keep.size() >= 2 && l.keep.back() ? kept - 1 : kept;
        firstShape[li + 1] = firstShape[li] + shapes;
        firstLink[li + 1] = firstLink[li] + kept;
    }
    report->shapes += firstShape.back() - d.nodes.size();
    d.nodes.resize(firstShape.back());
    roads->resize(firstLink.back());
    const size_t parts = partsFor(lines.size(), 256);
    inParts(parts, [&](size_t part) {
        for (size_t li = partBegin(lines.size(), part, parts); li < partBegin(lines.size(), part + 1, parts);
             ++li)
            lineLinks(d, lines[li], static_cast<uint32_t>(firstShape[li]), d.nodes.data() + firstShape[li],
                      roads->data() + firstLink[li]);
    });
    report->links = roads->size();
    measureDrawing(d, lines, report);
}

}  // namespace zwr::build::osmnet
