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

// The drawn shape's error: the largest is that of the drawn pieces (see
// `Drawing::pieceError`), the mean that of the way points from the piece
// beside them.
void measureDrawing(const Drawing& d, const std::vector<Line>& lines, OsmNetworkReport* report) {
    double errorSum = 0;
    size_t errorCount = 0;
    for (const Line& l : lines) {
        size_t prev = 0;
        for (size_t k = 1; k < l.keep.size(); ++k) {
            if (!l.keep[k])
                continue;
            for (size_t m = prev + 1; m < k; ++m) {
                errorSum += toSegment(d.plane, d.pointOf(l, m), d.pointOf(l, prev), d.pointOf(l, k), nullptr);
                ++errorCount;
            }
            errorCount += 1;  // the kept point itself lies on the drawing
            prev = k;
        }
    }
    // (The largest on several threads: it is the same in any order.)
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
                largest[part] = std::max(largest[part], d.pieceError(l, prev, k));
                prev = k;
            }
        }
    });
    for (double e : largest)
        report->shapeErrorMax = std::max(report->shapeErrorMax, e);
    report->shapeErrorMean = errorCount ? errorSum / static_cast<double>(errorCount) : 0.0;
}

}  // namespace

void makeLinks(Drawing& d, const std::vector<Line>& lines, std::vector<GeoRoad>* roads,
               OsmNetworkReport* report) {
    const Attempt& at = d.at;
    size_t shapes = 0;
    for (const Line& l : lines)
        shapes += l.interior;
    d.nodes.reserve(d.nodes.size() + shapes);
    roads->reserve(lines.size() + shapes);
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
                g.at = d.pointOf(l, k);
                g.sourceId = at.roads.ids[w.nodes[ch.begin + k]];
                to = static_cast<uint32_t>(d.nodes.size());
                d.nodes.push_back(std::move(g));
                ++report->shapes;
            }
            // The length it stands for: the merged groups' radii at the
            // chain's ends included.
            const double metres = l.cum[k] - l.cum[prev] + (prev == 0 ? at.groups.radius[ch.from] : 0.0) +
                                  (k + 1 == l.keep.size() ? at.groups.radius[ch.to] : 0.0);
            GeoRoad r{from, to, w.roadClass, metres, *w.name, w.forward, w.backward};
            r.hm = std::max(1L, std::labs(l.value[k] - l.value[prev]));
            roads->push_back(std::move(r));
            from = to;
            prev = k;
        }
    }
    report->links = roads->size();
    measureDrawing(d, lines, report);
}

}  // namespace zwr::build::osmnet
