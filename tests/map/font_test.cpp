// The small map font: glyph bits, advances and the text operations.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "fake_graphics.h"
#include "map/smallfont.h"

namespace zwr {

using namespace fakegfx;

namespace {

// The glyph as six rows of "#" and ".", from the recorded pixels at (x, y).
std::vector<std::string> rowsOf(int x, int y) {
    // Each cell is four columns by six rows. A pixel outside it is reported as a failure instead
    // of widening the grid, so a glyph that spills into the gap column is caught.
    std::vector<std::string> rows(6, "....");
    for (const Call& c : only(Op::pixel)) {
        int k = c.a - x, r = c.b - y;
        if (k < 0 || k > 3 || r < 0 || r > 5)
            ADD_FAILURE() << "pixel outside the cell: " << c.a << "," << c.b;
        else
            rows[r][k] = '#';
    }
    return rows;
}

class Font : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
};

TEST_F(Font, GlyphsExpandAsTabled) {
    struct Case {
        uint8_t ch;
        std::vector<std::string> rows;
    } cases[] = {
        {'A', {".##.", "#..#", "####", "#..#", "#..#", "...."}},
        {'g', {"...#", ".###", "#..#", ".###", "...#", "###."}},  // descender in row 5
        {'~', {".#.#", "#.#.", "....", "....", "....", "...."}},
        {'0', {".##.", "#..#", "#..#", "#..#", ".##.", "...."}},
        {' ', {"....", "....", "....", "....", "....", "...."}},
    };
    for (const Case& c : cases) {
        reset();
        // The returned x is the start plus an advance of 5, which leaves one blank column after
        // the four-wide cell: 30 + 5 = 35.
        EXPECT_EQ(drawGlyph(30, 40, c.ch), 35);
        EXPECT_EQ(rowsOf(30, 40), c.rows) << "glyph " << c.ch;
    }
    // The table holds three bytes per glyph starting at code 0x20, so 'A' (0x41) starts at 3 × 33
    // = 99. Glyph index 94 is '~' (0x7E).
    EXPECT_EQ(smallFont[3 * ('A' - 0x20)], 0x09);
    EXPECT_EQ(smallFont[3 * ('A' - 0x20) + 1], 0x9F);
    EXPECT_EQ(smallFont[3 * ('A' - 0x20) + 2], 0x96);
    EXPECT_EQ(smallFont[94 * 3 + 2], 0xA5);
}

TEST_F(Font, CodesWithoutGlyphDrawNothingAndAdvance) {
    // Codes below 0x20 and from 0x7F up have no glyph, yet each still advances the full 5 pixels.
    for (int ch : {0x00, 0x1F, 0x7F, 0x80, 0xC8, 0xFF}) {
        EXPECT_EQ(drawGlyph(10, 10, static_cast<uint8_t>(ch)), 15) << ch;
    }
    EXPECT_TRUE(calls.empty());
}

TEST_F(Font, StringsAndFormattedTextContinueSeamlessly) {
    EXPECT_EQ(drawString(7, 3, ""), 7);
    EXPECT_TRUE(calls.empty());
    // "Ut" is two cells, so x = 0 + 2 × 5 = 10. "re7" adds three more to reach 25, which must
    // match one drawString of "Utre7" call for call.
    int16_t x = drawText(0, 0, "%s", "Ut");
    EXPECT_EQ(x, 10);
    x = drawText(x, 0, "%s%d", "re", 7);
    EXPECT_EQ(x, 25);
    auto pieces = calls;
    reset();
    EXPECT_EQ(drawString(0, 0, "Utre7"), 25);
    EXPECT_EQ(pieces, calls);
}

TEST_F(Font, FormattedTextIsCutAtEightyOneCharacters) {
    std::string longText(200, 'x');
    // The 200 characters are cut to 81, so the result is 81 × 5 = 405 and not 1000.
    EXPECT_EQ(drawText(0, 0, "%s", longText.c_str()), 81 * 5);
}

// Advances by one and draws nothing, so the returned x counts the characters that passed through
// the renderer.
int16_t countingRenderer(int16_t x, int16_t, uint8_t) {
    return static_cast<int16_t>(x + 1);
}

TEST_F(Font, AllTextGoesThroughTheCharRenderer) {
    CharRenderer saved = charRenderer;
    EXPECT_EQ(saved, &drawGlyph);
    charRenderer = countingRenderer;
    EXPECT_EQ(drawChar(5, 5, 'A'), 6);
    // Three characters from x = 5 give 8, so drawString sends every character through
    // charRenderer.
    EXPECT_EQ(drawString(5, 5, "ABC"), 8);
    // Restored here so that later tests draw real glyphs.
    charRenderer = saved;
    EXPECT_TRUE(calls.empty());
}

}  // namespace

}  // namespace zwr
