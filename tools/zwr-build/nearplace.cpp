// The nearest accepted point by great-circle distance, over a grid of cells
// (see nearplace.h).
#include "zwr-build/nearplace.h"

#include <algorithm>
#include <cmath>

namespace zwr::build {

namespace {

constexpr double earthMetres = 6371000.0;
constexpr double radian = 3.14159265358979323846 / 180.0;

}  // namespace

NearPlaces::NearPlaces(std::vector<GeoPoint> points) : points_(std::move(points)) {
    if (points_.empty()) {
        cellFirst_.assign(2, 0);
        return;
    }
    double lat1 = points_[0].lat, lon1 = points_[0].lon;
    lat0_ = lat1, lon0_ = lon1;
    for (const GeoPoint& p : points_) {
        lat0_ = std::min(lat0_, p.lat), lat1 = std::max(lat1, p.lat);
        lon0_ = std::min(lon0_, p.lon), lon1 = std::max(lon1, p.lon);
        cosMin_ = std::min(cosMin_, std::cos(p.lat * radian));
    }
    cosMin_ = std::max(0.0, cosMin_);
    lon1_ = lon1;
    // About one point a cell, the cells about square on the ground.
    const double n = static_cast<double>(points_.size());
    const double aspect = std::max(1e-3, std::cos((lat0_ + lat1) / 2 * radian));
    const double height = std::max(lat1 - lat0_, 1e-6), width = std::max((lon1 - lon0_) * aspect, 1e-6);
    const double side = std::sqrt(height * width / n);
    rows_ = static_cast<int>(std::clamp(std::ceil(height / side), 1.0, 4096.0));
    cols_ = static_cast<int>(std::clamp(std::ceil(width / side), 1.0, 4096.0));
    // (The last row and column reach a little past the largest point.)
    cellLat_ = std::max(lat1 - lat0_, 1e-9) / rows_ * (1 + 1e-9);
    cellLon_ = std::max(lon1 - lon0_, 1e-9) / cols_ * (1 + 1e-9);
    std::vector<uint32_t> cellOf(points_.size());
    cellFirst_.assign(static_cast<size_t>(rows_) * cols_ + 1, 0);
    for (size_t i = 0; i < points_.size(); ++i) {
        const int row = std::min(rows_ - 1, static_cast<int>((points_[i].lat - lat0_) / cellLat_));
        const int col = std::min(cols_ - 1, static_cast<int>((points_[i].lon - lon0_) / cellLon_));
        cellOf[i] = static_cast<uint32_t>(row * cols_ + col);
        ++cellFirst_[cellOf[i] + 1];
    }
    for (size_t c = 0; c + 1 < cellFirst_.size(); ++c)
        cellFirst_[c + 1] += cellFirst_[c];
    cellPoints_.resize(points_.size());
    std::vector<uint32_t> next(cellFirst_.begin(), cellFirst_.end() - 1);
    for (size_t i = 0; i < points_.size(); ++i)
        cellPoints_[next[cellOf[i]]++] = static_cast<uint32_t>(i);
}

// A point in a cell `rings` rings from the searching point's own lies at
// least rings - 1 whole cells from it in latitude or in longitude. By
// latitude the distance is at least the meridian arc; by longitude at least
// 2R asin(cosMin sin(dlon / 2)), since the haversine's cos(lat1) cos(lat2)
// is at least cosMin squared. Points more than half the globe apart in
// longitude may be near across the date line: then there is no bound and
// every cell is looked at. Taken a little short, so that rounding never
// makes it too long.
double NearPlaces::beyondMetres(int rings, double cosMin, bool wraps) const {
    if (rings <= 1 || wraps)
        return 0;
    const double byLat = std::min(180.0, (rings - 1) * cellLat_) * radian * earthMetres;
    const double dLon = std::min(180.0, (rings - 1) * cellLon_) * radian;
    const double byLon = 2 * earthMetres * std::asin(std::min(1.0, cosMin * std::sin(dLon / 2)));
    return std::max(0.0, std::min(byLat, byLon) * (1 - 1e-6) - 1e-3);
}

size_t NearPlaces::nearest(GeoPoint p, const std::function<bool(size_t)>& accept) const {
    if (points_.empty())
        return none;
    // (Clamped before it is a cell's number: a point far outside the box
    // may be more cells away than an int holds.)
    const int row = static_cast<int>(std::clamp(std::floor((p.lat - lat0_) / cellLat_), 0.0, rows_ - 1.0));
    const int col = static_cast<int>(std::clamp(std::floor((p.lon - lon0_) / cellLon_), 0.0, cols_ - 1.0));
    const double cosMin = std::max(0.0, std::min(cosMin_, std::cos(p.lat * radian)));
    const bool wraps = std::max(lon1_, p.lon) - std::min(lon0_, p.lon) > 180.0;
    size_t best = none;
    double bestMetres = 0;
    auto look = [&](int r, int c) {
        const size_t cell = static_cast<size_t>(r) * cols_ + c;
        for (uint32_t k = cellFirst_[cell]; k < cellFirst_[cell + 1]; ++k) {
            const size_t i = cellPoints_[k];
            if (!accept(i))
                continue;
            const double d = greatCircleMetres(p, points_[i]);
            if (best == none || d < bestMetres || (d == bestMetres && i < best))
                best = i, bestMetres = d;
        }
    };
    const int maxRings = std::max({row, rows_ - 1 - row, col, cols_ - 1 - col});
    for (int ring = 0; ring <= maxRings; ++ring) {
        for (int r = std::max(0, row - ring); r <= std::min(rows_ - 1, row + ring); ++r) {
            if (r == row - ring || r == row + ring) {
                for (int c = std::max(0, col - ring); c <= std::min(cols_ - 1, col + ring); ++c)
                    look(r, c);
            } else {
                if (col - ring >= 0)
                    look(r, col - ring);
                if (ring > 0 && col + ring < cols_)
                    look(r, col + ring);
            }
        }
        if (best != none && bestMetres < beyondMetres(ring + 1, cosMin, wraps))
            break;
    }
    return best;
}

}  // namespace zwr::build
