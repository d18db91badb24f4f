// The emulated display: adapters and modes, the rasteriser with its clipping,
// the character service with its text shadow, scrolling and snapshots.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/font.h"
#include "platform/png.h"
#include "screen/graphics.h"

namespace zwr {

namespace {

// Sets a headless graphics mode of the given adapter.
void startAdapter(const char* adapter) {
    // Both variables are set before the mode call because the mode call reads them when graphics
    // start. A result of 0 means no graphics mode was set.
    setenv("ZWR_DISPLAY", "headless", 1);
    setenv("ZWR_ADAPTER", adapter, 1);
    ASSERT_NE(displaySetMode(displayModeHighest), 0);
}

// Each test starts in a fresh headless VGA graphics mode and is returned to the default text mode
// afterwards. The helpers below assume the VGA frame of 640 by 480.
class Display : public ::testing::Test {
protected:
    void SetUp() override { startAdapter("vga"); }
    void TearDown() override { displaySetMode(displayModeDefault); }

    // displayPixels() is read as one colour index per byte, row after row, so the whole frame is
    // 640 * 480 bytes.
    static int countColour(uint8_t colour) {
        int n = 0;
        for (int i = 0; i < 640 * 480; ++i)
            n += displayPixels()[i] == colour;
        return n;
    }
    static std::vector<uint8_t> screen() {
        return std::vector<uint8_t>(displayPixels(), displayPixels() + 640 * 480);
    }
    // The viewport goes back to the whole screen before the fill, because a viewport left by an
    // earlier step would clip the clearing rectangle. Corners are inclusive, so 639, 479 reaches
    // the last pixel.
    static void clear() {
        displaySetViewport(0, 0, 640, 480);
        displaySetColor(0);
        displayRectangle(true, 0, 0, 639, 479);
    }
};

// The process id in the name keeps parallel runs apart. Removing the directory first stops files
// left by an earlier run from making a check pass.
std::string tempDir(const std::string& name) {
    auto dir = std::filesystem::path(ZWR_TEST_TMP) / ("platform-" + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

}  // namespace

TEST(Adapters, ConfigurationsAndModes) {
    struct Case {
        const char* adapter;
        VideoConfig config;
    };
    // The fields are in the order the checks below read them: width, height, textColumns,
    // textRows, colours, mode. The empty adapter name must give the same configuration as "vga".
    const Case cases[] = {
        {"vga", {640, 480, 80, 30, 16, 18}},
        {"ega", {640, 350, 80, 25, 16, 16}},
        {"cga", {640, 200, 80, 25, 2, 6}},
        {"", {640, 480, 80, 30, 16, 18}},  // unset: the VGA
    };
    setenv("ZWR_DISPLAY", "headless", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adapter);
        setenv("ZWR_ADAPTER", c.adapter, 1);
        // The adapter is read again on each mode call, so changing ZWR_ADAPTER between iterations
        // is enough to switch adapters.
        ASSERT_NE(setVideoMode(modeHighestGraphics), 0);
        VideoConfig v;
        getVideoConfig(&v);
        EXPECT_EQ(v.width, c.config.width);
        EXPECT_EQ(v.height, c.config.height);
        EXPECT_EQ(v.textColumns, c.config.textColumns);
        EXPECT_EQ(v.textRows, c.config.textRows);
        EXPECT_EQ(v.colours, c.config.colours);
        EXPECT_EQ(v.mode, c.config.mode);
        // The mode number read back sets the same mode again.
        EXPECT_NE(setVideoMode(v.mode), 0);
        // Returning to modeDefault must report the 80-column text mode whatever adapter was used.
        ASSERT_NE(setVideoMode(modeDefault), 0);
        getVideoConfig(&v);
        EXPECT_EQ(v.mode, biosModeText80);
    }

    // A VGA runs the EGA mode; an EGA has no VGA mode; an unknown adapter no graphics.
    setenv("ZWR_ADAPTER", "vga", 1);
    // The VGA accepts the EGA mode number and then reports that mode's height of 350 rather than
    // 480.
    EXPECT_NE(setVideoMode(biosModeEga640), 0);
    VideoConfig v;
    getVideoConfig(&v);
    EXPECT_EQ(v.height, 350);
    setenv("ZWR_ADAPTER", "ega", 1);
    // A failed mode call returns 0, both for a mode the adapter lacks and for an unknown number.
    EXPECT_EQ(setVideoMode(biosModeVga640), 0);
    EXPECT_EQ(setVideoMode(77), 0);
    setenv("ZWR_ADAPTER", "hercules", 1);
    EXPECT_EQ(setVideoMode(modeHighestGraphics), 0);
    setVideoMode(modeDefault);
}

// With none of the three display variables set there is no window system, so the request for
// graphics fails and the mode stays text.
TEST(Adapters, NoWindowSystemMeansNoGraphicsMode) {
    unsetenv("ZWR_DISPLAY");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("ZWR_ADAPTER", "vga", 1);
    EXPECT_EQ(displaySetMode(displayModeHighest), 0);
    DisplayConfig c;
    displayGetConfig(&c);
    EXPECT_EQ(c.mode, biosModeText80);
}

TEST(Adapters, TwoColourModeTakesColoursModuloTwo) {
    startAdapter("cga");
    // These cases exercise setColor and setPixel through the drawing layer and read the result
    // back through the display. For example 15 gives 1, 14 gives 0, 4 gives 0 and 9 gives 1.
    for (int colour : {15, 14, 1, 4, 9}) {
        setColor(static_cast<int16_t>(colour));
        setPixel(3, 4);
        EXPECT_EQ(displayPixel(3, 4), colour % 2) << colour;
    }
    displaySetMode(displayModeDefault);
}

TEST_F(Display, RectangleCornersAreInclusive) {
    displaySetColor(12);
    displayRectangle(false, 30, 40, 10, 20);  // corners in either order
    // Both x and y span 21 pixels (10..30 and 20..40). The top and bottom rows hold 21 pixels
    // each, and each side adds 19 more without its corners, so the count is 42 + 38 = 80.
    EXPECT_EQ(countColour(12), 2 * 21 + 2 * 19);
    for (auto [x, y] : {std::pair{10, 20}, {30, 20}, {10, 40}, {30, 40}})
        EXPECT_EQ(displayPixel(x, y), 12);
    EXPECT_EQ(displayPixel(11, 21), 0);
    EXPECT_EQ(displayPixel(31, 40), 0);

    clear();
    displaySetColor(5);
    displayRectangle(true, 10, 20, 30, 40);
    // The filled rectangle holds 21 by 21 = 441 pixels, with both far edges included.
    EXPECT_EQ(countColour(5), 21 * 21);
    EXPECT_EQ(displayPixel(30, 40), 5);
    EXPECT_EQ(displayPixel(9, 20), 0);
    EXPECT_EQ(displayPixel(30, 41), 0);
}

TEST_F(Display, LinesDrawBothEndPointsAndMoveThePen) {
    struct Line {
        int x0, y0, x1, y1;
    };
    // The lines cover both directions of the same segment, a steep line, a single point, a
    // full-screen diagonal, a vertical line drawn upwards and an exact 45-degree line.
    const Line lines[] = {{5, 5, 20, 9},    {20, 9, 5, 5},    {100, 100, 90, 140}, {7, 7, 7, 7},
                          {0, 479, 639, 0}, {50, 60, 50, 10}, {300, 200, 330, 230}};
    for (const Line& l : lines) {
        clear();
        displaySetColor(14);
        displayMoveTo(static_cast<int16_t>(l.x0), static_cast<int16_t>(l.y0));
        displayLineTo(static_cast<int16_t>(l.x1), static_cast<int16_t>(l.y1));
        int dx = std::abs(l.x1 - l.x0), dy = std::abs(l.y1 - l.y0);
        EXPECT_EQ(displayPixel(static_cast<int16_t>(l.x0), static_cast<int16_t>(l.y0)), 14);
        EXPECT_EQ(displayPixel(static_cast<int16_t>(l.x1), static_cast<int16_t>(l.y1)), 14);
        // One pixel per step along the longer axis, no gaps.
        EXPECT_EQ(countColour(14), std::max(dx, dy) + 1);
    }
    // The pen stays at the end; setPixel leaves it alone.
    clear();
    displaySetColor(2);
    displayMoveTo(10, 10);
    displayLineTo(20, 10);
    displaySetPixel(200, 200);
    displayLineTo(20, 30);
    // The first line sets 11 pixels (x 10..20). setPixel adds 1 at (200,200). The second line
    // starts from the pen at (20,10), not from (200,200), and runs to y 30: 21 pixels, but (20,10)
    // is shared, so it adds 20.
    EXPECT_EQ(countColour(2), 11 + 20 + 1);
    EXPECT_EQ(displayPixel(20, 30), 2);
}

TEST_F(Display, ClippingKeepsTheViewportEdgesAndMatchesUnclippedDrawing) {
    displaySetColor(9);
    displaySetViewport(100, 100, 200, 150);
    displayRectangle(true, 0, 0, 639, 479);
    // The viewport is inclusive on every edge, so the fill covers 101 by 51 = 5151 pixels.
    EXPECT_EQ(countColour(9), 101 * 51);
    EXPECT_EQ(displayPixel(100, 100), 9);
    EXPECT_EQ(displayPixel(200, 150), 9);
    EXPECT_EQ(displayPixel(99, 100), 0);
    EXPECT_EQ(displayPixel(201, 150), 0);

    // Lines anywhere in the int16 range: the clipped drawing is exactly the
    // unclipped one cut to the viewport.
    std::mt19937 random(7);
    // The fixed seed makes the run repeatable. far reaches the int16 extremes, and near puts end
    // points just around the screen edges.
    std::uniform_int_distribution<int> far(-32768, 32767), near(-50, 700);
    for (int i = 0; i < 100; ++i) {
        auto pick = [&] {
            // Every third line takes far coordinates, so both kinds of clipping are tested in the
            // same run.
            return static_cast<int16_t>(i % 3 == 0 ? far(random) : near(random));
        };
        int16_t x0 = pick(), y0 = pick(), x1 = pick(), y1 = pick();
        clear();
        displaySetColor(3);
        displayMoveTo(x0, y0);
        displayLineTo(x1, y1);
        std::vector<uint8_t> full = screen();
        clear();
        displaySetViewport(120, 90, 400, 300);
        displaySetColor(3);
        displayMoveTo(x0, y0);
        displayLineTo(x1, y1);
        // The expected frame is the unclipped drawing cut to the inclusive viewport 120..400 by
        // 90..300, with everything else 0. The clipped line must follow exactly the same pixel
        // path.
        std::vector<uint8_t> expected(full.size(), 0);
        for (int y = 90; y <= 300; ++y)
            for (int x = 120; x <= 400; ++x)
                expected[y * 640 + x] = full[y * 640 + x];
        std::vector<uint8_t> clipped = screen();
        if (clipped != expected) {
            // The frames are already known to differ, so this scan stops at the first differing
            // byte. It is reported as x = at % 640 and y = at / 640.
            size_t at = 0;
            while (clipped[at] == expected[at])
                ++at;
            FAIL() << x0 << "," << y0 << " " << x1 << "," << y1 << " differs at " << at % 640 << ","
                   << at / 640;
        }
    }
    // Everything far outside: nothing drawn, nothing broken.
    clear();
    displaySetColor(7);
    // A line, a rectangle outline and a filled polygon all lie wholly off screen at int16
    // extremes. The filled polygon spans y -32768..-30000, entirely above row 0.
    displayMoveTo(-32768, -32768);
    displayLineTo(32767, -32768);
    displayRectangle(false, -32768, -32768, 32767, 32767);
    DisplayPoint far4[] = {{-32768, -32768}, {32767, -32768}, {32767, -30000}, {-32768, -30000}};
    displayPolygon(true, far4, 4);
    EXPECT_EQ(countColour(7), 0);
}

TEST_F(Display, ViewOriginShiftsLogicalCoordinates) {
    // The origin (10,20) is added to logical coordinates. Pixel (0,0) lands at (10,20), and the 2
    // by 2 rectangle at 5..6 lands at 15..16, 25..26, so 1 + 4 = 5 pixels are set.
    displaySetViewOrigin(10, 20);
    displaySetColor(6);
    displaySetPixel(0, 0);
    displayRectangle(true, 5, 5, 6, 6);
    EXPECT_EQ(displayPixel(10, 20), 6);
    EXPECT_EQ(displayPixel(16, 26), 6);
    EXPECT_EQ(countColour(6), 5);
}

TEST_F(Display, FilledPolygonCoversItsOutline) {
    const std::vector<std::vector<DisplayPoint>> shapes = {
        {{10, 10}, {50, 10}, {10, 50}},                                // right triangle
        {{200, 30}, {260, 90}, {230, 200}, {150, 120}},                // convex quadrilateral
        {{300, 300}, {400, 300}, {350, 350}, {400, 400}, {300, 400}},  // concave (notch on the right)
        {{500, 100}, {501, 160}, {502, 100}},                          // thin spike
    };
    for (const auto& shape : shapes) {
        clear();
        displaySetColor(10);
        // The outline and the fill are drawn on separately cleared screens. Every outline pixel
        // must then appear in the fill, so the fill's edges follow the outline's own
        // rasterisation.
        displayPolygon(false, shape.data(), static_cast<int16_t>(shape.size()));
        std::vector<uint8_t> outline = screen();
        clear();
        displaySetColor(10);
        displayPolygon(true, shape.data(), static_cast<int16_t>(shape.size()));
        std::vector<uint8_t> filled = screen();
        int outlineCount = 0, filledCount = 0;
        for (size_t i = 0; i < outline.size(); ++i) {
            if (outline[i]) {
                ASSERT_EQ(filled[i], 10) << "outline pixel " << i % 640 << "," << i / 640;
            }
            outlineCount += outline[i] != 0;
            filledCount += filled[i] != 0;
        }
        EXPECT_GE(filledCount, outlineCount);
    }
    // Inside and outside points of the triangle and of the notch.
    clear();
    displaySetColor(10);
    displayPolygon(true, shapes[0].data(), 3);
    EXPECT_EQ(displayPixel(20, 20), 10);
    // The hypotenuse is x + y = 60. (20,20) sums to 40 and lies inside, while (45,45) sums to 90
    // and lies outside.
    EXPECT_EQ(displayPixel(45, 45), 0);
    clear();
    displaySetColor(10);
    displayPolygon(true, shapes[2].data(), 5);
    // At y 350 the notch vertex (350,350) is the right boundary, so (320,350) is inside and
    // (395,350) lies in the notch.
    EXPECT_EQ(displayPixel(320, 350), 10);
    EXPECT_EQ(displayPixel(395, 350), 0);

    // A filled axis-aligned square is exactly the filled rectangle.
    clear();
    displaySetColor(11);
    DisplayPoint square[] = {{40, 60}, {80, 60}, {80, 90}, {40, 90}};
    displayPolygon(true, square, 4);
    // The vertices are included like rectangle corners: 41 by 31 = 1271 pixels, the same count
    // displayRectangle would give.
    EXPECT_EQ(countColour(11), 41 * 31);
    EXPECT_EQ(displayPixel(80, 90), 11);
}

TEST_F(Display, OpaqueAndXorCharactersAndTheirShadow) {
    // Opaque: glyph pixels in the colour, the rest of the cell 0.
    displaySetColor(4);
    displayRectangle(true, 0, 0, 639, 479);
    displaySetCursor(2, 3);
    // Cell (2,3) starts at pixel (16,48) because VGA cells are 8 wide and 16 tall. In each glyph
    // row byte the high bit 0x80 is the leftmost pixel.
    displayWriteChar('A', 14, 1);
    const uint8_t* glyph = fontCells16 + 'A' * 16;
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 8; ++c)
            ASSERT_EQ(displayPixel(static_cast<int16_t>(16 + c), static_cast<int16_t>(48 + r)),
                      (glyph[r] & (0x80 >> c)) ? 14 : 0);
    TextCell cell = displayTextCell(2, 3);
    EXPECT_EQ(cell.ch, 'A');
    EXPECT_EQ(cell.fg, 14);
    EXPECT_EQ(cell.bg, 0);

    // The panel's way: full blocks in the background, then XOR glyphs in fg ^ bg.
    const uint8_t bytes[] = {'H', 0x82, ' '};
    displaySetCursor(10, 5);
    // The full block 219 with attribute 8 and count 4 paints cells 10..13 in colour 8. Setting
    // 0x80 makes the write XOR with colour 15 ^ 8 = 7, so glyph pixels become 8 ^ 7 = 15 and the
    // shadow records fg 15 over bg 8.
    displayWriteChar(219, 8, 4);
    for (int i = 0; i < 3; ++i) {
        displaySetCursor(static_cast<int16_t>(10 + i), 5);
        displayWriteChar(bytes[i], 0x80 | (15 ^ 8), 1);
    }
    glyph = fontCells16 + 'H' * 16;
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 8; ++c)
            ASSERT_EQ(displayPixel(static_cast<int16_t>(80 + c), static_cast<int16_t>(80 + r)),
                      (glyph[r] & (0x80 >> c)) ? 15 : 8);
    for (int i = 0; i < 3; ++i) {
        cell = displayTextCell(static_cast<int16_t>(10 + i), 5);
        EXPECT_EQ(cell.ch, bytes[i]);
        EXPECT_EQ(cell.fg, 15);
        EXPECT_EQ(cell.bg, 8);
    }
    cell = displayTextCell(13, 5);  // painted only
    EXPECT_EQ(cell.ch, ' ');
    EXPECT_EQ(cell.bg, 8);
    char row[100];
    // The row is returned as 80 characters followed by a terminating NUL, written into a larger
    // buffer. Cells 12..14 read as spaces: cell 12 holds a space, and cell 13 is a block alone,
    // which reads as blank.
    displayTextRow(5, row, sizeof row);
    EXPECT_EQ(std::string(row, 15), std::string("          H\x82   "));
    EXPECT_EQ(std::strlen(row), 80u);

    // XOR of the same glyph again takes it away.
    displaySetCursor(10, 5);
    // XOR with 7 turns 15 back into 8, so the glyph vanishes and the shadow cell reads blank
    // again.
    displayWriteChar('H', 0x80 | 7, 1);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 8; ++c)
            ASSERT_EQ(displayPixel(static_cast<int16_t>(80 + c), static_cast<int16_t>(80 + r)), 8);
    EXPECT_EQ(displayTextCell(10, 5).ch, ' ');

    // A repeat count runs on into the next row and stops at the screen's end.
    displaySetCursor(78, 6);
    displayWriteChar('x', 2, 4);
    EXPECT_EQ(displayTextCell(79, 6).ch, 'x');
    EXPECT_EQ(displayTextCell(1, 7).ch, 'x');
    EXPECT_EQ(displayTextCell(2, 7).ch, ' ');  // painted by the fill above
    // Starting in the last cell (79,29), a count of 50 writes that cell and stops without running
    // past the screen.
    displaySetCursor(79, 29);
    displayWriteChar('y', 2, 50);
    EXPECT_EQ(displayTextCell(79, 29).ch, 'y');

    // A filled rectangle over whole cells wipes their text.
    displaySetColor(1);
    // Pixel rows 80..95 are exactly text row 5 across the full width, so every cell in that row is
    // wholly covered and takes background 1.
    displayRectangle(true, 0, 16 * 5, 639, 16 * 6 - 1);
    cell = displayTextCell(11, 5);
    EXPECT_EQ(cell.ch, ' ');
    EXPECT_EQ(cell.bg, 1);
}

TEST(CharacterService, FullBlockFillsTheCellInEveryFont) {
    // Cell heights are 16, 14 and 8 for the three adapters. Cell (5,2) therefore starts at x 40
    // and y 2 * height.
    for (auto [adapter, height] : {std::pair{"vga", 16}, {"ega", 14}, {"cga", 8}}) {
        SCOPED_TRACE(adapter);
        startAdapter(adapter);
        displaySetCursor(5, 2);
        displayWriteChar(219, 1, 1);
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < 8; ++c)
                ASSERT_EQ(displayPixel(static_cast<int16_t>(40 + c), static_cast<int16_t>(2 * height + r)),
                          1);
        // The pixel just right of the cell (x 48) and the one just below it must stay 0, so the
        // block does not spill over.
        EXPECT_EQ(displayPixel(48, static_cast<int16_t>(2 * height)), 0);
        EXPECT_EQ(displayPixel(40, static_cast<int16_t>(3 * height)), 0);
        // Every visible character has a glyph in every font; the blanks have none.
        const uint8_t* font = height == 16 ? fontCells16 : height == 14 ? fontCells14 : fontCells8;
        auto rowsSet = [&](int ch) {
            int n = 0;
            for (int r = 0; r < height; ++r)
                n += font[ch * height + r] != 0;
            return n;
        };
        for (int ch = 0; ch < 256; ++ch) {
            bool blank = ch == 0 || ch == 32 || ch == 255;
            EXPECT_EQ(rowsSet(ch) == 0, blank) << ch;
        }
        // The panel's double rule (205) is two lines, the single rule (196) one.
        EXPECT_EQ(rowsSet(205), 2);
        EXPECT_EQ(rowsSet(196), 1);
        displaySetMode(displayModeDefault);
    }
}

TEST_F(Display, ScrollMovesPixelsAndShadowAndFillsTheUncoveredLine) {
    // Rows 6..9, columns 1..39 carry letters; column 0 and column 40 are outside the window.
    for (int r = 6; r <= 9; ++r) {
        displaySetCursor(0, static_cast<int16_t>(r));
        displayWriteChar(static_cast<uint8_t>('a' + r), 12, 41);
    }
    std::vector<uint8_t> before = screen();
    // This scrolls the window of columns 1..39 and rows 6..9 up by one line and fills the
    // uncovered bottom line with colour 15.
    displayScrollText(true, 1, 1, 6, 39, 9, 15);
    for (int r = 6; r <= 8; ++r) {
        EXPECT_EQ(displayTextCell(1, static_cast<int16_t>(r)).ch, 'a' + r + 1);
        EXPECT_EQ(displayTextCell(0, static_cast<int16_t>(r)).ch, 'a' + r);  // outside: unchanged
        EXPECT_EQ(displayTextCell(40, static_cast<int16_t>(r)).ch, 'a' + r);
    }
    TextCell uncovered = displayTextCell(5, 9);
    EXPECT_EQ(uncovered.ch, ' ');
    EXPECT_EQ(uncovered.bg, 15);
    // Columns 1..39 span pixels 8..319. Rows 6..8 now hold the pixels that were 16 rows lower.
    for (int y = 6 * 16; y < 9 * 16; ++y)
        for (int x = 8; x < 320; ++x)
            ASSERT_EQ(displayPixel(static_cast<int16_t>(x), static_cast<int16_t>(y)),
                      before[(y + 16) * 640 + x]);
    for (int y = 9 * 16; y < 10 * 16; ++y)
        for (int x = 8; x < 320; ++x)
            ASSERT_EQ(displayPixel(static_cast<int16_t>(x), static_cast<int16_t>(y)), 15);
    // Pixel x 320 lies in column 40, outside the window, so it keeps its earlier value.
    EXPECT_EQ(displayPixel(320, 9 * 16 + 5), before[(9 * 16 + 5) * 640 + 320]);

    // And back down: the top line is uncovered, in the fill colour 8.
    displayScrollText(false, 1, 1, 6, 39, 9, 8);
    EXPECT_EQ(displayTextCell(1, 7).ch, 'a' + 7);
    EXPECT_EQ(displayTextCell(1, 6).bg, 8);
    for (int x = 8; x < 320; ++x)
        ASSERT_EQ(displayPixel(static_cast<int16_t>(x), 6 * 16 + 3), 8);
    EXPECT_EQ(displayPixel(3, 6 * 16 + 3), before[(6 * 16 + 3) * 640 + 3]);
}

TEST_F(Display, SnapshotWritesPaletteImageAndTextShadow) {
    std::string dir = tempDir("snapshot");
    displaySetCursor(0, 0);
    displayWriteChar(219, 8, 3);
    displaySetCursor(1, 0);
    displayWriteChar('Z', 0x80 | (15 ^ 8), 1);
    displaySetColor(13);
    displaySetPixel(639, 479);
    std::string png = dir + "/shot.png";
    ASSERT_EQ(displaySnapshot(png.c_str()), 0);

    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    ASSERT_EQ(pngReadIndexed(png.c_str(), &pixels, &w, &h), 0);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(pixels, screen());

    std::ifstream in(dir + "/shot.txt", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // The text file holds 30 text rows, a "--" separator and then 30 attribute rows. Each
    // attribute row holds two hex digits per cell: background then foreground, so cell 1 reads
    // "8f" and an untouched cell reads "00".
    ASSERT_EQ(lines.size(), 30u + 1 + 30);
    EXPECT_EQ(lines[0], " Z" + std::string(78, ' '));
    EXPECT_EQ(lines[1], std::string(80, ' '));
    EXPECT_EQ(lines[30], "--");
    EXPECT_EQ(lines[31].substr(0, 8), "888f8800");
    EXPECT_EQ(lines[31].size(), 160u);
}

// The text rows are UTF-8, each cell the character the screen shows: an
// accented letter of a name, the PC symbols of the low bytes (a cell holding
// 10 must not break its line) and the upper half's signs.
TEST_F(Display, SnapshotTextIsUtf8) {
    std::string dir = tempDir("snapshot-utf8");
    // Control bytes such as 10 and 13 are written as ordinary cells. The snapshot must still come
    // out as 61 lines, so none of them breaks a text line.
    const uint8_t cells[] = {'E', 'x', 'l', 'o', 0x89, 'r', 3, 10, 13, 24, 0xCD, 0xE1, 127, 0xFF};
    for (size_t i = 0; i < sizeof cells; ++i) {
        displaySetCursor(static_cast<int16_t>(2 + i), 1);
        displayWriteChar(cells[i], 7, 1);
    }
    std::string png = dir + "/shot.png";
    ASSERT_EQ(displaySnapshot(png.c_str()), 0);
    std::ifstream in(dir + "/shot.txt", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 30u + 1 + 30);
    // The 14 cells start at column 2, so the line is 2 + 14 + 64 = 80 cells, with the expected
    // characters written out here.
    EXPECT_EQ(lines[1], "  Exloër♥◙♪↑═ß⌂\u00A0" + std::string(64, ' '));
    EXPECT_EQ(lines[30], "--");
}

TEST(Png, RoundTripOfIndexedImages) {
    std::string dir = tempDir("png");
    std::mt19937 random(3);
    // A width of 37 is not a multiple of any packing unit. Indices 0..15 test the default palette.
    std::vector<uint8_t> image(37 * 11);
    for (uint8_t& p : image)
        p = static_cast<uint8_t>(random() % 16);
    std::string path = dir + "/round.png";
    ASSERT_EQ(pngWriteIndexed(path.c_str(), image.data(), 37, 11), 0);
    std::vector<uint8_t> back;
    int w = 0, h = 0;
    ASSERT_EQ(pngReadIndexed(path.c_str(), &back, &w, &h), 0);
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 11);
    EXPECT_EQ(back, image);

    const uint8_t blackWhite[] = {0, 0, 0, 255, 255, 255};
    // The indices are masked to 0 and 1 so they fit the two-entry palette, given as RGB triples.
    for (uint8_t& p : image)
        p &= 1;
    ASSERT_EQ(pngWriteIndexedPalette(path.c_str(), image.data(), 37, 11, blackWhite, 2), 0);
    ASSERT_EQ(pngReadIndexed(path.c_str(), &back, &w, &h), 0);
    EXPECT_EQ(back, image);

    // Both a missing file and a file that is not a PNG are reported as -1.
    EXPECT_EQ(pngReadIndexed((dir + "/missing.png").c_str(), &back, &w, &h), -1);
    std::ofstream(dir + "/junk.png") << "not a png at all";
    EXPECT_EQ(pngReadIndexed((dir + "/junk.png").c_str(), &back, &w, &h), -1);
}

}  // namespace zwr
