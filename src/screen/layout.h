// The screen layout: the text cell, the rows of the panel, the map's part of
// the screen and the colours and text attributes of the panel, drawn from the
// video configuration; and the clearing of the panel's description area.
#pragma once
#include <cstdint>

namespace zwr {

struct VideoConfig;

struct ScreenLayout {
    int16_t cellWidth;
    int16_t cellHeight;
    int16_t statusRow;
    int16_t screenWidth;
    int16_t panelBottom;
    int16_t frameColor;
    int16_t backgroundColor;
    int16_t panelAttr;
    int16_t entryAttr;
    int16_t highlightAttr;
    double mapLeft;
    double mapTop;
    double mapRight;
    double mapBottom;
};
// Filled once by the start-up (fillScreenLayout); read by every part of the
// screen.
extern ScreenLayout screenLayout;

// Fills screenLayout from a video configuration (step 3 of the start-up).
void fillScreenLayout(const VideoConfig& config);

// Clears the description area of the panel (below its heading, above the
// totals) to the background colour.
void clearDescriptionArea();

}  // namespace zwr
