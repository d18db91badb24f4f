// zwr-icon: draws the program's icon with the planner's own rasteriser (on the
// headless display) and writes it as an indexed PNG, or as C++ source for the
// window's icon.
//
//   zwr-icon SIZE OUT.png            SIZE from 16 to 256 pixels
//   zwr-icon --source SIZE OUT.cpp   the same image as the planner's window icon
//
// The wide "ZWR" wordmark of the intro page is a smear at menu and task-bar
// sizes, so the icon is a compact mark made of the logo's initial: its italic
// "Z" (the outline of the logo's Z, in the logo's world units), in the logo's
// red over its dark grey drop shadow, on a white tile with cut corners and a
// dark grey rim, transparent around the tile. From 48 pixels on, the Z also
// has the logo's black outline and the light grey highlight of its top bar;
// below that they would eat its strokes. Every size is drawn on its own pixel
// grid, not scaled from another.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "screen/graphics.h"
#include "map/mapview.h"
#include "platform/display.h"
#include "platform/png.h"

using namespace zwr;

namespace {

// Palette indexes (the standard 16-colour palette).
constexpr int16_t black = 0, red = 4, lightGrey = 7, darkGrey = 8, white = 15;
// Light magenta is drawn nowhere: it marks the transparent pixels.
constexpr int16_t transparent = 13;

struct WorldPoint {
    int32_t x, y;
};

// The logo's "Z" (intro_pictures.cpp, the logo's first polygon): its top
// bar, the diagonal and its bottom bar, which in the logo runs on under the
// "W" and here ends below the top bar's end, slanted as the letter is.
const WorldPoint zOutline[] = {
    {4608, 4351}, {9428, 9459}, {9785, 10895}, {4530, 10895}, {4173, 9459}, {7724, 9459},
    {2904, 4351}, {2547, 2915}, {8000, 2915}, {8357, 4351},
};
// The light grey highlight on the top bar (the logo's third polygon).
const WorldPoint zHighlight[] = {{9716, 10616}, {4530, 10895}, {4491, 9459}};
// The drop shadow lies this far right and down of the letter, as in the logo.
constexpr int32_t shadowDx = 497, shadowDy = -559;
constexpr int32_t zXMin = 2547, zXMax = 9785 + shadowDx, zYMin = 2915 + shadowDy, zYMax = 10895;

// A polygon of world points on the screen, moved by (dx, dy) pixels.
std::vector<ScreenPoint> onScreen(const WorldPoint* points, size_t count, int dx = 0, int dy = 0) {
    std::vector<ScreenPoint> out;
    for (size_t i = 0; i < count; ++i) {
        ScreenPoint p{};
        worldToScreen(points[i].x, points[i].y, &p.x, &p.y);
        out.push_back({static_cast<int16_t>(p.x + dx), static_cast<int16_t>(p.y + dy)});
    }
    return out;
}

// An octagon: the square from lo to hi (both axes) with corners cut by `cut`.
void fillOctagon(int lo, int hi, int cut) {
    auto p = [](int x, int y) { return ScreenPoint{static_cast<int16_t>(x), static_cast<int16_t>(y)}; };
    ScreenPoint corners[8] = {p(lo + cut, lo), p(hi - cut, lo), p(hi, lo + cut), p(hi, hi - cut),
                              p(hi - cut, hi), p(lo + cut, hi), p(lo, hi - cut), p(lo, lo + cut)};
    polygon(true, corners, 8);
}

// The tile: a square with corners cut by `cut` pixels, dark grey, and inside
// it, `rim` pixels in, the same shape in white (its cut shorter, so that the
// rim is as wide along the cut corners).
void drawTile(int size, int cut, int rim) {
    setColor(darkGrey);
    fillOctagon(0, size - 1, cut);
    setColor(white);
    fillOctagon(rim, size - 1 - rim, std::max(0, cut - rim * 41 / 100));
}

// The icon of a size, drawn into the display's top left corner.
void drawIcon(int size) {
    setColor(transparent);
    rectangle(true, 0, 0, static_cast<int16_t>(size - 1), static_cast<int16_t>(size - 1));
    const int rim = std::max(1, size / 32);
    drawTile(size, std::max(1, size / 8), rim);

    // The letter with its shadow fills the tile but for a margin, keeping
    // its shape.
    const int margin = rim + std::max(1, size * 3 / 32);
    const int room = size - 2 * margin;
    const double spanX = zXMax - zXMin, spanY = zYMax - zYMin;
    const double scale = std::min((room - 1) / spanX, (room - 1) / spanY);
    const int w = static_cast<int>(std::lround(spanX * scale)), h = static_cast<int>(std::lround(spanY * scale));
    const int left = (size - 1 - w) / 2, top = (size - 1 - h) / 2;
    setScreenRect(static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(left + w),
                  static_cast<int16_t>(top + h));
    setWorldWindow(zXMin, zYMin, zXMax, zYMax);

    const size_t n = sizeof zOutline / sizeof zOutline[0];
    const int dx = std::max(1, static_cast<int>(std::lround(shadowDx * scale)));
    const int dy = std::max(1, static_cast<int>(std::lround(-shadowDy * scale)));
    std::vector<ScreenPoint> shadow = onScreen(zOutline, n, dx, dy);
    setColor(darkGrey);
    polygon(true, shadow.data(), static_cast<int16_t>(shadow.size()));
    std::vector<ScreenPoint> letter = onScreen(zOutline, n);
    setColor(red);
    polygon(true, letter.data(), static_cast<int16_t>(letter.size()));
    if (size >= 48) {
        std::vector<ScreenPoint> highlight = onScreen(zHighlight, 3);
        setColor(lightGrey);
        polygon(true, highlight.data(), 3);
        setColor(black);
        polygon(false, letter.data(), static_cast<int16_t>(letter.size()));
    }
}

// The window's icon as C++: the palette indexes, row by row.
bool writeSource(const char* path, int size, const std::vector<uint8_t>& pixels) {
    std::FILE* f = std::fopen(path, "w");
    if (!f)
        return false;
    std::fprintf(f,
                 "// The planner window's icon: the program's icon at %d x %d pixels, palette\n"
                 "// indexes of the standard palette. Generated by tools/zwr-icon at build time;\n"
                 "// do not edit.\n"
                 "#include \"platform/windowicon.h\"\n\nnamespace zwr {\n\nnamespace {\n"
                 "const uint8_t pixels[%d * %d] = {\n",
                 size, size, size, size);
    for (int y = 0; y < size; ++y) {
        std::fputs("   ", f);
        for (int x = 0; x < size; ++x)
            std::fprintf(f, " %2u,", static_cast<unsigned>(pixels[static_cast<size_t>(y) * size + x]));
        std::fputc('\n', f);
    }
    std::fprintf(f, "};\n}  // namespace\n\nconst WindowIcon windowIcon = {%d, %d, pixels};\n\n}  // namespace zwr\n",
                 size, static_cast<int>(transparent));
    const bool ok = !std::ferror(f);
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    const bool source = argc == 4 && std::strcmp(argv[1], "--source") == 0;
    if (argc != 3 && !source) {
        std::fprintf(stderr, "usage: zwr-icon SIZE OUT.png\n       zwr-icon --source SIZE OUT.cpp\n");
        return 1;
    }
    const char* sizeText = argv[source ? 2 : 1];
    const char* out = argv[source ? 3 : 2];
    const int size = std::atoi(sizeText);
    if (size < 16 || size > 256) {
        std::fprintf(stderr, "zwr-icon: the size must be 16 to 256, not \"%s\"\n", sizeText);
        return 1;
    }
    setenv("ZWR_DISPLAY", "headless", 1);
    setenv("ZWR_ADAPTER", "vga", 1);
    if (setVideoMode(modeHighestGraphics) == 0) {
        std::fprintf(stderr, "zwr-icon: the headless display could not be set up: %s\n", videoModeRefusal());
        return 1;
    }
    VideoConfig config{};
    getVideoConfig(&config);
    setViewport(0, 0, config.width, config.height);
    setViewOrigin(0, 0);
    drawIcon(size);

    std::vector<uint8_t> pixels(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            pixels[static_cast<size_t>(y) * size + x] =
                displayPixel(static_cast<int16_t>(x), static_cast<int16_t>(y));
    setVideoMode(modeDefault);
    const bool written = source ? writeSource(out, size, pixels)
                                : pngWriteIndexedTransparent(out, pixels.data(), size, size, standardPaletteRgb,
                                                             16, transparent) == 0;
    if (!written) {
        std::fprintf(stderr, "zwr-icon: cannot write %s\n", out);
        return 1;
    }
    return 0;
}
