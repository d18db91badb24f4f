// The graphics operations of the planner, carried out by the platform's display.
#include "screen/graphics.h"

#include <cstddef>
#include <vector>

#include "platform/display.h"

namespace zwr {

// Passes the planner's graphics calls through to the platform's display. setVideoMode turns the
// two special mode numbers (-3 highest graphics, -1 start-up mode) into the display's own
// constants and hands any other configured number on unchanged. getVideoConfig copies the
// display's configuration field by field into the planner's record. polygon copies the points into
// the display's point type before drawing.
int16_t setVideoMode(int16_t mode) {
    if (mode == modeHighestGraphics)
        return displaySetMode(displayModeHighest);
    if (mode == modeDefault)
        return displaySetMode(displayModeDefault);
    return displaySetMode(mode);
}

const char* videoModeRefusal() {
    return displayModeRefusal();
}

void getVideoConfig(VideoConfig* config) {
    // A null record is left alone and nothing is asked of the display.
    if (!config)
        return;
    DisplayConfig d;
    displayGetConfig(&d);
    config->width = d.width;
    config->height = d.height;
    config->textColumns = d.textColumns;
    config->textRows = d.textRows;
    config->colours = d.colours;
    config->mode = d.mode;
}

// Background in the high nibble: background 8, foreground 15 gives 15 | 128 = 0x8F.
int16_t makeAttr(int16_t background, int16_t foreground) {
    return static_cast<int16_t>(foreground | (background << 4));
}

void setColor(int16_t colour) {
    displaySetColor(colour);
}

void moveTo(int16_t x, int16_t y) {
    displayMoveTo(x, y);
}

void lineTo(int16_t x, int16_t y) {
    displayLineTo(x, y);
}

void setPixel(int16_t x, int16_t y) {
    displaySetPixel(x, y);
}

void rectangle(bool filled, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    displayRectangle(filled, x1, y1, x2, y2);
}

void polygon(bool filled, const ScreenPoint* points, int16_t count) {
    // A null list or a count below one draws nothing.
    if (!points || count < 1)
        return;
    static_assert(sizeof(ScreenPoint) == sizeof(DisplayPoint), "the point records agree");
    // The points are copied field by field, so each record gets its own type even though the sizes
    // agree.
    std::vector<DisplayPoint> copy(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        copy[i] = {points[i].x, points[i].y};
    displayPolygon(filled, copy.data(), count);
}

void setViewport(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    displaySetViewport(x1, y1, x2, y2);
}

void setViewOrigin(int16_t x, int16_t y) {
    displaySetViewOrigin(x, y);
}

}  // namespace zwr
