// The intro page: a light grey box in the middle of the screen with the title,
// two Dutch paragraphs, the firm's logo and the anniversary emblem. It stays
// on screen while the data load.
#include "map/intro.h"

#include <cstdio>
#include <cstring>

#include "map/mapview.h"
#include "panel/textout.h"
#include "screen/graphics.h"
#include "screen/layout.h"
#include "slogan.h"

namespace zwr {

#define INDENT "                       "  // 23 spaces

// Each entry is one row of the box. A line starting with '*' is a picture directive,
// "*picture,dx,dy,width,height", given in text cells. The first line's length, trailing spaces
// included, sets the width of the whole box, so its padding must not be trimmed.
const char* const introLines[] = {
    "De ZWR Routeplanner                                                       ",
    "*0,42,0,33,7",
    "Een Routeplanningsysteem voor onze",
    "berijders. Of u nu lange of korte",
    "reizen in Nederland maakt, de Route-",
    "planner komt altijd van pas. In een",
    "paar seconden weet u de juiste weg",
    "en de benodigde reistijd. Handig als",
    "u veel reist, maar ook voor thuis om",
    "leuke uitstapjes te plannen.",
    "*1,9,5,18,4",
    INDENT "ZWR introduceert dit Routeplanningsysteem om de",
    INDENT "viering van ons 25-jarig jubileum af te sluiten",
    INDENT "met een leuk maar ook nuttig geschenk aan onze",
    INDENT "berijders en relaties.",
    INDENT "Een toevoeging aan onze dienstverlening speciaal",
    INDENT "voor u. Want u weet 't:",
    INDENT "\"" ZWR_SLOGAN_SENTENCE "\".",
    "",
    INDENT "Goede reis!",
};
// Counted from the array itself, so a line added above also makes the box taller: drawTextPage
// uses lineCount + 2 rows.
const int introLineCount = sizeof(introLines) / sizeof(introLines[0]);

namespace {

// Mapped points of one polygon; the largest polygon of the pictures has 152.
constexpr int polygonBufferSize = 200;

// The page's text colours: black on light grey.
constexpr int16_t pageBackground = 7;
constexpr int16_t pageText = 0;

}  // namespace

// Always returns 0: drawTextPage reports nothing back.
int showIntroPage(const VideoConfig& config) {
    drawTextPage(config, introLines, introLineCount);
    return 0;
}

// Centres the box in text cells and writes line i on row top + i + 1, inside the frame. The
// lineCount check also makes sure lines[0] exists before its length is taken.
void drawTextPage(const VideoConfig& config, const char* const* lines, int lineCount) {
    if (lineCount <= 0 || config.textColumns <= 0 || config.textRows <= 0)
        return;
    const int16_t attr = makeAttr(pageBackground, pageText);
    // Example: a 74-character first line gives a width of 78, and on 80 columns left = (80 - 78) /
    // 2 = 1. The 20 intro lines give a height of 22, and on 25 rows top = (25 - 22) / 2 = 1.
    const int16_t width = static_cast<int16_t>(std::strlen(lines[0]) + 4);
    const int16_t height = static_cast<int16_t>(lineCount + 2);
    const int16_t left = static_cast<int16_t>((config.textColumns - width) / 2);
    const int16_t top = static_cast<int16_t>((config.textRows - height) / 2);
    drawPageBox(config, left, top, width, height);

    for (int i = 0; i < lineCount; ++i) {
        const char* line = lines[i];
        const int16_t row = static_cast<int16_t>(top + i + 1);
        // A directive line prints no text but still takes its row. Its dy counts from that row:
        // "*0,42,0,33,7" at i = 1 puts picture 0 at column left + 42, row top + 2, spanning 33 by
        // 7 cells.
        if (line[0] == '*') {
            int p, dx, dy, w, h;
            // A directive without five numbers places no picture.
            if (std::sscanf(line + 1, "%d,%d,%d,%d,%d", &p, &dx, &dy, &w, &h) == 5) {
                drawPicture(static_cast<int16_t>(p), config, static_cast<int16_t>(left + dx),
                            static_cast<int16_t>(top + dy + i + 1), static_cast<int16_t>(w),
                            static_cast<int16_t>(h));
            }
        } else if (line[0] == '=') {
            char rule[256];
            // The rule spans the box width, but never more than 255 cells, so that the terminator
            // still fits in the buffer. Since the width is at least 4, rule[n - 1] never
            // overwrites rule[0].
            const int n = width < static_cast<int>(sizeof rule) ? width : static_cast<int>(sizeof rule) - 1;
            for (int k = 0; k < n; ++k)
                rule[k] = static_cast<char>(0xC4);
            rule[0] = static_cast<char>(0xC3);
            rule[n - 1] = static_cast<char>(0xB4);
            rule[n] = '\0';
            putText(left, row, attr, rule);
        } else {
            // Example: an INDENT line has j = 23, so its text starts at column left + 24, one cell
            // further in than the box edge.
            int j = 0;
            while (line[j] == ' ')
                ++j;
            // The skipped spaces are not painted, so a picture under them stays visible.
            putText(static_cast<int16_t>(left + j + 1), row, attr, line + j);
        }
    }
}

// Converts text cells to pixels by scaling. On a 640-pixel-wide, 80-column screen, left 1 gives x
// = 8 and width 78 gives w = 624. The frame is drawn after the fill, and its bottom lies two
// pixels below the fill's.
void drawPageBox(const VideoConfig& config, int16_t left, int16_t top, int16_t width, int16_t height) {
    const int32_t W = config.width, H = config.height;
    const int32_t x = W * left / config.textColumns;
    const int32_t y = H * top / config.textRows;
    const int32_t w = W * width / config.textColumns;
    const int32_t h = H * height / config.textRows;
    setColor(pageBackground);
    rectangle(true, static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + w),
              static_cast<int16_t>(y + h - 1));
    setColor(screenLayout.frameColor);
    rectangle(false, static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + w),
              static_cast<int16_t>(y + h + 1));
}

// pos runs on from one polygon's list to the next, so the lists must lie back to back in
// outlineIndex, in polygon order.
void drawPicturePolygons(const IntroPicture& pic, const uint8_t* colours) {
    ScreenPoint points[polygonBufferSize];
    int pos = 0;
    for (int k = 0; k < pic.polygonCount; ++k) {
        // The polygon's list: its last point number, then its points up to
        // and including that number again.
        const int16_t last = pic.outlineIndex[pos++];
        int16_t count = 0;
        for (;;) {
            const int16_t n = pic.outlineIndex[pos++];
            // Points beyond the buffer are dropped, but their indexes are still read. This keeps
            // pos at the start of the next polygon's list.
            if (count < polygonBufferSize) {
                // Point n is the pair at 2n and 2n + 1 in points.
                worldToScreen(pic.points[2 * n], pic.points[2 * n + 1], &points[count].x, &points[count].y);
                ++count;
            }
            if (n == last)
                break;
        }
        // The skip still advances k, so colours[k] stays matched to polygon k.
        if (count < 3)
            continue;
        setColor(colours[k]);
        polygon(true, points, count);
        if (pic.outlined) {
            setColor(0);
            polygon(false, points, count);
        }
    }
}

void drawPicture(int16_t picture, const VideoConfig& config, int16_t column, int16_t row, int16_t width,
                 int16_t height) {
    // introPictures holds only two pictures, so any other number draws nothing.
    if (picture < 0 || picture > 1)
        return;
    const IntroPicture& pic = introPictures[picture];
    const uint8_t* colours = config.colours > 4 ? pic.coloursMany : pic.coloursFew;
    const int32_t W = config.width, H = config.height;
    const int32_t cols = config.textColumns, rows = config.textRows;

    // Scales by W - 1 and H - 1, so a picture ending at the last column or row maps onto the last
    // pixel rather than past it.
    setScreenRect(static_cast<int16_t>((W - 1) * column / cols), static_cast<int16_t>((H - 1) * row / rows),
                  static_cast<int16_t>((W - 1) * (column + width) / cols),
                  static_cast<int16_t>((H - 1) * (row + height) / rows));
    setWorldWindow(pic.worldXMin, pic.worldYMin, pic.worldXMax, pic.worldYMax);
    setViewport(0, 0, static_cast<int16_t>(W), static_cast<int16_t>(H));
    setViewOrigin(0, 0);

    drawPicturePolygons(pic, colours);
    // After drawing, the screen rectangle is put back to the whole screen.
    setScreenRect(0, 0, static_cast<int16_t>(W - 1), static_cast<int16_t>(H - 1));
}

}  // namespace zwr
