// The intro page: box, text placement, the two pictures, and the page as a
// whole against a stored image.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "map/intro.h"
#include "map/mapview.h"
#include "platform/display.h"
#include "platform/png.h"
#include "screen/graphics.h"
#include "screen/layout.h"
#include "support/golden.h"
#include "support/planner_run.h"

namespace zwr {

namespace {

VideoConfig startDisplay(const char* adapter) {
    setenv("ZWR_DISPLAY", "headless", 1);
    setenv("ZWR_ADAPTER", adapter, 1);
    EXPECT_NE(setVideoMode(modeHighestGraphics), 0);
    VideoConfig config;
    getVideoConfig(&config);
    fillScreenLayout(config);
    return config;
}

std::string textRow(int row) {
    char buf[128];
    displayTextRow(static_cast<int16_t>(row), buf, sizeof buf);
    return buf;
}

struct Rect {
    int x1, y1, x2, y2;
};

// The pixel rectangle of a picture area given in text cells.
Rect pictureArea(const VideoConfig& c, int column, int row, int width, int height) {
    return {(c.width - 1) * column / c.textColumns, (c.height - 1) * row / c.textRows,
            (c.width - 1) * (column + width) / c.textColumns, (c.height - 1) * (row + height) / c.textRows};
}

// Bounding box of the pixels of one colour inside a rectangle.
Rect colourBox(const VideoConfig& c, uint8_t colour, Rect within) {
    Rect box{c.width, c.height, -1, -1};
    for (int y = within.y1; y <= within.y2; ++y)
        for (int x = within.x1; x <= within.x2; ++x)
            if (displayPixel(static_cast<int16_t>(x), static_cast<int16_t>(y)) == colour) {
                box.x1 = std::min(box.x1, x);
                box.y1 = std::min(box.y1, y);
                box.x2 = std::max(box.x2, x);
                box.y2 = std::max(box.y2, y);
            }
    return box;
}

// Walks a picture's outline index: the number of entries of each polygon and
// the distinct points used.
void walkOutline(const IntroPicture& pic, std::vector<int>* sizes, std::set<int>* used) {
    int pos = 0;
    for (int k = 0; k < pic.polygonCount; ++k) {
        const int last = pic.outlineIndex[pos++];
        int n = 0;
        for (;;) {
            const int p = pic.outlineIndex[pos++];
            used->insert(p);
            ++n;
            if (p == last)
                break;
        }
        sizes->push_back(n);
    }
}

TEST(IntroPictures, HaveTheirPolygonsPointsColoursAndExtents) {
    struct Expected {
        std::vector<int> sizes;
        int points;
        bool outlined;
        int32_t xMin, xMax, yMin, yMax;  // extent of the points
    } expected[2] = {
        {{152, 6, 3, 28, 40, 68, 65, 101, 34, 36, 32}, 394, true, 2547, 24231, 2356, 10895},
        {{35, 13, 13, 49, 4, 83, 88, 4}, 283, false, 277, 11109, 256, 18462},
    };
    for (int p = 0; p < 2; ++p) {
        const IntroPicture& pic = introPictures[p];
        std::vector<int> sizes;
        std::set<int> used;
        walkOutline(pic, &sizes, &used);
        EXPECT_EQ(sizes, expected[p].sizes) << "picture " << p;
        ASSERT_EQ(static_cast<int>(used.size()), expected[p].points) << "picture " << p;
        EXPECT_EQ(*used.begin(), 0);
        EXPECT_EQ(*used.rbegin(), expected[p].points - 1);  // every point is used
        EXPECT_EQ(pic.outlined != 0, expected[p].outlined);
        EXPECT_EQ(pic.worldXMin, 2547);
        EXPECT_EQ(pic.worldXMax, 24231);
        EXPECT_EQ(pic.worldYMin, 2356);
        EXPECT_EQ(pic.worldYMax, 10895);
        int32_t xMin = INT32_MAX, xMax = INT32_MIN, yMin = INT32_MAX, yMax = INT32_MIN;
        for (int n : used) {
            xMin = std::min(xMin, pic.points[2 * n]);
            xMax = std::max(xMax, pic.points[2 * n]);
            yMin = std::min(yMin, pic.points[2 * n + 1]);
            yMax = std::max(yMax, pic.points[2 * n + 1]);
        }
        EXPECT_EQ(xMin, expected[p].xMin);
        EXPECT_EQ(xMax, expected[p].xMax);
        EXPECT_EQ(yMin, expected[p].yMin);
        EXPECT_EQ(yMax, expected[p].yMax);
    }
    const uint8_t logoColours[11] = {4, 8, 7, 8, 8, 8, 8, 4, 8, 8, 8};
    EXPECT_EQ(std::memcmp(introPictures[0].coloursMany, logoColours, 11), 0);
    EXPECT_EQ(std::memcmp(introPictures[0].coloursFew, logoColours, 11), 0);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(introPictures[1].coloursMany[k], 8);
        EXPECT_EQ(introPictures[1].coloursFew[k], 0);
    }
}

TEST(IntroLines, ReadAsTabled) {
    ASSERT_EQ(introLineCount, 20);
    EXPECT_EQ(std::strlen(introLines[0]), 74u);
    EXPECT_EQ(std::string(introLines[0]).rfind("De ZWR Routeplanner", 0), 0u);
    EXPECT_STREQ(introLines[1], "*0,42,0,33,7");
    EXPECT_STREQ(introLines[10], "*1,9,5,18,4");
    for (int i : {11, 12, 13, 14, 15, 16, 17, 19}) {
        EXPECT_EQ(std::string(introLines[i]).find_first_not_of(' '), 23u) << i;
    }
    EXPECT_STREQ(introLines[18], "");
    const std::string slogan = introLines[17];
    EXPECT_EQ(slogan.substr(23, 1), "\"");
    EXPECT_EQ(slogan.substr(slogan.size() - 2), "\".");
}

TEST(IntroPage, OnVgaBoxTextAndPicturesStandWherePlaced) {
    const VideoConfig c = startDisplay("vga");
    showIntroPage(c);

    // Box: columns 1-78, rows 4-25: light grey inside, the frame one pixel outside.
    const int x = 640 * 1 / 80, y = 480 * 4 / 30, w = 640 * 78 / 80, h = 480 * 22 / 30;
    EXPECT_EQ(displayPixel(x + 3, y + 3), 7);
    EXPECT_EQ(displayPixel(x + w - 3, y + h - 3), 7);
    EXPECT_EQ(displayPixel(x, y + 10), 15);         // outline
    EXPECT_EQ(displayPixel(x + w, y + h + 1), 15);  // outline two pixels below the fill
    EXPECT_EQ(displayPixel(x + w / 2, y + h), 0);   // between fill and outline
    EXPECT_EQ(displayPixel(x - 1, y + 10), 0);

    // Title on row 5 from column 2; text lines from column 2, indented ones from column 25.
    EXPECT_EQ(textRow(5).find("De ZWR Routeplanner"), 2u);
    EXPECT_EQ(textRow(7).find("Een Routeplanningsysteem voor onze"), 2u);
    EXPECT_EQ(textRow(16).find("ZWR introduceert"), 25u);
    EXPECT_EQ(textRow(24).find("Goede reis!"), 25u);
    const TextCell cell = displayTextCell(2, 5);
    EXPECT_EQ(cell.ch, 'D');
    EXPECT_EQ(cell.fg, 0);
    EXPECT_EQ(cell.bg, 7);

    // The logo fills its area from column 43, row 6 (33 x 7 cells), and no more.
    const Rect logoArea = pictureArea(c, 43, 6, 33, 7);
    Rect logo{640, 480, -1, -1};  // everything drawn there that is not the box's grey
    for (int y = 16 * 5; y < 16 * 14; ++y)
        for (int x = 8 * 40; x < 8 * 78; ++x)
            if (displayPixel(static_cast<int16_t>(x), static_cast<int16_t>(y)) != 7) {
                logo = {std::min(logo.x1, x), std::min(logo.y1, y), std::max(logo.x2, x),
                        std::max(logo.y2, y)};
            }
    EXPECT_EQ(logo.x1, logoArea.x1);
    EXPECT_EQ(logo.y1, logoArea.y1);
    EXPECT_EQ(logo.x2, logoArea.x2);
    EXPECT_EQ(logo.y2, logoArea.y2);
    const Rect red = colourBox(c, 4, {0, 0, 639, 479});
    EXPECT_GE(red.x1, logoArea.x1);
    EXPECT_LE(red.y2, logoArea.y2);

    // The emblem's area starts at column 10, row 20 (18 x 4 cells); the emblem
    // stands larger: from about 2 columns left of it, about 9 columns wide, from
    // about 3.5 rows above it to about 1 row below it.
    const Rect emblemArea = pictureArea(c, 10, 20, 18, 4);
    const Rect grey = colourBox(c, 8, {0, 200, 300, 479});
    EXPECT_NEAR(grey.x1, emblemArea.x1 - 2 * 8, 3);
    EXPECT_NEAR(grey.x2 - grey.x1, 9 * 8, 3);
    EXPECT_NEAR(grey.y1, emblemArea.y1 - 3.5 * 16, 4);
    EXPECT_NEAR(grey.y2, emblemArea.y2 + 16, 4);

    // Afterwards the map transform's screen rectangle is the whole screen.
    EXPECT_EQ(mapView.transform.screenLeft, 0);
    EXPECT_EQ(mapView.transform.screenTop, 0);
    EXPECT_EQ(mapView.transform.screenRight, 639);
    EXPECT_EQ(mapView.transform.screenBottom, 479);
}

TEST(IntroPage, OnCgaTheEmblemIsDrawnInColourZero) {
    const VideoConfig c = startDisplay("cga");
    ASSERT_EQ(c.colours, 2);
    showIntroPage(c);
    // The box is colour 7, that is 1 on two colours; the emblem cuts colour 0
    // shapes into it left of the indented paragraph.
    const Rect emblemArea = pictureArea(c, 10, 20, 18, 4);
    int dark = 0;
    for (int y = emblemArea.y1 - 20; y <= emblemArea.y2; ++y)
        for (int x = emblemArea.x1 - 16; x < emblemArea.x1 + 40; ++x)
            if (displayPixel(static_cast<int16_t>(x), static_cast<int16_t>(y)) == 0)
                ++dark;
    EXPECT_GT(dark, 200);
}

TEST(TextPage, BoxFollowsFirstLineAndLineCountAndSpacesLeavePicturesVisible) {
    const VideoConfig c = startDisplay("vga");
    // 36 + 4 = 40 columns wide, 4 + 2 = 6 rows high: columns 20-59, rows 12-17.
    const char* const lines[] = {
        "A title line of thirty-six character",
        "*1,2,0,30,2",
        "                              right",
        "=",
    };
    drawTextPage(c, lines, 4);
    EXPECT_EQ(displayPixel(640 * 20 / 80 + 2, 480 * 12 / 30 + 2), 7);
    EXPECT_EQ(displayPixel(640 * 20 / 80 - 1, 480 * 12 / 30 + 2), 0);
    EXPECT_EQ(textRow(13).find("A title"), 21u);
    // The indented text starts 30 columns further right.
    EXPECT_EQ(textRow(15).find("right"), 51u);
    // The rule: T-pieces at both box edges, a line between.
    EXPECT_EQ(displayTextCell(20, 16).ch, 0xC3);
    EXPECT_EQ(displayTextCell(21, 16).ch, 0xC4);
    EXPECT_EQ(displayTextCell(59, 16).ch, 0xB4);
    // The emblem drawn on the directive's row shows through the skipped spaces of row 15.
    int grey = 0;
    for (int x = 640 * 22 / 80; x < 640 * 51 / 80; ++x)
        for (int y = 15 * 16; y < 16 * 16; ++y)
            if (displayPixel(static_cast<int16_t>(x), static_cast<int16_t>(y)) == 8)
                ++grey;
    EXPECT_GT(grey, 20);
}

TEST(IntroPage, WholePageEqualsTheStoredImage) {
    const VideoConfig c = startDisplay("vga");
    showIntroPage(c);
    EXPECT_TRUE(test::matchesGolden(std::string(ZWR_INTRO_GOLDEN_DIR) + "/intro_vga.png", displayPixels(),
                                    c.width, c.height, std::filesystem::current_path()));
}

TEST(IntroPage, StartUpShowsItWhileLoadingThenAsksForAKey) {
    test::TempDir dir("intro");
    ASSERT_TRUE(test::writeFixture(dir.path()));
    test::RunOptions run;
    run.keys = "<snap page>x<snap after><Esc>J";
    const test::RunResult r = test::runPlanner(dir.path(), run);
    ASSERT_EQ(r.exitStatus, 0) << r.describe();
    const test::ScreenText page = test::readScreenText(dir.path() / "page.txt");
    EXPECT_NE(page.row(5).find("De ZWR Routeplanner"), std::string::npos);
    EXPECT_NE(page.row(29).find("Druk op een toets om verder te gaan"), std::string::npos);
    const test::ScreenText after = test::readScreenText(dir.path() / "after.txt");
    EXPECT_EQ(after.row(5).find("De ZWR Routeplanner"), std::string::npos);
    EXPECT_NE(after.row(1).find("Van  :"), std::string::npos);
}

}  // namespace

}  // namespace zwr
