// Distances on the globe and the projections into network coordinates.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "zwr-build/build.h"

namespace zwr::build {

namespace {
constexpr double earthRadius = 6371008.8;  // mean radius, metres
constexpr double degree = M_PI / 180.0;
constexpr double rdYShift = 300000.0;     // metres taken off RD y
constexpr double networkLimit = 32767.0;  // border records are signed 16-bit
}  // namespace

// Haversine distance on a sphere of earthRadius: h is the squared sine of half the central angle,
// and clamping its root to 1 keeps asin defined when rounding pushes h just above 1 for points
// nearly opposite each other.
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
    // The sums start from the RD coordinates of the origin, so lat 52.15517440, lon 5.38720621
    // gives dP = dL = 0 and every term with a positive power vanishes, leaving exactly x 155000, y
    // 463000.
    double sx = 155000.0, syv = 463000.0;
    for (const Term& t : rx)
        sx += t.c * std::pow(dP, t.p) * std::pow(dL, t.q);
    for (const Term& t : sy)
        syv += t.c * std::pow(dP, t.p) * std::pow(dL, t.q);
    *x = sx;
    *y = syv;
}

void rdToWgs84(double x, double y, double* lat, double* lon) {
    // Start from the origin's scale (about 111.2 km per degree of latitude,
    // 68.1 km per degree of longitude) and correct with the Jacobian of the
    // forward polynomial, taken by central differences.
    double la = 52.15517440 + (y - 463000.0) / 111200.0;
    double lo = 5.38720621 + (x - 155000.0) / 68100.0;
    constexpr double h = 1e-6;  // degrees, about 0.1 m
    for (int i = 0; i < 30; ++i) {
        double fx, fy;
        wgs84ToRd(la, lo, &fx, &fy);
        const double ex = x - fx, ey = y - fy;
        // Stops once the forward polynomial reproduces x and y to within 1e-7 m; otherwise up to
        // 30 steps are taken and the last estimate is returned.
        if (std::fabs(ex) < 1e-7 && std::fabs(ey) < 1e-7)
            break;
        double x1, y1, x2, y2, x3, y3, x4, y4;
        wgs84ToRd(la + h, lo, &x1, &y1);
        wgs84ToRd(la - h, lo, &x2, &y2);
        wgs84ToRd(la, lo + h, &x3, &y3);
        wgs84ToRd(la, lo - h, &x4, &y4);
        const double a = (x1 - x2) / (2 * h), b = (x3 - x4) / (2 * h);  // dx/dlat, dx/dlon
        const double c = (y1 - y2) / (2 * h), d = (y3 - y4) / (2 * h);  // dy/dlat, dy/dlon
        const double det = a * d - b * c;
        if (det == 0 || !std::isfinite(det))
            break;
        // One Newton step: the 2x2 Jacobian [a b; c d] is inverted by Cramer's rule to find the
        // change in latitude and longitude that removes the residual (ex, ey).
        la += (d * ex - b * ey) / det;
        lo += (a * ey - c * ex) / det;
    }
    *lat = la;
    *lon = lo;
}

void Projection::toPlane(GeoPoint p, double* x, double* y) const {
    if (kind == rd) {
        // RD metres become network units of 10 m with 300 km taken off y, so the origin (155000,
        // 463000) lands at (15500, 16300).
        wgs84ToRd(p.lat, p.lon, x, y);
        *x = *x / 10.0;
        *y = (*y - rdYShift) / 10.0;
    } else {
        *x = (p.lon - lon0) * degree * earthRadius * cosLat0 / unitMetres;
        *y = (p.lat - latMin) * degree * earthRadius / unitMetres;
    }
}

bool Projection::project(GeoPoint p, uint16_t* x, uint16_t* y) const {
    double fx, fy;
    toPlane(p, &fx, &fy);
    // Rounded before the range check, so 32767.4 is accepted as 32767 while 32767.5 rounds to
    // 32768 and is refused; written as a negated test so a NaN coordinate fails it too.
    fx = std::round(fx);
    fy = std::round(fy);
    if (!(fx >= 0 && fx <= networkLimit && fy >= 0 && fy <= networkLimit))
        return false;
    *x = static_cast<uint16_t>(fx);
    *y = static_cast<uint16_t>(fy);
    return true;
}

GeoPoint Projection::unproject(double x, double y) const {
    GeoPoint p;
    if (kind == rd) {
        // Inverse of toPlane; x and y need not be whole units, so points between grid units
        // unproject as well.
        rdToWgs84(x * 10.0, y * 10.0 + rdYShift, &p.lat, &p.lon);
    } else {
        p.lon = lon0 + x * unitMetres / (degree * earthRadius * cosLat0);
        p.lat = latMin + y * unitMetres / (degree * earthRadius);
    }
    return p;
}

std::string Projection::fileText() const {
    // Numbers with 17 significant digits read back as the same doubles.
    char text[600];
    // Written with %.17g so that parseFileText reads back doubles equal to these; the RD text
    // carries only the unit and the shift, the two values parsing checks.
    if (kind == rd)
        std::snprintf(text, sizeof text,
                      "# Projection of this data set's network coordinates, written by zwr-build.\n"
                      "# x = RD x / unit-metres, y = (RD y - y-shift-metres) / unit-metres\n"
                      "# (RD: Amersfoort / RD New, EPSG:28992, by its approximation polynomials).\n"
                      "projection rd\n"
                      "unit-metres 10\n"
                      "y-shift-metres 300000\n");
    else
        std::snprintf(text, sizeof text,
                      "# Projection of this data set's network coordinates, written by zwr-build.\n"
                      "# x = (lon - lon0) * pi/180 * 6371008.8 * cos(lat0 * pi/180) / unit-metres,\n"
                      "# y = (lat - lat-min) * pi/180 * 6371008.8 / unit-metres (degrees WGS84).\n"
                      "projection local\n"
                      "lat0 %.17g\n"
                      "lon0 %.17g\n"
                      "lat-min %.17g\n"
                      "unit-metres %.17g\n",
                      lat0, lon0, latMin, unitMetres);
    return text;
}

bool Projection::parseFileText(const std::string& text, Projection* projection, std::string* error) {
    std::string kindText;
    double values[4] = {0, 0, 0, 0};  // lat0, lon0, lat-min, unit-metres
    bool seen[4] = {false, false, false, false};
    double rdUnit = 0, rdShift = 0;
    static const char* const keys[4] = {"lat0", "lon0", "lat-min", "unit-metres"};
    size_t start = 0;
    // Lines are split on '\n' with a trailing '\r' dropped; blank lines and lines starting with
    // '#' are skipped, the key runs to the first space and the rest is its value.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        // The projection name is taken as text; with several such lines, or any repeated key, the
        // last one wins.
        if (key == "projection") {
            kindText = value;
            continue;
        }
        char* numberEnd = nullptr;
        const double number = std::strtod(value.c_str(), &numberEnd);
        // A value must parse as a whole finite number: "10 m" or "inf" is refused with the line
        // quoted in the error.
        if (value.empty() || *numberEnd != '\0' || !std::isfinite(number)) {
            *error = "\"" + line + "\" is no setting of a projection";
            return false;
        }
        if (key == "y-shift-metres") {
            rdShift = number;
            continue;
        }
        bool known = false;
        for (int i = 0; i < 4; ++i)
            if (key == keys[i]) {
                values[i] = number;
                seen[i] = known = true;
            }
        // unit-metres is both one of the four local keys and the RD unit, so the same line fills
        // both.
        if (key == "unit-metres")
            rdUnit = number;
        if (!known) {
            *error = "unknown setting \"" + key + "\"";
            return false;
        }
    }
    if (kindText == "rd") {
        // An RD setting is accepted only with exactly unit 10 and shift 300000, the values toPlane
        // hard-codes; local keys present in an RD text are read but then ignored.
        if (rdUnit != 10 || rdShift != rdYShift) {
            *error = "an RD projection other than units of 10 m with y less 300 km";
            return false;
        }
        *projection = rdProjection();
        return true;
    }
    if (kindText == "local") {
        for (int i = 0; i < 4; ++i)
            if (!seen[i]) {
                *error = std::string("the local projection lacks ") + keys[i];
                return false;
            }
        // unit-metres must be positive and lat0 strictly inside ±90, which keeps cosLat0 away from
        // zero for the divisions in unproject; cosLat0 is computed here, not read.
        if (!(values[3] > 0) || std::fabs(values[0]) >= 90 || std::fabs(values[2]) > 90) {
            *error = "the local projection's parameters are out of range";
            return false;
        }
        Projection p;
        p.kind = Projection::local;
        p.lat0 = values[0];
        p.lon0 = values[1];
        p.latMin = values[2];
        p.unitMetres = values[3];
        p.cosLat0 = std::cos(p.lat0 * degree);
        *projection = p;
        return true;
    }
    *error = kindText.empty() ? "no projection named" : "unknown projection \"" + kindText + "\"";
    return false;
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
    // With no points the projection is returned with only its kind set.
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
    // A plain latitude-longitude box; an empty list counts as inside.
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

}  // namespace zwr::build
