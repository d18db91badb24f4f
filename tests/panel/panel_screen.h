// Shared set-up of the panel tests: the headless display in the highest
// graphics mode with the screen layout filled, and helpers that read cells
// and pixels back.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "platform/display.h"
#include "screen/graphics.h"
#include "screen/layout.h"

namespace zwr {

namespace paneltest {

// Sets the headless display up once per process (adapter from ZWR_ADAPTER,
// VGA unless the caller set it) and fills the screen layout.
inline void setUpScreen(const char* adapter = nullptr) {
    static bool done = false;
    if (done)
        return;
    setenv("ZWR_DISPLAY", "headless", 1);
    if (adapter != nullptr)
        setenv("ZWR_ADAPTER", adapter, 1);
    ASSERT_NE(setVideoMode(modeHighestGraphics), 0);
    VideoConfig config{};
    getVideoConfig(&config);
    fillScreenLayout(config);
    done = true;
}

// Fills the whole screen with one colour.
inline void clearScreen(int16_t colour) {
    VideoConfig config{};
    getVideoConfig(&config);
    setColor(colour);
    rectangle(true, 0, 0, static_cast<int16_t>(config.width - 1), static_cast<int16_t>(config.height - 1));
}

// The set of colours of the pixels of one text cell.
inline std::set<int> cellColours(int column, int row) {
    std::set<int> colours;
    const int cw = screenLayout.cellWidth, ch = screenLayout.cellHeight;
    for (int y = row * ch; y < (row + 1) * ch; y++)
        for (int x = column * cw; x < (column + 1) * cw; x++)
            colours.insert(displayPixel(static_cast<int16_t>(x), static_cast<int16_t>(y)));
    return colours;
}

// The pixels of one cell as a mask: true where the pixel has the colour.
inline std::string cellMask(int column, int row, int colour) {
    std::string mask;
    const int cw = screenLayout.cellWidth, ch = screenLayout.cellHeight;
    for (int y = row * ch; y < (row + 1) * ch; y++)
        for (int x = column * cw; x < (column + 1) * cw; x++)
            mask += displayPixel(static_cast<int16_t>(x), static_cast<int16_t>(y)) == colour ? '#' : '.';
    return mask;
}

// The text of one row between two columns (inclusive), from the text shadow.
inline std::string rowText(int row, int firstColumn = 0, int lastColumn = 79) {
    char line[256];
    displayTextRow(static_cast<int16_t>(row), line, sizeof line);
    std::string text(line);
    if (static_cast<int>(text.size()) <= lastColumn)
        text.resize(lastColumn + 1, ' ');
    return text.substr(firstColumn, lastColumn - firstColumn + 1);
}

}  // namespace paneltest

}  // namespace zwr
