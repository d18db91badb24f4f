// The nearest-place index (tools/zwr-build/nearplace.h) against a walk over
// every point, which is what it must answer exactly: the nearest accepted
// point, the lowest index among equally near ones.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "zwr-build/build.h"
#include "zwr-build/nearplace.h"

namespace zwr {

using build::GeoPoint;
using build::NearPlaces;

namespace {

// This is the reference answer. The strict < keeps the lowest index among equally near points, and
// the result is none when nothing is accepted.
size_t walkNearest(const std::vector<GeoPoint>& points, GeoPoint p,
                   const std::function<bool(size_t)>& accept) {
    size_t best = NearPlaces::none;
    double bestMetres = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (!accept(i))
            continue;
        const double d = build::greatCircleMetres(p, points[i]);
        if (best == NearPlaces::none || d < bestMetres)
            best = i, bestMetres = d;
    }
    return best;
}

// A box of latitudes and longitudes to fill with count random points.
struct Spread {
    const char* what;
    double lat0, lat1, lon0, lon1;
    size_t count;
    bool onGrid;  // points on a coarse lattice: many at the same spot and equally far
};

TEST(NearPlaces, AnswersAsAWalkOverEveryPoint) {
    // The spreads include the full longitude range at low and high latitudes, a tiny town, three
    // points, and fifty copies of one point.
    const Spread spreads[] = {
        {"a country", 50.7, 53.6, 3.3, 7.3, 3000, false},
        {"tiled copies on a lattice", 43.0, 45.0, 7.0, 9.0, 2000, true},
        {"one town", 52.09, 52.10, 5.11, 5.13, 300, false},
        {"across the date line", -20.0, -10.0, -180.0, 180.0, 800, false},
        {"near a pole", 84.0, 89.9, -180.0, 180.0, 500, false},
        {"a few", 52.0, 52.5, 5.0, 5.5, 3, false},
        {"all at one point", 52.0, 52.0, 5.0, 5.0, 50, false},
    };
    std::mt19937 random(7);
    for (const Spread& s : spreads) {
        std::uniform_real_distribution<double> lat(s.lat0, s.lat1), lon(s.lon0, s.lon1);
        std::vector<GeoPoint> points;
        for (size_t i = 0; i < s.count; ++i) {
            GeoPoint p{lat(random), lon(random)};
            // Snapping to 0.1-degree steps from the box corner makes many points coincide and many
            // distances tie; for example, latitude 43.27 becomes 43.3.
            if (s.onGrid)
                p = GeoPoint{s.lat0 + std::round((p.lat - s.lat0) * 10) / 10,
                             s.lon0 + std::round((p.lon - s.lon0) * 10) / 10};
            points.push_back(p);
        }
        // Random weights from 0 to 4 give a second accept test that skips whole groups of points.
        std::vector<int> weight(points.size());
        for (int& w : weight)
            w = static_cast<int>(random() % 5);
        const NearPlaces near(points);
        // About 200 query points per spread: with 3000 points, every 15th is used.
        for (size_t q = 0; q < points.size(); q += std::max<size_t>(1, points.size() / 200)) {
            // The query point itself is excluded, so the answer is its nearest other point, which
            // may be at distance zero.
            auto others = [&](size_t i) {
                return i != q;
            };
            // Only points of strictly greater weight pass; for a weight-4 point none pass, and
            // both sides must give none.
            auto larger = [&](size_t i) {
                return weight[i] > weight[q];
            };
            EXPECT_EQ(near.nearest(points[q], others), walkNearest(points, points[q], others))
                << s.what << " " << q;
            EXPECT_EQ(near.nearest(points[q], larger), walkNearest(points, points[q], larger))
                << s.what << " " << q;
        }
        // A point that is not one of them, and a test nobody passes.
        const GeoPoint outside{s.lat1 + 0.5 > 90 ? s.lat0 - 0.5 : s.lat1 + 0.5, s.lon0};
        // The outside point lies half a degree beyond the box, or below it near the pole.
        auto all = [](size_t) {
            return true;
        };
        EXPECT_EQ(near.nearest(outside, all), walkNearest(points, outside, all)) << s.what;
        // A test that no point passes must give none.
        EXPECT_EQ(near.nearest(points[0], [](size_t) { return false; }), NearPlaces::none) << s.what;
    }
    // An index over no points gives none.
    EXPECT_EQ(NearPlaces({}).nearest(GeoPoint{52, 5}, [](size_t) { return true; }), NearPlaces::none);
}

}  // namespace

}  // namespace zwr
