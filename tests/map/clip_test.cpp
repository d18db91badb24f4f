// The line clipper, the pen memory and the network drawing over the node band,
// observed through the recorded graphics calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "fake_graphics.h"
#include "map/mapdraw.h"
#include "map/mapview.h"
#include "map_fixture.h"

namespace zwr {

using namespace fakegfx;

namespace {

// World window (100, 100)-(200, 200) on the screen rectangle (0, 0)-(100, 100):
// a world point (x, y) lands on pixel (x - 100, 200 - y).
class Clipper : public ::testing::Test {
protected:
    void SetUp() override {
        setScreenRect(0, 0, 100, 100);
        setWorldWindow(100, 100, 200, 200);
        forgetPenPosition();
        penPoint = {0, 0};
        reset();
    }
};

TEST_F(Clipper, OutcodesTreatEdgesAsInside) {
    struct Case {
        int32_t x, y;
        int code;
    } cases[] = {
        {100, 150, 0}, {200, 150, 0},  {150, 100, 0}, {150, 200, 0}, {100, 200, 0},
        {200, 100, 0}, {99, 150, 1},   {201, 150, 2}, {150, 99, 4},  {150, 201, 8},
        {99, 99, 5},   {201, 201, 10}, {99, 201, 9},  {201, 99, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcode(c.x, c.y), c.code) << c.x << "," << c.y;
}

TEST_F(Clipper, LineAcrossTheWindowIsClippedAtBothEnds) {
    EXPECT_EQ(clipMoveTo(50, 150), -1);
    EXPECT_TRUE(calls.empty()) << "an outside start moves nothing";
    EXPECT_EQ(clipLineTo(250, 170), 0);
    // Crossings: x = 100 at y = 150 + 50 * 20 / 200 = 155; x = 200 from the
    // clipped start at y = 155 + 100 * 15 / 150 = 165.
    EXPECT_EQ(calls, (std::vector<Call>{move(0, 45), line(100, 35)})) << describe(calls);
    EXPECT_EQ(lastDrawnEnd.x, 200);
    EXPECT_EQ(lastDrawnEnd.y, 165);
    EXPECT_EQ(penPoint.x, 250) << "the next line starts at the unclipped end";
    EXPECT_EQ(penPoint.y, 170);
}

TEST_F(Clipper, LineWhollyBeyondOneEdgeDrawsNothing) {
    clipMoveTo(120, 120);
    clipLineTo(130, 130);
    reset();
    struct Case {
        int32_t x0, y0, x1, y1;
    } cases[] = {
        {10, 120, 90, 180},    // both left
        {210, 120, 290, 180},  // both right
        {120, 10, 180, 90},    // both below
        {120, 210, 180, 290},  // both above
        {50, 250, 90, 150},    // both left, one also above
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clipMoveTo(c.x0, c.y0), -1);
        EXPECT_EQ(clipLineTo(c.x1, c.y1), -1);
        EXPECT_EQ(lastDrawnEnd.x, 130);
        EXPECT_EQ(lastDrawnEnd.y, 130);
        EXPECT_EQ(penPoint.x, c.x1);
    }
    EXPECT_TRUE(calls.empty()) << describe(calls);
}

TEST_F(Clipper, CornerCuttingLineOutsideIsRejectedAfterClipping) {
    // Ends on different sides (left and above), but the line passes outside
    // the corner: both clips leave it beyond an edge.
    clipMoveTo(0, 150);
    EXPECT_EQ(clipLineTo(150, 400), -1);
    EXPECT_TRUE(calls.empty()) << describe(calls);
}

TEST_F(Clipper, LinesSharingAnEndMoveOnce) {
    clipMoveTo(120, 120);
    clipLineTo(150, 150);
    clipMoveTo(150, 150);  // starts where the last line ended: no move
    clipLineTo(180, 120);
    clipLineTo(190, 190);  // continues from the pen
    EXPECT_EQ(calls, (std::vector<Call>{move(20, 80), line(50, 50), line(80, 80), line(90, 10)}))
        << describe(calls);
}

TEST_F(Clipper, ForgottenPenPositionForcesAMove) {
    clipMoveTo(120, 120);
    clipLineTo(150, 150);
    forgetPenPosition();
    clipMoveTo(150, 150);
    clipLineTo(180, 120);
    EXPECT_EQ(count(Op::move), 2) << describe(calls);
}

TEST_F(Clipper, FarApartPointsDoNotOverflowTheCrossing) {
    // (X - x0) * (y1 - y0) here is 62768 * 65535, beyond 32 bits.
    struct Case {
        int32_t xMin, yMin, xMax, yMax;
        int32_t endX, endY;
    } cases[] = {
        {30000, 30000, 30100, 30100, 30100, 30100},   // crossing of the left edge
        {-32768, 30000, 32767, 30100, 30100, 30100},  // crossing of the bottom edge
    };
    for (const Case& c : cases) {
        setWorldWindow(c.xMin, c.yMin, c.xMax, c.yMax);
        clipMoveTo(-32768, -32768);
        EXPECT_EQ(clipLineTo(32767, 32767), 0);
        EXPECT_EQ(lastDrawnEnd.x, c.endX);
        EXPECT_EQ(lastDrawnEnd.y, c.endY);
    }
}

TEST_F(Clipper, InsideOutWindowDrawsNothingAndEnds) {
    setWorldWindow(200, 200, 100, 100);
    clipMoveTo(0, 0);
    EXPECT_EQ(clipLineTo(300, 300), -1);
    EXPECT_EQ(count(Op::line), 0);
}

TEST(WorldToScreen, MapsWindowEdgesOntoTheScreenRectangle) {
    setScreenRect(321, 16, 638, 463);
    setWorldWindow(80, 81, 322, 420);
    int16_t sx, sy;
    worldToScreen(80, 81, &sx, &sy);
    EXPECT_EQ(sx, 321);
    EXPECT_EQ(sy, 463);
    worldToScreen(322, 420, &sx, &sy);
    EXPECT_EQ(sx, 638);
    EXPECT_EQ(sy, 16);
    // Truncation toward zero on both sides of the window's origin.
    worldToScreen(79, 82, &sx, &sy);
    EXPECT_EQ(sx, 320);  // 321 + (-317 / 242), the quotient truncated to -1
    EXPECT_EQ(sy, 462);  // 463 + (-447 / 339)
}

TEST(WorldToScreen, FarOffPointsAndEmptyWindowsStayDefined) {
    setScreenRect(0, 0, 639, 479);
    setWorldWindow(0, 0, 100, 100);
    int16_t sx, sy;
    // 10 000 000 * 639 does not fit in 32 bits; the pixel is taken as 16 bits.
    worldToScreen(10000000, -10000000, &sx, &sy);
    EXPECT_EQ(sx, static_cast<int16_t>(63900000));
    EXPECT_EQ(sy, static_cast<int16_t>(479 + 47900000));
    setWorldWindow(50, 50, 50, 50);  // no width, no height: the edge pixel
    worldToScreen(70, 30, &sx, &sy);
    EXPECT_EQ(sx, 0);
    EXPECT_EQ(sy, 479);
}

// Network drawing over the y band.
class NetworkDrawing : public ::testing::Test {
protected:
    static DataSet data() {
        using maptest::node;
        using maptest::road;
        DataSet d;
        d.settings = defaultSettings();
        // Described in ascending y so the numbering stays.
        d.nodes = {node(100, 0),   node(150, 10),  node(120, 500), node(180, 520),
                   node(150, 590), node(150, 990), node(170, 1000)};
        d.roads = {
            road(2, 3, 1, 10),  // inside the band: drawn once
            road(0, 5, 1, 10),  // both ends outside the band: not drawn
            road(3, 6, 2, 10),  // from a band node to one above it
            road(0, 2, 8, 10),  // from a band node to one below it (a ferry)
            road(2, 4, 0, 10),  // class 0: never drawn
            road(1, 3, 5, 10),  // class 5: only from level 4
        };
        return d;
    }
    void SetUp() override {
        ASSERT_TRUE(loaded.ok()) << loaded.error();
        useAdapter("vga");
        mapView.fullWindow[0] = 100;
        mapView.fullWindow[1] = 0;
        mapView.fullWindow[2] = 180;
        mapView.fullWindow[3] = 1000;
        int32_t window[4] = {0, 400, 1000, 600};
        for (int i = 0; i < 4; ++i)
            mapView.window[i] = window[i];
        setScreenRect(0, 0, 1000, 200);
        setWorldWindow(0, 400, 1000, 600);
        forgetPenPosition();
        reset();
    }
    maptest::LoadedData loaded{data(), "band"};
};

TEST_F(NetworkDrawing, BandSearchFindsFirstEqualOrLastBelow) {
    for (size_t i = 0; i < 7; ++i)
        ASSERT_EQ(loaded.id(i), i);
    EXPECT_EQ(findNodeByY(500), 2);  // equal
    EXPECT_EQ(findNodeByY(401), 1);  // last below
    EXPECT_EQ(findNodeByY(599), 4);
    EXPECT_EQ(findNodeByY(0), 0);
    EXPECT_EQ(findNodeByY(5000), 6);
    uint16_t lo, hi;
    nodeBand(&lo, &hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 4);
    mapView.window[1] = -5;
    mapView.window[3] = 1001;
    nodeBand(&lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 7);
}

TEST_F(NetworkDrawing, DrawsEachVisibleRoadOnceFromTheBand) {
    mapView.detailLevel = 0;
    drawNetwork();
    // Roads 2-3 (class 1) and 3-6 (class 2), each with its colour set just
    // before it; the ferry 2-0 (class 8) shows from level 3, like the minor
    // regional roads, in light cyan.
    auto colours = [&] {
        std::multiset<int> set;
        for (size_t i = 0; i + 1 < calls.size(); ++i)
            if (calls[i].op == Op::color) {
                EXPECT_TRUE(calls[i + 1].op == Op::move || calls[i + 1].op == Op::line) << describe(calls);
                set.insert(calls[i].a);
            }
        return set;
    };
    ASSERT_EQ(count(Op::line), 2) << describe(calls);
    EXPECT_EQ(colours(), (std::multiset<int>{12, 4})) << describe(calls);

    reset();
    mapView.detailLevel = 3;
    drawNetwork();
    ASSERT_EQ(count(Op::line), 3) << describe(calls);
    EXPECT_EQ(colours(), (std::multiset<int>{12, 11, 4})) << describe(calls);

    reset();
    mapView.detailLevel = 4;
    drawNetwork();
    EXPECT_EQ(count(Op::line), 4) << "class 5 shows from level 4; class 0 never";
    EXPECT_EQ(count(Op::color), 4);
}

TEST_F(NetworkDrawing, ClipsRoadsLeavingTheWindow) {
    mapView.detailLevel = 3;
    drawNetwork();
    // Road 2 (120, 500) to 0 (100, 0): clipped at y = 400, x = 120 + (-100)(-20)/(-500) = 116.
    // Screen: x = wx, y = 200 - (wy - 400).
    auto lines = only(Op::line);
    ASSERT_EQ(lines.size(), 3u);
    auto drawn = [&](Call c) {
        return std::find(lines.begin(), lines.end(), c) != lines.end();
    };
    EXPECT_TRUE(drawn(line(116, 200))) << describe(calls);
    // 3 (180, 520) to 6 (170, 1000), cut at y = 600: x = 180 + 80 * -10 / 480 = 179.
    EXPECT_TRUE(drawn(line(179, 0))) << describe(calls);
}

}  // namespace

}  // namespace zwr
