// The drawn roads of an OpenStreetMap import against the ways themselves:
// every link of the data set, drawn straight between its two end nodes as the
// data set stores them (grid units turned back into degrees), must lie within
// 20 m of the raw way geometry of the imported road kinds (outside the areas
// merged junctions stand for), as read by osm_truth (libosmium only, nothing
// of the importer). Each link is sampled
// every 2 m or closer; a sample's distance is to the nearest way segment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include <unistd.h>

#include "data/osm_truth.h"
#include "zwr-build/build.h"

namespace zwr {

namespace {

const std::string monaco = std::string(ZWR_SOURCE_DIR) + "/../shared/osm/monaco.osm.pbf";

constexpr double earthRadius = 6371008.8;
constexpr double rad = M_PI / 180.0;
constexpr double limitMetres = 20.0;
constexpr double sampleMetres = 2.0;

// Metres east and north in a plane tangent at a latitude (a few kilometres
// across, far closer than the limit needs).
struct Plane {
    double lat0, lon0, kx, ky;
    Plane(double lat, double lon)
        : lat0(lat), lon0(lon), kx(std::cos(lat * rad) * rad * earthRadius), ky(rad * earthRadius) {}
    void at(double lat, double lon, double* x, double* y) const {
        *x = (lon - lon0) * kx;
        *y = (lat - lat0) * ky;
    }
};

double toSegment(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(ax + t * dx - px, ay + t * dy - py);
}

// The way segments in the plane, each listed in every square cell of
// `limitMetres` its bounding box touches: a point's segments within the
// limit are all listed in its own cell and the eight around it.
class SegmentGrid {
public:
    SegmentGrid(const std::vector<osmtruth::WaySegment>& segments, const Plane& plane) {
        for (const osmtruth::WaySegment& s : segments) {
            Seg g;
            plane.at(s.lat1, s.lon1, &g.ax, &g.ay);
            plane.at(s.lat2, s.lon2, &g.bx, &g.by);
            const uint32_t index = static_cast<uint32_t>(segs_.size());
            segs_.push_back(g);
            for (long cx = cell(std::min(g.ax, g.bx)); cx <= cell(std::max(g.ax, g.bx)); ++cx)
                for (long cy = cell(std::min(g.ay, g.by)); cy <= cell(std::max(g.ay, g.by)); ++cy)
                    cells_[key(cx, cy)].push_back(index);
        }
    }
    // The distance to the nearest segment, exact within the limit; beyond
    // it, found over every segment.
    double distance(double x, double y) const {
        double best = std::numeric_limits<double>::infinity();
        for (long cx = cell(x) - 1; cx <= cell(x) + 1; ++cx)
            for (long cy = cell(y) - 1; cy <= cell(y) + 1; ++cy) {
                auto it = cells_.find(key(cx, cy));
                if (it == cells_.end())
                    continue;
                for (uint32_t i : it->second)
                    best =
                        std::min(best, toSegment(x, y, segs_[i].ax, segs_[i].ay, segs_[i].bx, segs_[i].by));
            }
        if (best <= limitMetres)
            return best;
        for (const Seg& g : segs_)
            best = std::min(best, toSegment(x, y, g.ax, g.ay, g.bx, g.by));
        return best;
    }

private:
    struct Seg {
        double ax, ay, bx, by;
    };
    static long cell(double v) { return static_cast<long>(std::floor(v / limitMetres)); }
    static int64_t key(long cx, long cy) { return (static_cast<int64_t>(cx) << 32) ^ (cy & 0xFFFFFFFF); }
    std::vector<Seg> segs_;
    std::unordered_map<int64_t, std::vector<uint32_t>> cells_;
};

// A data-set node's position in degrees: the local equirectangular grid of
// the data set's projection (its parameters only) turned back.
void nodeDegrees(const build::Projection& p, const DataSetNode& n, double* lat, double* lon) {
    *lon = p.lon0 + n.x * p.unitMetres / (rad * earthRadius * std::cos(p.lat0 * rad));
    *lat = p.latMin + n.y * p.unitMetres / (rad * earthRadius);
}

struct Case {
    const char* label;
    bool minorRoads;
};

class DrawnLinks : public ::testing::TestWithParam<Case> {};

// With the default node budget (room for every shape node), every point of
// every link lies within 20 m of a way of the imported kinds. A junction
// merged from several OSM nodes is drawn at one point for all of them and
// stands for the area out to its farthest member: a link's first metres
// inside that area are the junction's own. Outside such areas no link, of
// whatever hectometres, lies farther off.
TEST_P(DrawnLinks, LieWithin20MetresOfTheWaysOutsideMergedJunctions) {
    const Case& c = GetParam();
    if (access(monaco.c_str(), R_OK) != 0)
        GTEST_SKIP() << monaco << " is absent";
    osmtruth::Options to;
    to.minorRoads = c.minorRoads;
    osmtruth::Truth truth;
    std::string error;
    ASSERT_EQ(osmtruth::readTruth(monaco, to, &truth, &error), 0) << error;
    ASSERT_GT(truth.waySegments.size(), 100u);

    build::BuildOptions o;
    o.osm = monaco;
    o.minorRoads = c.minorRoads;
    build::BuildResult built;
    ASSERT_EQ(build::buildDataSet(o, &built, &error), 0) << error;
    ASSERT_EQ(built.projection.kind, build::Projection::local);
    const DataSet& data = built.data;
    ASSERT_GT(data.roads.size(), 100u);

    const osmtruth::WaySegment& first = truth.waySegments.front();
    const Plane plane(first.lat1, first.lon1);
    const SegmentGrid grid(truth.waySegments, plane);
    std::vector<std::pair<double, double>> xy(data.nodes.size());
    for (size_t i = 0; i < data.nodes.size(); ++i) {
        double lat, lon;
        nodeDegrees(built.projection, data.nodes[i], &lat, &lon);
        plane.at(lat, lon, &xy[i].first, &xy[i].second);
    }
    // Links between nodes drawn where an OSM node of the way lies (single-node
    // junctions and shape nodes), and links with an end drawn for several
    // OSM nodes or a place (a merged junction at its members' centre, a place
    // on the road where the junctions merged into it may lie up to a merged
    // group's span away).
    struct Figures {
        double largest = 0, sum = 0, drawn = 0;
        size_t links = 0, samples = 0, beyond = 0;
        std::string worst;
    } own, merged;
    // A merged junction is one node standing for an area (out to its
    // farthest member): a link's first metres inside it are the junction's,
    // and only the rest must lie near a way.
    size_t inside = 0, outside = 0;  // samples farther than the limit inside / outside such areas
    size_t outsideLinks = 0;
    double largestExtent = 0;
    std::string worstOutside;
    for (const DataSetRoad& r : data.roads) {
        const bool onOwnNodes = built.sourceIdOfNode[r.a] != 0 && built.sourceIdOfNode[r.b] != 0;
        Figures& f = onOwnNodes ? own : merged;
        const auto [ax, ay] = xy[r.a];
        const auto [bx, by] = xy[r.b];
        const double length = std::hypot(bx - ax, by - ay);
        const long steps = std::max(1L, static_cast<long>(std::ceil(length / sampleMetres)));
        double linkLargest = 0;
        const size_t outsideBefore = outside;
        for (long s = 0; s <= steps; ++s) {
            const double t = static_cast<double>(s) / static_cast<double>(steps);
            const double px = ax + t * (bx - ax), py = ay + t * (by - ay);
            const double d = grid.distance(px, py);
            linkLargest = std::max(linkLargest, d);
            if (d > limitMetres) {
                const double ea = built.extentOfNode[r.a], eb = built.extentOfNode[r.b];
                if (std::hypot(px - ax, py - ay) <= ea || std::hypot(px - bx, py - by) <= eb) {
                    ++inside;
                } else if (++outside == 1) {
                    char text[200];
                    std::snprintf(text, sizeof text, "%.1f m off, node %u to node %u, %.0f m from the first",
                                  d, r.a, r.b, std::hypot(px - ax, py - ay));
                    worstOutside = text;
                }
            }
            f.sum += d;
            ++f.samples;
        }
        outsideLinks += outside > outsideBefore ? 1 : 0;
        f.drawn += length;
        ++f.links;
        f.beyond += linkLargest > limitMetres ? 1 : 0;
        if (linkLargest > f.largest) {
            f.largest = linkLargest;
            char text[200];
            std::snprintf(text, sizeof text, "node %u (%u, %u) to node %u (%u, %u), %.0f m drawn, %u hm", r.a,
                          data.nodes[r.a].x, data.nodes[r.a].y, r.b, data.nodes[r.b].x, data.nodes[r.b].y,
                          length, r.distance);
            f.worst = text;
        }
    }
    for (const auto& [what, f] :
         {std::pair<const char*, const Figures&>{"at their own OSM nodes", own},
          std::pair<const char*, const Figures&>{"at merged junctions or places", merged}})
        std::printf(
            "%s, links %s: %zu links, %.1f km drawn, off the ways by %.2f m on average, at most %.2f m "
            "(%s); %zu links farther than %.0f m in places\n",
            c.label, what, f.links, f.drawn / 1000.0,
            f.samples ? f.sum / static_cast<double>(f.samples) : 0.0, f.largest, f.worst.c_str(), f.beyond,
            limitMetres);
    for (double e : built.extentOfNode)
        largestExtent = std::max(largestExtent, e);
    std::printf(
        "%s: samples farther than %.0f m: %zu inside merged junctions (the largest reaches %.0f m from "
        "its point), %zu outside them\n",
        c.label, limitMetres, inside, largestExtent, outside);
    EXPECT_EQ(outside, 0u) << outsideLinks << " links lie farther than " << limitMetres
                           << " m from the ways outside merged junctions; the first sample: " << worstOutside;
    EXPECT_GT(own.links, data.roads.size() / 2);
    EXPECT_LE(own.largest, limitMetres)
        << own.beyond << " links between nodes drawn at their own OSM node lie "
        << "farther than " << limitMetres << " m from the ways in places; the farthest: " << own.worst;
}

INSTANTIATE_TEST_SUITE_P(Monaco, DrawnLinks,
                         ::testing::Values(Case{"MainRoads", false}, Case{"MinorRoads", true}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.label); });

}  // namespace

}  // namespace zwr
