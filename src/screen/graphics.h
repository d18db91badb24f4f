// The graphics operations the planner uses (set mode, video configuration,
// colour, text attribute, pen, pixels, rectangles, polygons, viewport, view
// origin), on the display of the platform layer.
#pragma once
#include <cstdint>

namespace zwr {

struct VideoConfig {
    int16_t width;   // pixel width W
    int16_t height;  // pixel height H
    int16_t textColumns;
    int16_t textRows;
    int16_t colours;  // number of colours
    int16_t mode;     // current video mode number (BIOS numbering)
};

struct ScreenPoint {
    int16_t x, y;
};

constexpr int16_t modeHighestGraphics = -3;  // highest-resolution graphics mode
constexpr int16_t modeDefault = -1;          // the mode current at program start

// Returns non-zero on success, 0 on failure. `mode` is modeHighestGraphics,
// modeDefault or a mode number read from the configuration.
int16_t setVideoMode(int16_t mode);
// Why the last graphics mode was refused: one English sentence for stderr.
const char* videoModeRefusal();
void getVideoConfig(VideoConfig* config);
void setColor(int16_t colour);
// The text attribute of a character cell: background colour in the high
// nibble, foreground colour in the low.
int16_t makeAttr(int16_t background, int16_t foreground);
void moveTo(int16_t x, int16_t y);
void lineTo(int16_t x, int16_t y);
void setPixel(int16_t x, int16_t y);
void rectangle(bool filled, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void polygon(bool filled, const ScreenPoint* points, int16_t count);
void setViewport(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void setViewOrigin(int16_t x, int16_t y);

}  // namespace zwr
