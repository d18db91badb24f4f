// Text at text cells and the printer line output, checked on the headless
// framebuffer and its text shadow, and on a file standing in for the printer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "panel/textout.h"
#include "panel_screen.h"
#include "platform/printerport.h"

namespace zwr {

using namespace paneltest;

namespace {

// The attribute in force before any test ran (read at static initialisation).
const int16_t attrAtStart = currentAttr;

class TextOut : public ::testing::Test {
protected:
    void SetUp() override {
        setUpScreen();
        clearScreen(5);  // something under the text that must not show through
        currentAttr = 7;
    }
};

TEST(TextOutAttr, MakeAttrAndInitialAttribute) {
    EXPECT_EQ(attrAtStart, 7);
    EXPECT_EQ(makeAttr(8, 15), 0x8F);
    EXPECT_EQ(makeAttr(15, 4), 0xF4);
    EXPECT_EQ(makeAttr(1, 0), 0x10);
    EXPECT_EQ(makeAttr(0, 7), 7);
}

// Each attribute gives glyph pixels in the foreground colour and every other
// pixel of the cell in the background colour, whatever was on screen before.
TEST_F(TextOut, AttributesGiveForegroundOnBackground) {
    struct Case {
        int16_t attr;
        int fg, bg;
    };
    const Case cases[] = {{0x8F, 15, 8}, {0xF4, 4, 15}, {0x10, 0, 1}, {0x0E, 14, 0}};
    // The glyph's shape, as drawn opaquely in white on black.
    putText(10, 20, 0x0F, "A");
    const std::string glyph = cellMask(10, 20, 15);
    ASSERT_NE(glyph.find('#'), std::string::npos);
    ASSERT_NE(glyph.find('.'), std::string::npos);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.attr);
        clearScreen(5);
        putText(3, 10, c.attr, "AA");
        EXPECT_EQ(currentAttr, c.attr);
        for (int column = 3; column <= 4; column++) {
            EXPECT_EQ(cellColours(column, 10), (std::set<int>{c.fg, c.bg}));
            EXPECT_EQ(cellMask(column, 10, c.fg), glyph);
            const TextCell cell = displayTextCell(static_cast<int16_t>(column), 10);
            EXPECT_EQ(cell.ch, 'A');
            EXPECT_EQ(cell.fg, c.fg);
            EXPECT_EQ(cell.bg, c.bg);
        }
        // The cells beside the text are not touched.
        EXPECT_EQ(cellColours(2, 10), std::set<int>{5});
        EXPECT_EQ(cellColours(5, 10), std::set<int>{5});
    }
}

TEST_F(TextOut, EmptyTextAndAttributeZero) {
    putText(1, 1, 0x8F, "x");
    ASSERT_EQ(currentAttr, 0x8F);
    // An empty text draws nothing and keeps the current attribute.
    putText(1, 2, 0xF4, "");
    EXPECT_EQ(currentAttr, 0x8F);
    EXPECT_EQ(cellColours(1, 2), std::set<int>{5});
    // Attribute 0 draws with the current attribute.
    printAt(4, 2, 0, "%s", "hi");
    EXPECT_EQ(currentAttr, 0x8F);
    EXPECT_EQ(rowText(2, 4, 5), "hi");
    EXPECT_EQ(displayTextCell(4, 2).fg, 15);
    EXPECT_EQ(displayTextCell(4, 2).bg, 8);
}

TEST_F(TextOut, PrintAtBlankFieldAndRowPosition) {
    // "%11s" with an empty argument paints 11 blank cells in the background.
    printAt(29, 12, 0xF4, "%11s", "");
    for (int column = 29; column < 40; column++)
        EXPECT_EQ(cellColours(column, 12), std::set<int>{15}) << column;
    EXPECT_EQ(cellColours(28, 12), std::set<int>{5});
    EXPECT_EQ(cellColours(40, 12), std::set<int>{5});
    // Column and row use only their low 8 bits.
    putText(static_cast<int16_t>(256 + 2), static_cast<int16_t>(256 + 3), 0x0F, "Q");
    EXPECT_EQ(displayTextCell(2, 3).ch, 'Q');
}

TEST_F(TextOut, PrintAtCutsAt82Characters) {
    // 80 'a', 2 'Y' (still drawn, past the screen's edge), then 8 'Z' that
    // must never be drawn.
    const std::string text = std::string(80, 'a') + "YY" + std::string(8, 'Z');
    printAt(0, 14, 0x0F, "%s", text.c_str());
    EXPECT_EQ(rowText(14), std::string(80, 'a'));
    for (int row = 0; row < screenLayout.statusRow + 1; row++)
        EXPECT_EQ(rowText(row).find('Z'), std::string::npos) << "row " << row;
    // A format longer than the buffer itself is cut the same way.
    printAt(0, 15, 0x0F, "%s%s", std::string(200, 'b').c_str(), "ZZZ");
    EXPECT_EQ(rowText(15), std::string(80, 'b'));
    for (int row = 0; row < screenLayout.statusRow + 1; row++)
        EXPECT_EQ(rowText(row).find('Z'), std::string::npos) << "row " << row;
}

// The uncovered line of a scroll is filled with the current background.
TEST_F(TextOut, ScrollFillsWithCurrentBackground) {
    const int bottom = screenLayout.statusRow - 3;
    for (int16_t attr : {int16_t(0xF4), int16_t(0x8F)}) {
        SCOPED_TRACE(attr);
        clearScreen(5);
        putText(1, 6, 0x0F, "first");
        putText(1, 7, 0x0F, "second");
        currentAttr = attr;
        scrollPanel(+1, 1, 6, 39, static_cast<int16_t>(bottom));
        EXPECT_EQ(rowText(6, 1, 6), "second");
        EXPECT_EQ(cellColours(1, bottom), std::set<int>{attr >> 4});
        EXPECT_EQ(cellColours(39, bottom), std::set<int>{attr >> 4});
        // Outside the window nothing moved.
        EXPECT_EQ(cellColours(0, bottom), std::set<int>{5});
        EXPECT_EQ(cellColours(40, bottom), std::set<int>{5});
        EXPECT_EQ(currentAttr, attr);
    }
    // Down: the content moves toward the bottom, the top line is filled.
    clearScreen(5);
    putText(1, 6, 0x0F, "top");
    currentAttr = 0x8F;
    scrollPanel(-1, 1, 6, 39, static_cast<int16_t>(bottom));
    EXPECT_EQ(rowText(7, 1, 3), "top");
    EXPECT_EQ(cellColours(2, 6), std::set<int>{8});
}

// The printer gets every character formatted, a line far longer than the
// screen's included; a line longer than the buffer is cut, never overflows.
TEST(PrinterPrint, LongLinesToAFilePrinter) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zwr-panel-printer-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "printer.out";
    std::filesystem::remove(file);
    setenv("ZWR_PRINTER", file.c_str(), 1);

    const std::string row(300, '-');
    const std::string place = "'s-Hertogenbosch:Centrum";
    EXPECT_EQ(printerPrint("%s %s\n\r", row.c_str(), place.c_str()),
              300 + 1 + static_cast<int>(place.size()) + 2);
    const std::string tooLong(700, 'x');
    EXPECT_EQ(printerPrint("%s", tooLong.c_str()), printerBufferSize - 1);
    EXPECT_EQ(printerPrint("%s", ""), 0);
    EXPECT_EQ(printerPrint("\f"), 1);
    printerPortFlush();

    std::ifstream in(file, std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), row + " " + place + "\n\r" + std::string(printerBufferSize - 1, 'x') + "\f");
    std::filesystem::remove_all(dir);
}

}  // namespace

}  // namespace zwr
