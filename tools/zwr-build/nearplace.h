// The nearest of a set of points by great-circle distance, among those a
// caller accepts: for telling places of the same name apart by the nearest
// larger place, without measuring every place from every other.
//
// The points are kept in a grid of cells in degrees. A search looks at the
// cells ring after ring around its point's cell and stops once no cell of
// the rings further out can hold a point as near as the nearest found (a
// lower bound of the distance to those rings, by latitude and by
// longitude). The answer is exactly what a walk over every point in index
// order gives: the nearest accepted point, the lowest index among equally
// near ones.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "zwr-build/build.h"

namespace zwr::build {

class NearPlaces {
public:
    static constexpr size_t none = SIZE_MAX;
    explicit NearPlaces(std::vector<GeoPoint> points);
    // The index of the nearest point to `p` that `accept(index)` takes (p
    // may be one of the points: it is measured like every other), or none.
    size_t nearest(GeoPoint p, const std::function<bool(size_t)>& accept) const;

private:
    // The least distance from a point in a cell to any point in a cell
    // `rings` or more rings away (`cosMin`: the least cosine of the two
    // points' latitudes; `wraps`: the two may lie either way round).
    double beyondMetres(int rings, double cosMin, bool wraps) const;
    std::vector<GeoPoint> points_;
    double lat0_ = 0, lon0_ = 0, cellLat_ = 1, cellLon_ = 1;  // degrees
    int rows_ = 1, cols_ = 1;
    double lon1_ = 0;                               // the largest longitude
    double cosMin_ = 1;                             // the least cosine of a point's latitude
    std::vector<uint32_t> cellFirst_, cellPoints_;  // per cell its points, ascending
};

}  // namespace zwr::build
