// The screen layout drawn from the video configuration, and the clearing of
// the panel's description area.
#include "screen/layout.h"

#include "screen/graphics.h"

namespace zwr {

// Fills the shared screenLayout once from the video configuration. Cell sizes are rounded up, the
// map's rectangle is kept as fractions of the screen, and the colours depend on how many colours
// there are. clearDescriptionArea reads the layout, so fillScreenLayout must run first.
ScreenLayout screenLayout;

void fillScreenLayout(const VideoConfig& config) {
    const int width = config.width;
    const int height = config.height;
    const int columns = config.textColumns;
    const int rows = config.textRows;
    ScreenLayout& s = screenLayout;

    // Rounds up: 640 pixels over 80 columns gives 719 / 80 = 8.
    s.cellWidth = static_cast<int16_t>((columns + width - 1) / columns);
    // Rounds up: 480 pixels over 25 rows gives 504 / 25 = 20, not 19.
    s.cellHeight = static_cast<int16_t>((height + rows - 1) / rows);
    s.statusRow = static_cast<int16_t>(rows - 1);
    s.screenWidth = static_cast<int16_t>(s.cellWidth * columns);
    s.panelBottom = static_cast<int16_t>(s.cellHeight * (rows - 1));

    const double e = config.colours >= 4 ? 1.0 : 3.0;
    // The map starts one pixel right of the middle: (320 + 1) / 640 at a width of 640.
    s.mapLeft = (width * 0.5 + 1.0) / width;
    s.mapTop = (1.0 / rows * height) / height;
    s.mapRight = 1.0;
    // The map's bottom sits at the top of the status row, plus e pixels (3 with fewer than 4
    // colours).
    s.mapBottom = ((rows - 1.0) / rows * height + e) / height;

    if (config.colours >= 16) {
        s.frameColor = 15;
        s.backgroundColor = 8;
    } else {
        s.frameColor = 1;
        s.backgroundColor = 0;
    }
    s.panelAttr = makeAttr(s.backgroundColor, s.frameColor);
    s.entryAttr = config.colours >= 16 ? makeAttr(s.frameColor, 4) : makeAttr(s.frameColor, 0);
    s.highlightAttr = s.entryAttr;
}

void clearDescriptionArea() {
    const ScreenLayout& s = screenLayout;
    setColor(s.backgroundColor);
    // With cellHeight 20, screenWidth 640 and panelBottom 480, this fills x 1..319, y 120..439.
    rectangle(true, 1, static_cast<int16_t>(6 * s.cellHeight), static_cast<int16_t>(s.screenWidth / 2 - 1),
              static_cast<int16_t>(s.panelBottom - 2 * s.cellHeight - 1));
}

}  // namespace zwr
