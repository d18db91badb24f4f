// The map on the real (headless) display: whole screens compared with stored
// golden images, and the small font's pixels.
//
// ZWR_UPDATE_GOLDEN=1 rewrites the golden images from what is drawn now; look
// at them before committing. On a mismatch the drawn screen and a difference
// image (differing pixels in light red on a black-and-grey copy) are written
// to the test's temporary directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "map/border.h"
#include "map/mapdraw.h"
#include "map/mapview.h"
#include "map/routes.h"
#include "map/smallfont.h"
#include "map_fixture.h"
#include "network/search.h"
#include "platform/display.h"
#include "platform/png.h"
#include "screen/graphics.h"
#include "support/golden.h"

namespace zwr {

using maptest::node;
using maptest::road;

namespace {

// Twelve nodes, some named and some with colons in their names, spread over roughly 9000 by 9000
// units. Their roads between them cover every road class from 0 to 15. The border is an outer box
// plus two inner lines.
DataSet goldenData() {
    DataSet d;
    d.settings = defaultSettings();
    d.nodes = {
        node(1000, 1000, "Zuidhaven"),          node(3000, 1500),
        node(5000, 1200, "Oostveen"),           node(2000, 3000),
        node(4000, 3500, "Middelburg:Centrum"), node(6500, 3000),
        node(1500, 5500, "Westdorp"),           node(3500, 6000),
        node(6000, 6500, "::Noordwijk"),        node(8000, 5000),
        node(9000, 8000, "Hoogeind"),           node(500, 9000),
    };
    d.roads = {
        road(0, 1, 1, 25),  road(1, 2, 2, 25),  road(0, 3, 8, 30),  road(3, 4, 3, 25),   road(1, 4, 5, 25),
        road(2, 5, 9, 30),  road(4, 5, 4, 30),  road(3, 6, 10, 30), road(6, 7, 7, 25),   road(4, 7, 6, 30),
        road(7, 8, 11, 30), road(5, 9, 12, 30), road(8, 9, 13, 30), road(9, 10, 14, 40), road(8, 10, 15, 40),
        road(6, 11, 0, 40), road(7, 11, 2, 40),
    };
    d.border = {
        {-200, -200, 9500, -200}, {9500, -200, 9500, 9500}, {9500, 9500, -200, 9500},
        {-200, 9500, -200, -200}, {2500, -200, 2500, 4000}, {2500, 4000, 7000, 9500},
    };
    return d;
}

class Screen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(loaded.ok()) << loaded.error();
        // Tests may change the road colours and background in the shared mapView. They are saved
        // here and restored in TearDown, so one test's colours do not carry into the next.
        std::memcpy(savedColours, mapView.roadClassColors, sizeof savedColours);
        savedBackground = mapView.mapBackground;
        // Selects the headless display, so the tests need no real screen and read pixels back with
        // displayPixel.
        setenv("ZWR_DISPLAY", "headless", 1);
    }
    void TearDown() override {
        std::memcpy(mapView.roadClassColors, savedColours, sizeof savedColours);
        mapView.mapBackground = savedBackground;
        // Returns to the default mode and drops the adapter choice, so the next test starts from
        // the same state.
        setVideoMode(modeDefault);
        unsetenv("ZWR_ADAPTER");
    }
    // Sets the adapter's highest graphics mode; returns the map fractions.
    maptest::MapFractions useAdapter(const char* adapter) {
        // ZWR_ADAPTER is set before setVideoMode so that the mode set uses it. config is read
        // afterwards and feeds both mapFractions and the size of the golden comparison.
        setenv("ZWR_ADAPTER", adapter, 1);
        EXPECT_NE(setVideoMode(modeHighestGraphics), 0);
        getVideoConfig(&config);
        return maptest::mapFractions(config.width, config.height, config.textRows, config.colours);
    }
    void storeTrip(size_t from, size_t to) {
        // findRoute runs first, as before a description, so storeRoute starts from the same search
        // tree; findRoute's result is not checked.
        findRoute(loaded.id(from), loaded.id(to));  // as the description does before
        NodeId stops[3] = {loaded.id(from), loaded.id(to), noNode};
        ASSERT_EQ(storeRoute(0, stops, 14, 10), 0);
    }
    void expectGolden(const std::string& name);

    maptest::LoadedData loaded{goldenData(), "screen"};
    VideoConfig config{};
    uint8_t savedColours[16];
    uint8_t savedBackground;
};

void Screen::expectGolden(const std::string& name) {
    // The parent of the data directory is passed, so mismatch images survive the removal of the
    // data directory in LoadedData's destructor.
    EXPECT_TRUE(test::matchesGolden(std::string(ZWR_MAP_GOLDEN_DIR) + "/" + name + ".png", displayPixels(),
                                    config.width, config.height, loaded.dir().parent_path()));
}

TEST_F(Screen, EmptyMapWithBorderOnVga) {
    maptest::MapFractions f = useAdapter("vga");
    ASSERT_EQ(setUpMap(f.left, f.top, f.right, f.bottom), 0);
    ASSERT_EQ(drawBorder(), 0);
    expectGolden("empty_vga");
}

TEST_F(Screen, NetworkWithoutRouteOnVga) {
    maptest::MapFractions f = useAdapter("vga");
    ASSERT_EQ(drawMap(f.left, f.top, f.right, f.bottom), 0);
    ASSERT_EQ(drawBorder(), 0);
    EXPECT_EQ(mapView.detailLevel, 0);
    expectGolden("network_vga");
}

TEST_F(Screen, RouteOnEachAdapter) {
    storeTrip(0, 8);
    // The same stored route is drawn on each adapter in turn. useAdapter sets a new mode each
    // time, so every golden image has that adapter's size.
    for (const char* adapter : {"vga", "ega", "cga"}) {
        SCOPED_TRACE(adapter);
        maptest::MapFractions f = useAdapter(adapter);
        ASSERT_EQ(drawMap(f.left, f.top, f.right, f.bottom), 0);
        ASSERT_EQ(drawBorder(), 0);
        expectGolden(std::string("route_") + adapter);
    }
}

TEST_F(Screen, TwoColourMapUsesColourOneOnBlack) {
    storeTrip(0, 8);
    maptest::MapFractions f = useAdapter("cga");
    ASSERT_EQ(drawMap(f.left, f.top, f.right, f.bottom), 0);
    // frame is used as left, top, right, bottom. Only pixels strictly inside it are scanned, and
    // each must be 0 or 1 in a two-colour mode.
    const int16_t* fr = mapView.frame;
    int ones = 0;
    for (int y = fr[1] + 1; y < fr[3]; ++y)
        for (int x = fr[0] + 1; x < fr[2]; ++x) {
            uint8_t p = displayPixel(static_cast<int16_t>(x), static_cast<int16_t>(y));
            ASSERT_LE(p, 1) << x << "," << y;
            ones += p;
        }
    // More than 100 pixels of colour 1 shows that the roads and the route were drawn and not lost
    // to black.
    EXPECT_GT(ones, 100);
    EXPECT_EQ(displayPixel(fr[0], fr[1]), 1) << "the frame outline (colour 15 shows as 1)";
}

TEST_F(Screen, GlyphPixelsAndAdvance) {
    useAdapter("vga");
    setColor(14);
    // "A A" is three cells of 5 starting at 100, so it ends at 115, with the two A's starting at
    // 100 and 110.
    EXPECT_EQ(drawString(100, 100, "A A"), 115);
    const char* rows[6] = {".##.", "#..#", "####", "#..#", "#..#", "...."};
    for (int cell : {0, 10})
        for (int r = 0; r < 6; ++r)
            for (int k = 0; k < 5; ++k) {
                // Column 4 is the gap after the four-wide glyph and must stay at background 0.
                uint8_t expected = (k < 4 && rows[r][k] == '#') ? 14 : 0;
                EXPECT_EQ(displayPixel(static_cast<int16_t>(100 + cell + k), static_cast<int16_t>(100 + r)),
                          expected)
                    << "cell " << cell << " row " << r << " column " << k;
            }
    // The space cell, from 105 to 109, must draw nothing.
    for (int r = 0; r < 6; ++r)
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(displayPixel(static_cast<int16_t>(105 + k), static_cast<int16_t>(100 + r)), 0);
}

}  // namespace

}  // namespace zwr
