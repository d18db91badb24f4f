// Distances on the globe and the projections into network coordinates.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "zwr-build/build.h"

namespace zwrbuild {

namespace {
constexpr double earthRadius = 6371008.8;  // mean radius, metres
constexpr double degree = M_PI / 180.0;
constexpr double rdYShift = 300000.0;     // metres taken off RD y
constexpr double networkLimit = 32767.0;  // border records are signed 16-bit
}  // namespace

double greatCircleMetres(GeoPoint a, GeoPoint b) {
    const double p1 = a.lat * degree, p2 = b.lat * degree;
    const double dp = p2 - p1, dl = (b.lon - a.lon) * degree;
    const double h = std::sin(dp / 2) * std::sin(dp / 2) +
                     std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
    return 2 * earthRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

void wgs84ToRd(double lat, double lon, double* x, double* y) {
    // Polynomial approximation around the Amersfoort origin (Schreutelaar and
    // Strang van Hees); dP and dL in units of 10 000 arc seconds.
    const double dP = 0.36 * (lat - 52.15517440);
    const double dL = 0.36 * (lon - 5.38720621);
    struct Term {
        int p, q;
        double c;
    };
    static const Term rx[] = {{0, 1, 190094.945}, {1, 1, -11832.228}, {2, 1, -114.221},
                              {0, 3, -32.391},    {1, 0, -0.705},     {3, 1, -2.340},
                              {1, 3, -0.608},     {0, 2, -0.008},     {2, 3, 0.148}};
    static const Term sy[] = {{1, 0, 309056.544}, {0, 2, 3638.893}, {2, 0, 73.077}, {1, 2, -157.984},
                              {3, 0, 59.788},     {0, 1, 0.433},    {2, 2, -6.439}, {1, 1, -0.032},
                              {0, 4, 0.092},      {1, 4, -0.054}};
    double sx = 155000.0, syv = 463000.0;
    for (const Term& t : rx)
        sx += t.c * std::pow(dP, t.p) * std::pow(dL, t.q);
    for (const Term& t : sy)
        syv += t.c * std::pow(dP, t.p) * std::pow(dL, t.q);
    *x = sx;
    *y = syv;
}

bool Projection::project(GeoPoint p, uint16_t* x, uint16_t* y) const {
    double fx, fy;
    if (kind == rd) {
        wgs84ToRd(p.lat, p.lon, &fx, &fy);
        fx = fx / 10.0;
        fy = (fy - rdYShift) / 10.0;
    } else {
        fx = (p.lon - lon0) * degree * earthRadius * cosLat0 / unitMetres;
        fy = (p.lat - latMin) * degree * earthRadius / unitMetres;
    }
    fx = std::round(fx);
    fy = std::round(fy);
    if (!(fx >= 0 && fx <= networkLimit && fy >= 0 && fy <= networkLimit))
        return false;
    *x = static_cast<uint16_t>(fx);
    *y = static_cast<uint16_t>(fy);
    return true;
}

std::string Projection::describe() const {
    char text[200];
    if (kind == rd)
        std::snprintf(text, sizeof text, "RD (EPSG:28992) in units of 10 m, y less 300 km");
    else
        std::snprintf(text, sizeof text, "local equirectangular around %.4f N, units of %.0f m", lat0,
                      unitMetres);
    return text;
}

Projection rdProjection() {
    Projection p;
    p.kind = Projection::rd;
    p.unitMetres = 10;
    return p;
}

Projection localProjection(const std::vector<GeoPoint>& points) {
    Projection p;
    p.kind = Projection::local;
    if (points.empty())
        return p;
    double latMin = points[0].lat, latMax = latMin, lonMin = points[0].lon, lonMax = lonMin;
    for (const GeoPoint& g : points) {
        latMin = std::min(latMin, g.lat);
        latMax = std::max(latMax, g.lat);
        lonMin = std::min(lonMin, g.lon);
        lonMax = std::max(lonMax, g.lon);
    }
    p.lat0 = (latMin + latMax) / 2;
    p.cosLat0 = std::cos(p.lat0 * degree);
    p.latMin = latMin;
    p.lon0 = lonMin;
    const double w = (lonMax - lonMin) * degree * earthRadius * p.cosLat0;
    const double h = (latMax - latMin) * degree * earthRadius;
    // Whole metres per unit, so that the extent stays within 0..32000.
    p.unitMetres = std::max(1.0, std::ceil(std::max(w, h) / 32000.0));
    return p;
}

bool insideRdDomain(const std::vector<GeoPoint>& points) {
    for (const GeoPoint& g : points)
        if (g.lat < 50.5 || g.lat > 54.0 || g.lon < 2.5 || g.lon > 7.6)
            return false;
    return true;
}

double detourFactor(uint8_t roadClass) {
    // The stops of a corridor already follow the road's course; the factor
    // adds the bends between them.
    switch (roadClass) {
        case roadclass::motorway:
            return 1.03;
        case roadclass::trunk:
            return 1.06;
        case roadclass::primary:
            return 1.1;
        case roadclass::secondary:
            return 1.15;
        case roadclass::tertiary:
            return 1.2;
        case roadclass::local:
            return 1.3;
        default:
            return 1.2;
    }
}

}  // namespace zwrbuild
