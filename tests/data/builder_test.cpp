// The builder's parts: character set, projection, sources, names with
// markers, corridor network and the all-or-nothing output directory.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "data/data_support.h"
#include "names/nameindex.h"
#include "network/network.h"
#include "zwr-build/build.h"

namespace zwr {

using namespace datatest;
using namespace build;

namespace {

// Each case pairs UTF-8 input with the CP437 bytes expected back. Letters that have a CP437 code
// get it. The IJ ligature becomes the two ASCII letters. L-stroke and z-acute lose their marks. A
// character with no equivalent, or a multi-byte sequence cut off at the end, becomes a single '?'.
TEST(Cp437, ConvertsDutchLettersAndFallsBackToAscii) {
    const struct {
        const char* utf8;
        const char* cp437;
    } cases[] = {
        {"Sint Odili\xC3\xABnberg", "Sint Odili\x89nberg"},  // e-diaeresis
        {"Caf\xC3\xA9", "Caf\x82"},                          // e-acute
        {"W\xC3\xA2ltersw\xC3\xA2ld", "W\x83ltersw\x83ld"},  // a-circumflex
        {"\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         "L\xA2"
         "dz"},                                // L-stroke, o-acute, z-acute
        {"\xC4\xB2sselmonde", "IJsselmonde"},  // the IJ ligature
        {"\xE2\x82\xAC 5", "? 5"},             // no euro sign in CP437
        {"bad \xC3", "bad ?"},                 // cut sequence
    };
    // Streaming the UTF-8 input into the failure message shows which case failed.
    for (const auto& c : cases)
        EXPECT_EQ(utf8ToCp437(c.utf8), c.cp437) << c.utf8;
}

// The RD grid is tested three ways: its origin lands on its false origin, distances keep one scale
// in every direction, and network units are the metres divided by 10 after taking 300 km off y.
TEST(Projection, RdGridKeepsOriginAndScale) {
    double x, y;
    wgs84ToRd(52.15517440, 5.38720621, &x, &y);
    // Both checks have a tolerance of 0.01, i.e. 1 cm, so the forward formula must land on the
    // false origin itself.
    EXPECT_NEAR(x, 155000.0, 0.01);
    EXPECT_NEAR(y, 463000.0, 0.01);
    // Equal scale across and down: grid distances match the (spherical) great
    // circle to within the grid's distortion and the earth's flattening.
    const GeoPoint pts[] = {
        {53.2194, 6.5665}, {50.8514, 5.6910}, {51.4416, 3.5737}, {52.2215, 6.8937}, {52.9563, 4.7600}};
    // Each ordered pair of the five spread-out points is checked, so both directions of every pair
    // are compared.
    for (const GeoPoint& a : pts)
        for (const GeoPoint& b : pts) {
            // Pairs are skipped by address rather than by value, so only a point against itself is
            // left out. A zero great-circle distance would make the ratio undefined.
            if (&a == &b)
                continue;
            double ax, ay, bx, by;
            wgs84ToRd(a.lat, a.lon, &ax, &ay);
            wgs84ToRd(b.lat, b.lon, &bx, &by);
            const double grid = std::hypot(ax - bx, ay - by);
            // The grid distance over the great-circle distance must lie between 0.995 and 1.005.
            EXPECT_NEAR(grid / greatCircleMetres(a, b), 1.0, 0.005);
        }
    // Network units: 10 m, y less 300 km, everything within signed 16 bits.
    uint16_t nx, ny;
    // Worked numbers: x is 155000 m / 10 = 15500, and y is (463000 - 300000) m / 10 = 16300.
    ASSERT_TRUE(rdProjection().project(GeoPoint{52.15517440, 5.38720621}, &nx, &ny));
    EXPECT_EQ(nx, 15500);
    EXPECT_EQ(ny, 16300);
    // Latitude 40 lies far outside the grid's range of units, so project must report failure
    // instead of wrapping into 16 bits.
    EXPECT_FALSE(rdProjection().project(GeoPoint{40.0, 5.0}, &nx, &ny));
}

// localProjection is built from the region's points. The first point, the south-west corner here,
// becomes (0,0), and one unit scale serves both axes.
TEST(Projection, LocalProjectionFitsTheRegionWithEqualUnits) {
    const std::vector<GeoPoint> pts = {{37.0, -123.0}, {38.5, -121.0}};
    const Projection p = localProjection(pts);
    uint16_t x0, y0, x1, y1;
    ASSERT_TRUE(p.project(pts[0], &x0, &y0));
    ASSERT_TRUE(p.project(pts[1], &x1, &y1));
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(y0, 0);
    // The far corner must fit within 32000 units.
    EXPECT_LE(std::max(x1, y1), 32000);
    // Whole metres per unit: the region fills most of the range.
    EXPECT_GT(std::max(x1, y1), 32000.0 * (p.unitMetres - 1) / p.unitMetres);
    // A north-south and an east-west stretch of the same length get the same units.
    const GeoPoint c{37.75, -122.0};
    const double d = 20000.0;
    // A north offset of d metres is d/R radians of latitude. An east offset divides by
    // R·cos(lat0), so both stretches measure 20 km at the projection's reference latitude.
    const GeoPoint north{c.lat + d / 6371008.8 * 180 / M_PI, c.lon};
    const GeoPoint east{c.lat, c.lon + d / (6371008.8 * std::cos(p.lat0 * M_PI / 180)) * 180 / M_PI};
    uint16_t cx, cy, nx, ny, ex, ey;
    ASSERT_TRUE(p.project(c, &cx, &cy) && p.project(north, &nx, &ny) && p.project(east, &ex, &ey));
    // The uint16_t values promote to int before subtracting. A tolerance of 1 unit allows for
    // rounding at each end.
    EXPECT_NEAR(ny - cy, ex - cx, 1);
}

// Back from the plane to the globe: the inverse of each projection returns
// every point of its area to within 1 m, the RD one agrees with the grid's
// own origin, and the projection file gives the same projection again.
TEST(Projection, RoundTripsOverTheDataAreaAndThroughItsFile) {
    // rdToWgs84 undoes wgs84ToRd. At the grid origin, both directions must agree within 1 m.
    double lat, lon;
    rdToWgs84(155000.0, 463000.0, &lat, &lon);  // Amersfoort
    EXPECT_LT(greatCircleMetres({lat, lon}, {52.15517, 5.38721}), 1.0);
    double x, y;
    wgs84ToRd(52.15517, 5.38721, &x, &y);
    EXPECT_LT(std::hypot(x - 155000.0, y - 463000.0), 1.0);

    // A small extent tests the local projection where the region is only a few kilometres across.
    const Projection local = localProjection({{43.70, 7.38}, {43.76, 7.45}});  // Monaco's extent
    const struct {
        const char* name;
        Projection projection;
        double latMin, latMax, lonMin, lonMax;
    } areas[] = {
        {"rd", rdProjection(), 50.70, 53.60, 3.30, 7.30},
        {"local", local, 43.70, 43.76, 7.38, 7.45},
        {"local wide", localProjection({{37.0, -123.0}, {38.5, -121.0}}), 37.0, 38.5, -123.0, -121.0},
    };
    // A 21 by 21 lattice covers each box edge to edge, since i and j run from 0 to 20. The worst
    // round-trip error over the lattice must stay under 1 m.
    for (const auto& a : areas) {
        SCOPED_TRACE(a.name);
        double worst = 0;
        for (int i = 0; i <= 20; ++i)
            for (int j = 0; j <= 20; ++j) {
                const GeoPoint p{a.latMin + (a.latMax - a.latMin) * i / 20,
                                 a.lonMin + (a.lonMax - a.lonMin) * j / 20};
                double px, py;
                // toPlane gives unrounded plane coordinates. That way the round trip measures the
                // formulas and not the 16-bit rounding.
                a.projection.toPlane(p, &px, &py);
                worst = std::max(worst, greatCircleMetres(p, a.projection.unproject(px, py)));
            }
        EXPECT_LT(worst, 1.0);

        // Parsing the file text must restore the projection exactly. Kind, cosLat0 and unitMetres
        // compare with ==, and unprojecting the same coordinates yields identical doubles, so the
        // text must carry enough digits.
        Projection read;
        std::string error;
        ASSERT_TRUE(Projection::parseFileText(a.projection.fileText(), &read, &error)) << error;
        EXPECT_EQ(read.fileText(), a.projection.fileText());
        EXPECT_EQ(read.kind, a.projection.kind);
        EXPECT_EQ(read.cosLat0, a.projection.cosLat0);
        EXPECT_EQ(read.unitMetres, a.projection.unitMetres);
        // The same network coordinates lead to the same point.
        const GeoPoint g = a.projection.unproject(1234.0, 2345.0), h = read.unproject(1234.0, 2345.0);
        EXPECT_EQ(g.lat, h.lat);
        EXPECT_EQ(g.lon, h.lon);
    }

    // Each bad text must be refused with a non-empty error. The cases are: empty text, an unknown
    // kind, an rd text with a 1 m unit instead of 10, a local text lacking unit-metres, a zero
    // unit, a non-numeric lat0, and an unknown key.
    const char* bad[] = {
        "",
        "projection mercator\n",
        "projection rd\nunit-metres 1\ny-shift-metres 300000\n",
        "projection local\nlat0 43\nlon0 7\nlat-min 43\n",
        "projection local\nlat0 43\nlon0 7\nlat-min 43\nunit-metres 0\n",
        "projection local\nlat0 x\nlon0 7\nlat-min 43\nunit-metres 2\n",
        "projection rd\nunit-metres 10\ny-shift-metres 300000\ncolour blue\n",
    };
    for (const char* text : bad) {
        Projection p;
        std::string error;
        EXPECT_FALSE(Projection::parseFileText(text, &p, &error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

// TopoJSON arcs hold a first position followed by deltas. With scale 1 and translate 0, arc 0
// decodes to (4,52), (5,52), (5,53), and arc 1 runs from (5,53) back to (4,52).
TEST(TopoJson, DecodesQuantizedArcsAndDropsFarPolygons) {
    const std::string dir = makeTempDir("topo");
    // Arc 0: (4,52) (5,52) (5,53); arc 1 closes back to (4,52); arc 2 lies in
    // the Caribbean. Scale 1, translate 0: positions are degrees.
    writeText(dir + "/t.json",
              R"({"type":"Topology","transform":{"scale":[1,1],"translate":[0,0]},
                  "objects":{"countries":{"type":"GeometryCollection","geometries":[
                    {"type":"Polygon","arcs":[[0]],"id":"056"},
                    {"type":"MultiPolygon","arcs":[[[0,1]],[[2]]],"id":"528","properties":{"name":"N"}}]}},
                  "arcs":[[[4,52],[1,0],[0,1]],[[5,53],[-1,-1]],[[-68,12],[1,0],[0,1],[-1,-1]]]})");
    std::vector<std::vector<GeoPoint>> lines;
    std::string error;
    // Only country "528" is read, so polygon "056" is ignored. Of its MultiPolygon, the part near
    // longitude 4 to 5 is kept under these limits, while the Caribbean part at longitude -68 is
    // dropped.
    ASSERT_EQ(readTopoJsonBorder(dir + "/t.json", "528", -30, 60, &lines, &error), 0) << error;
    ASSERT_EQ(lines.size(), 1u);
    // Joining arcs 0 and 1 gives 3 + 2 = 5 points. The shared end (5,53) appears twice, at index 2
    // and index 3.
    ASSERT_EQ(lines[0].size(), 5u);
    EXPECT_DOUBLE_EQ(lines[0][1].lon, 5.0);
    EXPECT_DOUBLE_EQ(lines[0][2].lat, 53.0);
    EXPECT_DOUBLE_EQ(lines[0][4].lon, 4.0);
    EXPECT_DOUBLE_EQ(lines[0][4].lat, 52.0);
    // A reversed arc (~0) runs backwards.
    writeText(dir + "/r.json",
              R"({"type":"Topology","objects":{"c":{"type":"GeometryCollection","geometries":[
                    {"type":"Polygon","arcs":[[-1]],"id":528}]}},"arcs":[[[4,52],[5,52],[5,53]]]})");
    lines.clear();
    // Arc index -1 is the bitwise complement of 0, so arc 0 is read backwards, starting at (5,53)
    // and ending at (4,52).
    ASSERT_EQ(readTopoJsonBorder(dir + "/r.json", "528", -30, 60, &lines, &error), 0) << error;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_DOUBLE_EQ(lines[0][0].lat, 53.0);
    EXPECT_DOUBLE_EQ(lines[0][2].lon, 4.0);
    removeDir(dir);
}

// The piece (joined by roads, either way) of each node: one number per
// piece, the same for every node in it.
std::vector<uint32_t> piecesOfRoads(const DataSet& d) {
    // The function is a union-find: every node starts as its own root, and each road merges the
    // roots of its two ends.
    std::vector<uint32_t> parent(d.nodes.size());
    for (uint32_t i = 0; i < parent.size(); ++i)
        parent[i] = i;
    // std::function lets the lambda call itself. The assignment inside compresses the path, so
    // later finds are short.
    std::function<uint32_t(uint32_t)> find = [&](uint32_t x) {
        return parent[x] == x ? x : parent[x] = find(parent[x]);
    };
    // Roads are merged without regard to direction, so one-way roads still join their ends into
    // one piece.
    for (const DataSetRoad& road : d.roads)
        parent[find(road.a)] = find(road.b);
    // Each node's final root serves as the piece number. Two nodes share a number exactly when
    // roads connect them.
    std::vector<uint32_t> piece(d.nodes.size());
    for (uint32_t i = 0; i < piece.size(); ++i)
        piece[i] = find(i);
    return piece;
}

// A small country: GeoNames rows, name rules and a corridor file.
class SmallCountry : public ::testing::Test {
protected:
    // Each test gets a fresh temporary directory with three input files. The tests below overwrite
    // single files before building.
    void SetUp() override {
        dir_ = makeTempDir("small");
        // Each row is a tab-separated GeoNames line: id, name, ASCII name, latitude, longitude,
        // feature class P, feature code, country, admin1 code and population, with the remaining
        // columns left empty or fixed.
        auto row = [](int id, const char* name, double lat, double lon, const char* code, const char* admin1,
                      long pop, const char* country = "NL") {
            char line[400];
            std::snprintf(
                line, sizeof line,
                "%d\t%s\t%s\t\t%.5f\t%.5f\tP\t%s\t%s\t\t%s\t\t\t\t%ld\t\t0\tEurope/Amsterdam\t2020-01-01\n",
                id, name, name, lat, lon, code, country, admin1, pop);
            return std::string(line);
        };
        // The rows set up every case the tests expect. Beek appears twice with similar
        // populations, and Hengelo twice with one more than three times the other. Wijk is a PPLX
        // section, Grensdorp lies in another country, and Verstad lies far to the north-east of
        // Middelstad.
        writeText(dir_ + "/geonames.txt", row(1, "Grootstad", 52.00, 5.00, "PPL", "09", 150000) +
                                              row(2, "Middelstad", 52.10, 5.10, "PPL", "09", 20000) +
                                              row(3, "Dorp", 52.05, 5.30, "PPL", "09", 800) +
                                              row(4, "Beek", 52.20, 5.00, "PPL", "05", 8415) +
                                              row(5, "Beek", 52.21, 5.20, "PPL", "06", 5185) +
                                              row(6, "Hengelo", 52.30, 5.10, "PPLA2", "15", 102773) +
                                              row(7, "Hengelo", 52.32, 5.30, "PPL", "03", 4510) +
                                              row(8, "Wijk", 52.01, 5.01, "PPLX", "09", 30000) +
                                              row(9, "Engels", 52.40, 5.40, "PPL", "09", 12000) +
                                              row(10, "Verstad", 53.40, 6.50, "PPL", "09", 30000) +
                                              row(11, "Grensdorp", 51.00, 5.00, "PPL", "01", 1000, "BE"));
        // The first rule renames Engels to Hollands and adds two other names. The place rule adds
        // Nieuwdorp at a given position with population 600.
        writeText(dir_ + "/names.txt",
                  "# rules\nEngels | Hollands | Anglia, Engelsestad\nplace Nieuwdorp | 52.06 5.35 | 600\n");
        writeText(dir_ + "/corridors.txt",
                  "# test\nJ Knooppunt Kruis | 52.05 5.05\n"
                  "R A1;E30 | motorway | Grootstad > Kp Kruis > Middelstad > Verstad\n"
                  "R N2 | trunk | Kp Kruis > Knooppunt Kruis > Hollands\n");
    }
    void TearDown() override { removeDir(dir_); }
    // Only the three input paths are set. Every other build option keeps its default.
    BuildOptions options() {
        BuildOptions o;
        o.geonames = dir_ + "/geonames.txt";
        o.names = dir_ + "/names.txt";
        o.corridors = dir_ + "/corridors.txt";
        return o;
    }
    // Names are compared with their markers and suffixes included. The first match is returned, or
    // nullptr when there is none.
    const DataSetNode* named(const BuildResult& r, const std::string& name) {
        for (const DataSetNode& n : r.data.nodes)
            if (n.name == name)
                return &n;
        return nullptr;
    }
    std::string dir_;
};

TEST_F(SmallCountry, CorridorFileNeedsDistinctStops) {
    // "Kp Kruis > Knooppunt Kruis" names the same junction twice in a row.
    BuildResult r;
    std::string error;
    EXPECT_EQ(buildDataSet(options(), &r, &error), -1);
    // The error must carry the file name and line number of the offending stop list.
    EXPECT_NE(error.find("corridors.txt:4:"), std::string::npos) << error;
    EXPECT_NE(error.find("twice in a row"), std::string::npos) << error;
}

// The expected markers are none for a city, * for a town, + for a village and ~ for a junction.
// When two places share a name and neither has three times the other's population, both get a
// province suffix. Otherwise only the smaller one does.
TEST_F(SmallCountry, NamesGetMarkersProvincesAndExtraNames) {
    writeText(
        dir_ + "/corridors.txt",
        "J Knooppunt Kruis | 52.05 5.05\nR A1;E30 | motorway | Grootstad > Kp Kruis > Middelstad > Verstad\n"
        "R N2 | trunk | Kp Kruis > Hollands\n");
    BuildResult r;
    std::string error;
    ASSERT_EQ(buildDataSet(options(), &r, &error), 0) << error;
    struct Want {
        const char* name;
        std::vector<std::string> extra;
    };
    const Want wants[] = {
        {"Grootstad", {}},                    // a city: no marker
        {"*Middelstad", {"Middelstad"}},      // a town
        {"+Dorp", {"Dorp"}},                  // a village
        {"+Beek (L)", {"Beek", "Beek (L)"}},  // same name, neither three times the other
        {"+Beek (NB)", {"Beek", "Beek (NB)"}},
        {"Hengelo", {}},  // the big one keeps its name
        {"+Hengelo (GLD)", {"Hengelo", "Hengelo (GLD)"}},
        {"*Hollands", {"Anglia", "Engelsestad", "Hollands"}},  // renamed, with other names
        {"+Nieuwdorp", {"Nieuwdorp"}},                         // added by the name rules
        {"~Knooppunt Kruis", {}},
    };
    for (const Want& w : wants) {
        const DataSetNode* n = named(r, w.name);
        ASSERT_NE(n, nullptr) << w.name;
        // extraNames must match in content and order. The unmarked city and the junction expect
        // none.
        EXPECT_EQ(n->extraNames, w.extra) << w.name;
    }
    EXPECT_EQ(named(r, "*Wijk"), nullptr);       // a section of a place
    EXPECT_EQ(named(r, "+Grensdorp"), nullptr);  // another country
    // The ten places are Grootstad, Middelstad, Dorp, two Beeks, two Hengelos, Hollands, Verstad
    // and Nieuwdorp. The split node comes from the Middelstad to Verstad link.
    EXPECT_EQ(r.data.nodes.size(), 12u);         // 10 places, 1 junction, 1 split node
}

TEST_F(SmallCountry, RoadsHaveDetourLengthsAreSplitAndFormOnePiece) {
    writeText(
        dir_ + "/corridors.txt",
        "J Knooppunt Kruis | 52.05 5.05\nR A1;E30 | motorway | Grootstad > Kp Kruis > Middelstad > Verstad\n"
        "R N2 | trunk | Kp Kruis > Hollands\n");
    BuildResult r;
    std::string error;
    ASSERT_EQ(buildDataSet(options(), &r, &error), 0) << error;
    const DataSet& d = r.data;
    auto indexOf = [&](const std::string& name) {
        for (uint32_t i = 0; i < d.nodes.size(); ++i)
            if (d.nodes[i].name == name)
                return i;
        return UINT32_MAX;
    };
    const uint32_t groot = indexOf("Grootstad"), kruis = indexOf("~Knooppunt Kruis");
    bool found = false;
    for (const DataSetRoad& road : d.roads) {
        if (!((road.a == groot && road.b == kruis) || (road.a == kruis && road.b == groot)))
            continue;
        found = true;
        // The Grootstad to Kruis link keeps the corridor's class and its full A1;E30 name.
        EXPECT_EQ(road.roadClass, roadclass::motorway);
        EXPECT_EQ(road.name, "A1;E30");
        const double gc = greatCircleMetres(GeoPoint{52.00, 5.00}, GeoPoint{52.05, 5.05});
        // Distance is the great-circle metres times the class's detour factor, divided by 100 and
        // rounded. Road distances are therefore in 100 m units.
        EXPECT_EQ(road.distance, std::lround(gc * detourFactor(roadclass::motorway) / 100.0));
    }
    EXPECT_TRUE(found);
    // Middelstad - Verstad is about 180 km: two links through an unnamed node.
    const uint32_t mid = indexOf("*Middelstad"), ver = indexOf("*Verstad");
    const double gc = greatCircleMetres(GeoPoint{52.10, 5.10}, GeoPoint{53.40, 6.50});
    const long total = std::lround(gc * detourFactor(roadclass::motorway) / 100.0);
    // A single link holds at most 1023 units, as the write checks below enforce. Since this total
    // exceeds that, the build must split the link.
    ASSERT_GT(total, 1023);
    long sum = 0;
    int pieces = 0;
    for (const DataSetRoad& road : d.roads) {
        // Only the halves of the split link are counted. They are the links that touch Middelstad
        // or Verstad and have an unnamed end.
        const bool touches = road.a == mid || road.b == mid || road.a == ver || road.b == ver;
        const bool unnamedEnd = d.nodes[road.a].name.empty() || d.nodes[road.b].name.empty();
        if (touches && unnamedEnd) {
            EXPECT_LE(road.distance, 1023);
            sum += road.distance;
            ++pieces;
        }
    }
    EXPECT_EQ(pieces, 2);
    // The halves must add up to the rounded total exactly, so splitting loses no distance to
    // rounding.
    EXPECT_EQ(sum, total);
    // Dorp and the others off the corridors hang on local roads: one piece.
    const std::vector<uint32_t> piece = piecesOfRoads(d);
    // Every node, including those away from the corridors, must fall in the same piece as node 0.
    for (uint32_t i = 0; i < piece.size(); ++i)
        EXPECT_EQ(piece[i], piece[0]) << d.nodes[i].name;
    for (const DataSetRoad& road : d.roads)
        if (road.a == indexOf("+Dorp") || road.b == indexOf("+Dorp")) {
            EXPECT_EQ(road.roadClass, roadclass::local);
        }
}

TEST_F(SmallCountry, LocalRoadsDoNotCrossWater) {
    const std::string roads = "R A1 | motorway | Grootstad > Middelstad\n";
    // The lambda looks for a link between the two names in either direction.
    auto linked = [&](const BuildResult& r, const std::string& a, const std::string& b) {
        for (const DataSetRoad& road : r.data.roads) {
            const std::string& na = r.data.nodes[road.a].name;
            const std::string& nb = r.data.nodes[road.b].name;
            if ((na == a && nb == b) || (na == b && nb == a))
                return true;
        }
        return false;
    };
    BuildResult dry, wet;
    std::string error;
    writeText(dir_ + "/corridors.txt", roads);
    ASSERT_EQ(buildDataSet(options(), &dry, &error), 0) << error;
    // Dorp (52.05, 5.30) and Nieuwdorp (52.06, 5.35) lie close together, so without water a local
    // road joins them.
    EXPECT_TRUE(linked(dry, "+Dorp", "+Nieuwdorp"));  // 3.6 km apart: nearest neighbours
    // The B line runs north-south at longitude 5.32, between the two places. A local road between
    // them would cross it, so none is made.
    writeText(dir_ + "/corridors.txt", roads + "B Stroom | 51.90 5.32 > 52.20 5.32\n");
    ASSERT_EQ(buildDataSet(options(), &wet, &error), 0) << error;
    EXPECT_FALSE(linked(wet, "+Dorp", "+Nieuwdorp"));
    writeText(dir_ + "/corridors.txt", roads + "B Stroom | 51.90 5.32\n");
    EXPECT_EQ(buildDataSet(options(), &wet, &error), -1);
    EXPECT_NE(error.find("corridors.txt:2:"), std::string::npos) << error;
}

// A name rule with a position renames the place of that name near it and
// leaves the other place of the name as it was; a position that is not one
// is refused with its line.
TEST_F(SmallCountry, NameRuleAtAPositionRenamesThatPlaceAlone) {
    writeText(dir_ + "/corridors.txt", "R A1 | motorway | Grootstad > Middelstad\n");
    // The position lies closest to the Beek at 52.21, 5.20, so only that Beek is renamed.
    writeText(dir_ + "/names.txt", "# rules\nBeek @ 52.2105 5.2010 | Beek aan de Stroom | Stroombeek\n");
    BuildResult r;
    std::string error;
    ASSERT_EQ(buildDataSet(options(), &r, &error), 0) << error;
    const DataSetNode* renamed = named(r, "+Beek aan de Stroom");
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->extraNames, (std::vector<std::string>{"Beek aan de Stroom", "Stroombeek"}));
    // With one Beek renamed, the other is alone under its name and loses its province suffix.
    EXPECT_NE(named(r, "+Beek"), nullptr) << "the other Beek keeps its name, now alone";
    EXPECT_EQ(named(r, "+Beek (NB)"), nullptr);

    for (const char* bad : {"Beek @ 52.21 | Beek aan de Stroom |\n", "Beek @ 52.21 5.20 6 | X |\n",
                            "@ 52.21 5.20 | X |\n", "Beek @ 95 5.20 | X |\n"}) {
        SCOPED_TRACE(bad);
        writeText(dir_ + "/names.txt", std::string("# rules\n") + bad);
        EXPECT_EQ(buildDataSet(options(), &r, &error), -1);
        EXPECT_NE(error.find("names.txt:2:"), std::string::npos) << error;
        EXPECT_NE(error.find("latitude longitude"), std::string::npos) << error;
    }
}

// North of the water lie Hollands and Verstad, which only local roads join:
// a car ferry of the ferry class joins them to the rest, as long as its
// crossing; without one, a place no car reaches keeps its piece apart (no
// join across the water); a ferry to such a place, or a bad ferry line, is
// refused.
TEST_F(SmallCountry, CarFerriesAndPlacesNoCarReaches) {
    // The Zee line at latitude 52.35 cuts off Hollands (52.40) and Verstad (53.40) from every
    // place to the south.
    const std::string roads = "R A1 | motorway | Grootstad > Middelstad\nB Zee | 52.35 4.90 > 52.35 5.60\n";
    auto pieceOf = [](const DataSet& d) {
        const std::vector<uint32_t> pieces = piecesOfRoads(d);
        std::map<std::string, uint32_t> piece;
        for (uint32_t i = 0; i < d.nodes.size(); ++i)
            piece[d.nodes[i].name] = pieces[i];
        return piece;
    };
    BuildResult r;
    std::string error;

    writeText(dir_ + "/corridors.txt", roads + "F Veer Noord | Middelstad > Hollands | 12.5\n");
    ASSERT_EQ(buildDataSet(options(), &r, &error), 0) << error;
    int ferries = 0;
    for (const DataSetRoad& road : r.data.roads) {
        if (road.roadClass != roadclass::ferry)
            continue;
        ++ferries;
        // A ferry's length is given in kilometres and stored in 100 m units with no detour factor:
        // 12.5 km becomes 125.
        EXPECT_EQ(road.distance, 125);
        EXPECT_EQ(road.name, "Veer Noord");
        const std::set<std::string> ends = {r.data.nodes[road.a].name, r.data.nodes[road.b].name};
        EXPECT_EQ(ends, (std::set<std::string>{"*Middelstad", "*Hollands"}));
    }
    EXPECT_EQ(ferries, 1);
    auto piece = pieceOf(r.data);
    // Verstad reaches the main piece only through Hollands and the ferry.
    EXPECT_EQ(piece["*Verstad"], piece["Grootstad"]);
    EXPECT_EQ(piece["*Hollands"], piece["Grootstad"]);

    // Marking Verstad as a place no car reaches leaves the north without a ferry. Hollands, on the
    // same side of the water, stays apart from the main piece too.
    writeText(dir_ + "/corridors.txt", roads + "C Eiland | Verstad\n");
    ASSERT_EQ(buildDataSet(options(), &r, &error), 0) << error;
    piece = pieceOf(r.data);
    EXPECT_NE(piece["*Verstad"], piece["Grootstad"]);
    EXPECT_NE(piece["*Hollands"], piece["Grootstad"]) << "Hollands shares the island";
    EXPECT_EQ(piece["+Dorp"], piece["Grootstad"]);
    for (const DataSetRoad& road : r.data.roads)
        EXPECT_NE(road.roadClass, roadclass::ferry);

    const struct {
        std::string lines;
        std::string message;
    } bad[] = {
        {"F Veer Noord | Middelstad > Hollands | 12.5\nC Eiland | Hollands\n", "two places that cars reach"},
        {"F Veer Noord | Middelstad > Nergensdorp | 12.5\n", "unknown place 'Nergensdorp'"},
        {"C Eiland | Nergensdorp\n", "unknown place 'Nergensdorp'"},
        {"F Veer Noord | Middelstad > Hollands\n", "expected 'F name | place > place | kilometres'"},
        {"F Veer Noord | Middelstad > Hollands | 0\n", "0.1 to 6000 km"},
        {"F Veer Noord | Middelstad | 12.5\n", "expected 'F name"},
        {"C Eiland |\n", "expected 'C name | place"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.lines);
        writeText(dir_ + "/corridors.txt", roads + b.lines);
        EXPECT_EQ(buildDataSet(options(), &r, &error), -1);
        EXPECT_NE(error.find("corridors.txt:3:"), std::string::npos) << error;
        EXPECT_NE(error.find(b.message), std::string::npos) << error;
    }
}

TEST_F(SmallCountry, FailedWriteLeavesNoDirectoryAndAnExistingOneKeepsItsOtherFiles) {
    writeText(dir_ + "/corridors.txt", "R A1 | motorway | Grootstad > Middelstad\n");
    BuildResult r;
    std::string error;
    ASSERT_EQ(buildDataSet(options(), &r, &error), 0) << error;
    // A name the extra-name file cannot hold makes writing fail half-way.
    DataSet bad = r.data;
    // A 60-character extra name is well over the 49-character limit checked below.
    bad.nodes[0].extraNames.push_back(std::string(60, 'x'));
    EXPECT_EQ(writeDataDirectory(dir_ + "/out", bad, nullptr, &error), -1);
    // After the failure, neither the output directory nor any ".tmp-" entry may remain in the
    // parent directory.
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/out"));
    for (const std::string& f : listDir(dir_))
        EXPECT_EQ(f.find(".tmp-"), std::string::npos) << f;
    // Into an existing directory: the ".ra" files are replaced, others stay.
    std::filesystem::create_directory(dir_ + "/out");
    writeText(dir_ + "/out/notes.md", "kept");
    writeText(dir_ + "/out/zevdata.ra", "old");
    ASSERT_EQ(writeDataDirectory(dir_ + "/out", r.data, nullptr, &error), 0) << error;
    EXPECT_EQ(readBytes(dir_ + "/out/notes.md"), "kept");
    EXPECT_NE(readBytes(dir_ + "/out/zevdata.ra"), "old");
    // The count is notes.md plus the files written. zevdata.ra was overwritten rather than added.
    EXPECT_EQ(listDir(dir_ + "/out").size(), 11u);
    for (const std::string& f : listDir(dir_))
        EXPECT_EQ(f.find(".tmp-"), std::string::npos) << f;
    // With the projection, its file comes along.
    ASSERT_EQ(writeDataDirectory(dir_ + "/out", r.data, r.projection, nullptr, &error), 0) << error;
    EXPECT_EQ(readBytes(dir_ + "/out/projection.txt"), r.projection.fileText());
    EXPECT_EQ(listDir(dir_ + "/out").size(), 12u);
}

}  // namespace

// writeDataSet itself, read back by the planner's own look-ups.
namespace {

// There are five nodes: two named Beek, one unnamed, one village with an extra name, and one
// junction. The third road has the largest distance allowed, 1023, and unlike the others its last
// flag is false. The border holds two segments of four signed values, one of them negative.
DataSet smallSet() {
    DataSet d;
    d.nodes = {{100, 400, "Beek", {"Beek (L)"}},
               {200, 100, "", {}},
               {300, 300, "Beek", {}},
               {400, 200, "+Abbekerk", {"Abbekerk"}},
               {500, 500, "~Knooppunt Oost", {}}};
    d.roads = {{0, 1, roadclass::motorway, 12, "A2;E25", true, true},
               {1, 2, roadclass::local, 7, "", true, true},
               {2, 3, roadclass::trunk, 1023, "N9", true, false},
               {3, 4, roadclass::motorway, 5, "A2;E25", true, true}};
    d.border = {{1, 2, 3, 4}, {3, 4, -5, 6}};
    return d;
}

TEST(WriteDataSet, NamesIndexesAndRoadNamesReadBackThroughThePlanner) {
    const std::string dir = makeTempDir("dataset");
    const DataSet d = smallSet();
    WrittenNetwork w;
    std::string error;
    ASSERT_EQ(writeDataSet(dir, d, &w, &error), 0) << error;
    // bound.ra holds the eight border values in order as little-endian 16-bit words, with -5 in
    // two's complement.
    EXPECT_EQ(readBytes(dir + "/bound.ra"),
              std::string("\x01\x00\x02\x00\x03\x00\x04\x00\x03\x00\x04\x00\xFB\xFF\x06\x00", 16));
    // The planner loads the directory just written. The look-ups below read that loaded state
    // until unloadPlanner is called.
    ASSERT_EQ(loadPlanner(dir), 0);
    for (size_t i = 0; i < d.nodes.size(); ++i) {
        // nodeIdOf maps each data-set node index to its planner node id. An unnamed node must have
        // no place name.
        const char* name = placeNameOfNode(w.nodeIdOf[i]);
        if (d.nodes[i].name.empty()) {
            EXPECT_EQ(name, nullptr);
        } else {
            ASSERT_NE(name, nullptr) << i;
            EXPECT_EQ(std::string(name), d.nodes[i].name);
        }
    }
    // Two places of one name: each its own entry, in node order.
    const Ordinal first = placeOrdinalOfText("Beek");
    ASSERT_NE(first, noOrdinal);
    // Ordinals of equal names follow node id order, so the smaller id gets the first ordinal.
    EXPECT_EQ(nodeOfPlaceOrdinal(first), std::min(w.nodeIdOf[0], w.nodeIdOf[2]));
    EXPECT_EQ(nodeOfPlaceOrdinal(first + 1), std::max(w.nodeIdOf[0], w.nodeIdOf[2]));
    // Extra names continue the ordinals and lead to their node.
    EXPECT_EQ(placeNameCount(), 4);
    EXPECT_GE(placeOrdinalOfText("Abbek"), 4);
    EXPECT_EQ(nodeOfPlaceText("Abbek"), w.nodeIdOf[3]);
    EXPECT_EQ(nodeOfPlaceText("Beek (L)"), w.nodeIdOf[0]);
    // Every link record names its road; one-way roads keep their direction.
    for (uint32_t k = 0; k < network.linkCount; ++k) {
        const DataSetRoad& road = d.roads[w.roadOfLink[k]];
        const char* name = roadNameOfLink(static_cast<LinkId>(k));
        if (road.name.empty()) {
            EXPECT_EQ(name, nullptr) << k;
        } else {
            ASSERT_NE(name, nullptr) << k;
            EXPECT_EQ(std::string(name), road.name);
        }
        EXPECT_EQ(network.links[k].distance, road.distance);
    }
    // linksSymmetric must report no mismatch between the links of the loaded network.
    EXPECT_EQ(linksSymmetric(), 0);
    unloadPlanner();
    removeDir(dir);
}

// Each case breaks one limit of the file format on an otherwise valid set. The limits are distance
// 1023, class 15, node indexes below the node count, extra names of 49 characters, no line feeds,
// node count below 65536, and a non-zero distance scale.
TEST(WriteDataSet, RefusesWhatTheFilesCannotHold) {
    const struct {
        const char* what;
        void (*spoil)(DataSet*);
        const char* message;
    } cases[] = {
        {"distance", [](DataSet* d) { d->roads[0].distance = 1024; }, "distance above 1023"},
        {"class", [](DataSet* d) { d->roads[0].roadClass = 16; }, "road class above 15"},
        {"end node", [](DataSet* d) { d->roads[0].b = 9; }, "end node out of range"},
        {"long extra name", [](DataSet* d) { d->nodes[0].extraNames.push_back(std::string(50, 'x')); },
         "longer than 49"},
        {"line feed", [](DataSet* d) { d->nodes[0].name = "Be\nek"; }, "line feed"},
        {"too many nodes", [](DataSet* d) { d->nodes.resize(65536); }, "too many nodes"},
        {"scale", [](DataSet* d) { d->distanceScale = 0; }, "distance scale"},
    };
    for (const auto& c : cases) {
        const std::string dir = makeTempDir("dataset-bad");
        DataSet d = smallSet();
        c.spoil(&d);
        std::string error;
        EXPECT_EQ(writeDataSet(dir, d, nullptr, &error), -1) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        // The directory must stay empty, which shows every check runs before the first file is
        // written.
        EXPECT_TRUE(listDir(dir).empty()) << c.what;  // checked before anything is written
        removeDir(dir);
    }
}

}  // namespace

}  // namespace zwr
