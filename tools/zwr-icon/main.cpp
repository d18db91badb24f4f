// zwr-icon: draws the intro page's logo (its polygons, with the planner's own
// rasteriser on the headless display) into a square icon and writes it as an
// indexed PNG whose background is transparent.
//
//   zwr-icon SIZE OUT.png        SIZE from 16 to 256 pixels
//
// The logo keeps its shape: it is centred in the square with a margin of a
// sixteenth of the size (at least one pixel) and as wide as the rest allows.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "map/intro.h"
#include "map/mapview.h"
#include "platform/display.h"
#include "platform/png.h"
#include "screen/graphics.h"

using namespace zwr;

namespace {

constexpr int logoPicture = 0;
// White is not a colour of the logo; it marks the background.
constexpr int16_t backgroundColour = 15;

struct Box {
    int32_t xMin = INT32_MAX, yMin = INT32_MAX, xMax = INT32_MIN, yMax = INT32_MIN;
};

// The bounding box of the points the picture's polygons use.
Box pictureBox(const IntroPicture& pic) {
    Box box;
    int pos = 0;
    for (int k = 0; k < pic.polygonCount; ++k) {
        const int16_t last = pic.outlineIndex[pos++];
        for (;;) {
            const int16_t n = pic.outlineIndex[pos++];
            box.xMin = std::min(box.xMin, pic.points[2 * n]);
            box.xMax = std::max(box.xMax, pic.points[2 * n]);
            box.yMin = std::min(box.yMin, pic.points[2 * n + 1]);
            box.yMax = std::max(box.yMax, pic.points[2 * n + 1]);
            if (n == last)
                break;
        }
    }
    return box;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zwr-icon SIZE OUT.png\n");
        return 1;
    }
    const int size = std::atoi(argv[1]);
    if (size < 16 || size > 256) {
        std::fprintf(stderr, "zwr-icon: the size must be 16 to 256, not \"%s\"\n", argv[1]);
        return 1;
    }
    setenv("ZWR_DISPLAY", "headless", 1);
    setenv("ZWR_ADAPTER", "vga", 1);
    if (setVideoMode(modeHighestGraphics) == 0) {
        std::fprintf(stderr, "zwr-icon: the headless display could not be set up\n");
        return 1;
    }
    VideoConfig config{};
    getVideoConfig(&config);
    setViewport(0, 0, config.width, config.height);
    setViewOrigin(0, 0);
    setColor(backgroundColour);
    rectangle(true, 0, 0, static_cast<int16_t>(size - 1), static_cast<int16_t>(size - 1));

    const IntroPicture& pic = introPictures[logoPicture];
    const Box box = pictureBox(pic);
    const int margin = std::max(1, size / 16);
    const int room = size - 2 * margin;
    const double spanX = box.xMax - box.xMin, spanY = box.yMax - box.yMin;
    const double scale = std::min((room - 1) / spanX, (room - 1) / spanY);
    const int w = static_cast<int>(spanX * scale), h = static_cast<int>(spanY * scale);
    const int left = (size - 1 - w) / 2, top = (size - 1 - h) / 2;
    setScreenRect(static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(left + w),
                  static_cast<int16_t>(top + h));
    setWorldWindow(box.xMin, box.yMin, box.xMax, box.yMax);
    drawPicturePolygons(pic, pic.coloursMany);

    std::vector<uint8_t> pixels(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            pixels[static_cast<size_t>(y) * size + x] =
                displayPixel(static_cast<int16_t>(x), static_cast<int16_t>(y));
    setVideoMode(modeDefault);
    if (pngWriteIndexedTransparent(argv[2], pixels.data(), size, size, standardPaletteRgb, 16,
                                   backgroundColour) != 0) {
        std::fprintf(stderr, "zwr-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
