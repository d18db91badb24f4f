// The map view: frame, world window with margins, minimum size and aspect,
// detail level, the drawing sequence of set-up and drawing, on the three
// adapters' video configurations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "fake_graphics.h"
#include "map/mapdraw.h"
#include "map/mapview.h"
#include "map/routes.h"
#include "map_fixture.h"
#include "network/search.h"

namespace zwr {

using namespace fakegfx;
using maptest::node;
using maptest::road;

namespace {

// A network from (0, 0) to (1000, 1000) with a route 0-1-2 spanning x 100 to
// 300 and y 200 to 300, an east-west pair 3-4 and an isolated node 5.
DataSet viewData() {
    DataSet d;
    d.settings = defaultSettings();
    // Indices follow this order: 0 to 2 make the route the tests store, 3 and 4 the east-west
    // pair, 5 the isolated node. The unnamed 6 and 7 sit on the corners, so the full extent is
    // 0..1000 both ways, as fullWindow shows.
    d.nodes = {node(100, 200, "Alfa"),
               node(200, 250),
               node(300, 300, "Gamma"),
               node(400, 600, "Delta"),
               node(700, 600, "Epsilon"),
               node(900, 900, "Zeta"),
               node(0, 0),
               node(1000, 1000)};
    // Nodes 6 and 7 are joined only to the route's ends, 0 and 2. Node 5 has no road at all, so a
    // route to it cannot be found.
    d.roads = {road(0, 1, 1, 20), road(1, 2, 1, 20), road(3, 4, 2, 30), road(6, 0, 9, 50), road(2, 7, 9, 50)};
    return d;
}

// Every test starts on the VGA configuration with mode setting working. The colour state that a
// two-colour adapter overwrites is saved before each test and restored after it.
class View : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(loaded.ok()) << loaded.error();
        // Saved before any drawing, because drawing on the CGA configuration sets every road class
        // colour to 1, as the two-colour test checks.
        std::memcpy(savedColours, mapView.roadClassColors, sizeof savedColours);
        // The background also depends on the adapter: colour 8 fills the VGA frame and colour 0
        // the CGA one.
        savedBackground = mapView.mapBackground;
        useAdapter("vga");
        modeSetFails = false;
        // Runs last so that each test's recorded calls start empty.
        reset();
    }
    void TearDown() override {
        // The colours of a two-colour adapter stay for the run; put them back.
        std::memcpy(mapView.roadClassColors, savedColours, sizeof savedColours);
        mapView.mapBackground = savedBackground;
        useAdapter("vga");
    }
    // Both helpers derive the fractions from the active configuration, so the frame follows
    // whichever adapter useAdapter chose.
    int prepare() {
        maptest::MapFractions f =
            maptest::mapFractions(config.width, config.height, config.textRows, config.colours);
        return prepareMapView(f.left, f.top, f.right, f.bottom);
    }
    int draw() {
        maptest::MapFractions f =
            maptest::mapFractions(config.width, config.height, config.textRows, config.colours);
        return drawMap(f.left, f.top, f.right, f.bottom);
    }
    // Stores a two-stop trip in slot 0. The stop list ends at noNode, and 14 and 10 are the route
    // and label colours that the drawing tests look for.
    void storeTrip(NodeId from, NodeId to) {
        NodeId stops[3] = {from, to, noNode};
        ASSERT_EQ(storeRoute(0, stops, 14, 10), 0);
    }
    // The window holds minimum x, minimum y, maximum x, maximum y in world units. The frame holds
    // left, top, right, bottom in pixels. Each becomes one vector so a whole rectangle compares in
    // one assertion.
    std::vector<int32_t> window() const { return {mapView.window, mapView.window + 4}; }
    std::vector<int16_t> frame() const { return {mapView.frame, mapView.frame + 4}; }

    maptest::LoadedData loaded{viewData(), "view"};
    uint8_t savedColours[16];
    uint8_t savedBackground;
};

// The route 0 to 2 spans x 100..300 and y 200..300; this test traces it from frame to pixels on a
// 640 by 480 screen.
TEST_F(View, WorkedExampleOnVga) {
    storeTrip(loaded.id(0), loaded.id(2));
    ASSERT_EQ(draw(), 0);
    EXPECT_EQ(frame(), (std::vector<int16_t>{320, 15, 639, 464}));
    const MapTransform& t = mapView.transform;
    EXPECT_EQ((std::vector<int>{t.screenLeft, t.screenTop, t.screenRight, t.screenBottom}),
              (std::vector<int>{321, 16, 638, 463}));
    // x 100..300 gains margins to 80..322 (w = 242), and y 200..300 to 190..311 (h = 121). The
    // aspect then adds 109 on each side of y, giving 81..420.
    EXPECT_EQ(window(), (std::vector<int32_t>{80, 81, 322, 420}));
    int16_t sx, sy;
    // World y grows upward and screen y downward, so the stop at y 200 lands lower on screen (307)
    // than the one at y 300 (175). x 100 and x 300 land 26 and 29 pixels inside the inner edges
    // 321 and 638.
    worldToScreen(100, 200, &sx, &sy);
    EXPECT_EQ(sx, 347);
    EXPECT_EQ(sy, 307);
    worldToScreen(300, 300, &sx, &sy);
    EXPECT_EQ(sx, 609);
    EXPECT_EQ(sy, 175);
    // A window 339 high out of the 1000-unit network falls in the 201..400 band of the detail
    // test.
    EXPECT_EQ(mapView.detailLevel, 3) << "339 of 1000 units high";
}

TEST_F(View, FramesAndAspectOfTheThreeAdapters) {
    // Same route on each adapter: w = 242, h = 121 after the margins, and the
    // aspect R widens y by trunc((242 R - 121) / 2) on each side.
    struct Case {
        const char* adapter;
        std::vector<int16_t> frame;
        double ratio;
        int32_t d;
    } cases[] = {
        {"vga", {320, 15, 639, 464}, 1.407524, 109},
        {"ega", {320, 13, 639, 336}, 1.388625, 107},
        {"cga", {320, 7, 639, 194}, 1.406897, 109},
    };
    storeTrip(loaded.id(0), loaded.id(2));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adapter);
        useAdapter(c.adapter);
        ASSERT_EQ(prepare(), 0);
        EXPECT_EQ(frame(), c.frame);
        // The frame's height-to-width ratio in pixels, corrected for pixel shape as 3/height over
        // 4/width on a 4:3 display. On VGA that factor is 1, and 449 / 319 gives 1.407524. On CGA
        // it is 2.4, and 2.4 x 187 / 319 gives 1.406897.
        double ratio = ((3.0 / config.height) / (4.0 / config.width)) / (c.frame[2] - c.frame[0]) *
                       (c.frame[3] - c.frame[1]);
        EXPECT_NEAR(ratio, c.ratio, 1e-6);
        // EGA's smaller ratio gives trunc((242 x 1.388625 - 121) / 2) = 107, against 109 on VGA
        // and CGA.
        EXPECT_EQ(window(), (std::vector<int32_t>{80, 190 - c.d, 322, 311 + c.d}));
    }
}

TEST_F(View, TwoColourAdapterDrawsEverythingInColourOneOnBlack) {
    // Roads, route lines and stop names: yellow and light green would show as
    // the black background on a two-colour screen.
    storeTrip(loaded.id(0), loaded.id(2));
    useAdapter("cga");
    ASSERT_EQ(draw(), 0);
    // The one fill is the frame's background; roads and the route are drawn as lines.
    auto fills = only(Op::fillRect);
    ASSERT_EQ(fills.size(), 1u);
    // Frame: background fill, then the outline in colour 15.
    auto colours = only(Op::color);
    ASSERT_GE(colours.size(), 2u);
    EXPECT_EQ(colours[0], color(0));
    EXPECT_EQ(colours[1], color(15));
    ASSERT_GT(count(Op::line), 0);
    // Every colour set after the frame's two is colour 1, whether for roads, route or labels; the
    // whole call list is printed on failure.
    for (size_t i = 2; i < colours.size(); ++i)
        EXPECT_EQ(colours[i], color(1)) << describe(calls);
    for (uint8_t c : mapView.roadClassColors)
        EXPECT_EQ(c, 1);
    EXPECT_GT(count(Op::pixel), 20) << "the stop names";
    EXPECT_EQ(routeSlots[0].routeColor, 14) << "the slot keeps its colours";
}

TEST_F(View, WithoutARouteTheWholeNetworkShowsAtLevelZero) {
    ASSERT_EQ(prepare(), 0);
    // Extent 0..1000: x -100..1110, y -100..1110 (w = h = 1210); h / w = 1 < R,
    // so y grows by trunc((1210 R - 1210) / 2) = 246 on each side.
    EXPECT_EQ(window(), (std::vector<int32_t>{-100, -346, 1110, 1356}));
    // The widened window is 1702 units high, above 800, so the level is 0.
    EXPECT_EQ(mapView.detailLevel, 0);
    // fullWindow is the bare extent of the nodes, without margins or aspect widening.
    EXPECT_EQ((std::vector<int32_t>{mapView.fullWindow, mapView.fullWindow + 4}),
              (std::vector<int32_t>{0, 0, 1000, 1000}));
}

TEST_F(View, SingleNodeRouteGetsTenthOfTheNetworkAround) {
    // The description searches first (rooted at the stop); the leg then holds one node.
    findRoute(loaded.id(5), loaded.id(5));
    storeTrip(loaded.id(5), loaded.id(5));
    // The leg file of the stored trip holds just that one node, so the window is built around a
    // single point.
    ASSERT_EQ(maptest::readLeg("maprte00.00"), (std::vector<NodeId>{loaded.id(5)}));
    ASSERT_EQ(prepare(), 0);
    // 900 +- 100 both ways, then y widened by trunc((200 R - 200) / 2) = 40.
    EXPECT_EQ(window(), (std::vector<int32_t>{800, 760, 1000, 1040}));
}

TEST_F(View, EastWestRouteGetsMinimumHeightThenAspect) {
    storeTrip(loaded.id(3), loaded.id(4));
    ASSERT_EQ(prepare(), 0);
    // x 400..700 -> 370..733 (w = 363); y 600..600 -> 575..625, then
    // d = trunc((363 R - 50) / 2) = 230.
    EXPECT_EQ(window(), (std::vector<int32_t>{370, 345, 733, 855}));
}

// Each case is refused by all three entry points. The cases cover zero or negative width or
// height, a fraction outside 0..1, a NaN, and a width too small to cover one pixel.
TEST_F(View, BadFractionsPrepareNothing) {
    const double nan = std::nan("");
    struct Case {
        double l, t, r, b;
    } cases[] = {
        {0.5, 0.1, 0.5, 0.9},  {0.6, 0.1, 0.5, 0.9}, {0.5, 0.9, 1.0, 0.9},
        {-0.1, 0.1, 1.0, 0.9}, {0.5, 0.1, 1.1, 0.9}, {0.5, 0.1, 1.0, 1.5},
        {nan, 0.1, 1.0, 0.9},  {0.5, 0.1, 1.0, nan}, {0.5, 0.1, 0.5001, 0.9},  // no pixel of width
    };
    for (const Case& c : cases) {
        EXPECT_EQ(prepareMapView(c.l, c.t, c.r, c.b), -1) << c.l << " " << c.t << " " << c.r << " " << c.b;
        EXPECT_EQ(setUpMap(c.l, c.t, c.r, c.b), -1);
        EXPECT_EQ(drawMap(c.l, c.t, c.r, c.b), -1);
    }
    // None of the refusals reaches drawing: no fill and no line is recorded.
    for (const Call& call : calls)
        EXPECT_NE(call.op, Op::fillRect) << "nothing drawn";
    EXPECT_EQ(count(Op::line), 0);
}

TEST_F(View, TextModeIsLeftForTheGraphicsModeAndRecorded) {
    // These are the fractions of the 640 by 480 graphics screen the view ends up on.
    maptest::MapFractions f = maptest::mapFractions(640, 480, 30, 16);
    useAdapter("text");
    ASSERT_EQ(prepareMapView(f.left, f.top, f.right, f.bottom), 0);
    // The text mode found on entry (3) is recorded, followed by a single switch to
    // modeHighestGraphics.
    EXPECT_EQ(mapView.recordedVideoMode, 3);
    ASSERT_EQ(count(Op::setMode), 1);
    EXPECT_EQ(only(Op::setMode)[0].a, modeHighestGraphics);
    EXPECT_EQ(frame(), (std::vector<int16_t>{320, 15, 639, 464})) << "read again after the mode change";

    // The screen is now in a graphics mode, so a second prepare switches nothing and records that
    // mode, 18.
    reset();
    ASSERT_EQ(prepare(), 0);
    EXPECT_EQ(count(Op::setMode), 0) << "a graphics mode is kept";
    EXPECT_EQ(mapView.recordedVideoMode, 18);

    useAdapter("text");
    // From text mode, a failing mode switch makes the whole preparation fail.
    modeSetFails = true;
    EXPECT_EQ(prepareMapView(f.left, f.top, f.right, f.bottom), -1);
}

// Set-up draws only the frame even though a route is stored. It fills the background in colour 8
// and draws the outline in 15. It then narrows the viewport to the inset drawing area and finally
// returns it to the full 640 by 480 screen.
TEST_F(View, SetUpDrawsTheEmptyFrameOnly) {
    storeTrip(loaded.id(0), loaded.id(2));
    maptest::MapFractions f = maptest::mapFractions(640, 480, 30, 16);
    ASSERT_EQ(setUpMap(f.left, f.top, f.right, f.bottom), 0);
    EXPECT_EQ(calls, (std::vector<Call>{
                         {Op::viewport, 320, 15, 639, 464},
                         {Op::origin, 0, 0, 0, 0},
                         color(8),
                         {Op::fillRect, 320, 15, 639, 464},
                         color(15),
                         {Op::rect, 320, 15, 639, 464},
                         {Op::viewport, 321, 16, 638, 463},
                         {Op::origin, 0, 0, 0, 0},
                         {Op::viewport, 0, 0, 640, 480},
                         {Op::origin, 0, 0, 0, 0},
                     }))
        << describe(calls);
}

TEST_F(View, DrawMapDrawsNetworkRouteAndLabelsThenFreesTheViewport) {
    storeTrip(loaded.id(0), loaded.id(2));
    ASSERT_EQ(draw(), 0);
    // The route: two legs' worth of thick lines (5 each) in colour 14.
    auto it = std::find(calls.begin(), calls.end(), color(14));
    ASSERT_NE(it, calls.end()) << describe(calls);
    int routeLines = 0;
    // Counts the line calls from the switch to colour 14 up to the next colour change, which are
    // the route's own lines.
    for (auto p = it + 1; p != calls.end() && p->op != Op::color; ++p)
        routeLines += p->op == Op::line;
    EXPECT_EQ(routeLines, 10);
    // The labels: colour 10, then pixels of "Alfa" and "Gamma".
    auto labels = std::find(calls.begin(), calls.end(), color(10));
    ASSERT_NE(labels, calls.end());
    EXPECT_EQ((labels + 1)->op, Op::pixel);
    // Drawing ends by restoring the whole screen as viewport, with the origin at 0, 0.
    EXPECT_EQ(calls.back(), (Call{Op::origin, 0, 0, 0, 0}));
    EXPECT_EQ(calls[calls.size() - 2], (Call{Op::viewport, 0, 0, 640, 480}));
}

TEST_F(View, UnreachableDestinationShowsTheNetworkWithStopNames) {
    // Node 5 has no roads, so the trip from 0 to 5 cannot be routed.
    NodeId stops[3] = {loaded.id(0), loaded.id(5), noNode};
    // Storing still succeeds and keeps the stops, but it writes no leg file.
    ASSERT_EQ(storeRoute(0, stops, 14, 10), 0);
    ASSERT_NE(routeSlots[0].stops, nullptr);
    EXPECT_FALSE(maptest::fileExists("maprte00.00"));
    ASSERT_EQ(draw(), 0);
    // With no leg, the window is the same whole-network window as with no route at all.
    EXPECT_EQ(window(), (std::vector<int32_t>{-100, -346, 1110, 1356}));
    EXPECT_EQ(std::find(calls.begin(), calls.end(), color(14)), calls.end()) << "no route line";
    auto labels = std::find(calls.begin(), calls.end(), color(10));
    ASSERT_NE(labels, calls.end());
    int pixels = 0;
    // Counts the pixel calls that directly follow the label colour.
    for (auto p = labels + 1; p != calls.end() && p->op == Op::pixel; ++p)
        ++pixels;
    EXPECT_GT(pixels, 20) << "both names are written";
}

// Levels go by window height against a full height of 1000. A height of 100 or less gives 5, and
// each lower level starts just above 200, 400, 600 and 800. A bound itself stays in the higher
// level.
TEST(DetailLevel, SinglePrecisionThresholds) {
    struct Case {
        int32_t height;
        int level;
    } cases[] = {
        {50, 5},  {100, 5}, {101, 4}, {199, 4}, {200, 4}, {201, 3},  {400, 3},
        {401, 2}, {600, 2}, {601, 1}, {800, 1}, {801, 0}, {1210, 0},
    };
    mapView.fullWindow[1] = 0;
    mapView.fullWindow[3] = 1000;
    for (const Case& c : cases) {
        // The window's bottom is put at 7 to show that only its height counts, not its position.
        mapView.window[1] = 7;
        mapView.window[3] = 7 + c.height;
        chooseDetailLevel();
        EXPECT_EQ(mapView.detailLevel, c.level) << "height " << c.height;
    }
}

}  // namespace

}  // namespace zwr
