// The emulated display adapter: mode set-up, the indexed framebuffer with its
// rasteriser (clipped to the viewport), the character service with its text
// shadow, and snapshots.
#include "platform/display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/font.h"
#include "platform/png.h"

namespace zwr {

namespace {

// The frame and shadow arrays are sized for the largest mode (640x480 pixels, 80x30 cells).
// Smaller modes use only the front part, with the mode's own width as row stride, so the 640x350
// EGA frame uses the first 640*350 bytes.
constexpr int maxWidth = 640;
constexpr int maxHeight = 480;
constexpr int maxColumns = 80;
constexpr int maxRows = 30;

// The 2-colour mode: black and white (indexes beyond 1 never occur).
const uint8_t paletteRgb2[16 * 3] = {0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF};

// One graphics mode an adapter can offer; displaySetMode copies it into the display state. The
// cell width is derived as width / columns, 640 / 80 = 8 for each mode here, which matches the
// 8-bit glyph rows that drawGlyph reads.
struct ModeInfo {
    int16_t mode;
    int16_t width, height, columns, rows, colours;
    int cellHeight;
    const uint8_t* font;
};

// Listed from highest to lowest, the order adapterMode relies on. cellHeight times rows equals the
// height (16*30 = 480, 14*25 = 350, 8*25 = 200), so the text cells tile the frame exactly.
const ModeInfo modeVga = {biosModeVga640, 640, 480, 80, 30, 16, 16, fontCells16};
const ModeInfo modeEga = {biosModeEga640, 640, 350, 80, 25, 16, 14, fontCells14};
const ModeInfo modeCga = {biosModeCga640, 640, 200, 80, 25, 2, 8, fontCells8};

// A text cell of the shadow. `shown` is set when a glyph stands in the cell;
// clear means the cell is one solid colour (bg) or was never written (ch 0).
struct ShadowCell {
    // ch is the CP437 byte drawn, and fg and bg are palette indexes. A cleared cell is all zeros,
    // which displayTextRow shows as a space and displayTextCell returns as {0, 0, 0}.
    uint8_t ch, fg, bg, shown;
};

// The one adapter state behind every display function. The defaults describe the 80x25 text mode
// with graphics off, and displaySetMode restores them by assigning a fresh DisplayState. clipX2
// and clipY2 at -1 give an empty clip rectangle until clearScreenState widens it to the screen.
struct DisplayState {
    int16_t mode = biosModeText80;
    bool graphics = false;
    int width = 0, height = 0, columns = 80, rows = 25, colours = 16;
    int cellWidth = 8, cellHeight = 16;
    const uint8_t* font = fontCells16;
    uint8_t colour = 15;
    // Logical pen coordinates; adding originX and originY gives physical pixels.
    int penX = 0, penY = 0;                                // logical
    int clipX1 = 0, clipY1 = 0, clipX2 = -1, clipY2 = -1;  // physical, inclusive
    int originX = 0, originY = 0;
    int cursorColumn = 0, cursorRow = 0;
};

DisplayState display;
std::string refusal;  // why the last graphics mode was refused
// One palette index per pixel, row-major. displayPixels hands out this array itself, and the
// backend and the snapshot writer read it from there.
uint8_t frame[maxWidth * maxHeight];
ShadowCell shadow[maxColumns * maxRows];

// The adapter named by ZWR_ADAPTER; null for an unknown one.
const ModeInfo* adapterHighest() {
    // An unset or empty variable counts as vga.
    const char* name = std::getenv("ZWR_ADAPTER");
    if (!name || !*name || std::strcmp(name, "vga") == 0)
        return &modeVga;
    if (std::strcmp(name, "ega") == 0)
        return &modeEga;
    if (std::strcmp(name, "cga") == 0)
        return &modeCga;
    return nullptr;
}

// A graphics mode by number, when the adapter offers it (a VGA also runs the
// EGA and CGA modes, an EGA the CGA mode).
const ModeInfo* adapterMode(int16_t mode) {
    const ModeInfo* highest = adapterHighest();
    if (!highest)
        return nullptr;
    // Because the list runs from highest to lowest, every mode from the adapter's own one onward
    // is reachable. With ega, the VGA mode is seen while reachable is still false and is refused,
    // but the EGA and CGA modes match.
    const ModeInfo* all[3] = {&modeVga, &modeEga, &modeCga};
    bool reachable = false;
    for (const ModeInfo* m : all) {
        if (m == highest)
            reachable = true;
        if (reachable && m->mode == mode)
            return m;
    }
    return nullptr;
}

// Why adapterHighest or adapterMode found no mode.
std::string adapterRefusal(int16_t mode) {
    // Reached only after a refusal. When adapterHighest is null the variable is set and not empty
    // (unset or empty means vga), so getenv gives a string here.
    if (!adapterHighest())
        return std::string("ZWR_ADAPTER is \"") + std::getenv("ZWR_ADAPTER") +
               "\", which names no display adapter; the adapters known are vga, ega and cga";
    return "the display adapter has no graphics mode " + std::to_string(mode);
}

uint8_t effectiveColour(int colour) {
    // In the 2-colour mode only the low bit counts, so 15 becomes 1 and 14 becomes 0. Otherwise
    // any index wraps into 0..15.
    return static_cast<uint8_t>(display.colours == 2 ? (colour & 1) : (colour & 15));
}

inline void plotPhysical(int x, int y) {
    // Points outside the clip rectangle are dropped without notice. displaySetViewport and
    // clearScreenState keep that rectangle within the mode's width and height, so the index stays
    // inside the frame.
    if (x < display.clipX1 || x > display.clipX2 || y < display.clipY1 || y > display.clipY2)
        return;
    frame[y * display.width + x] = display.colour;
}

// Bresenham line between physical points, both end points drawn. Only the part
// inside the clip rectangle is walked, so far-away end points cost nothing: the
// minor coordinate of step i is the major step rounded to the nearest pixel,
// which is what the incremental error term produces.
void drawLinePhysical(long x0, long y0, long x1, long y1) {
    if (!display.graphics)
        return;
    // Example: from (0,0) to (10,3) is x-major with dx 10 and dy 3. At i = 5, num = 2*5*3 + 10 =
    // 40, and 40 / 20 = 2, so the pixel is (5,2). That is 5*3/10 = 1.5 rounded half up.
    long dx = std::labs(x1 - x0), dy = std::labs(y1 - y0);
    long sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
    if (dx == 0 && dy == 0) {
        plotPhysical(static_cast<int>(x0), static_cast<int>(y0));
        return;
    }
    bool xMajor = dx >= dy;
    long major0 = xMajor ? x0 : y0, minor0 = xMajor ? y0 : x0;
    long majorStep = xMajor ? sx : sy, minorStep = xMajor ? sy : sx;
    long majorLength = xMajor ? dx : dy, minorLength = xMajor ? dy : dx;
    long lo = xMajor ? display.clipX1 : display.clipY1, hi = xMajor ? display.clipX2 : display.clipY2;
    long minorLo = xMajor ? display.clipY1 : display.clipX1,
         minorHi = xMajor ? display.clipY2 : display.clipX2;
    long iLo, iHi;
    // Limits i to the steps whose major coordinate lies within [lo, hi]. For a clip of x 0..639
    // and a line starting at x = -100 heading right, iLo is 100, so the first 100 steps are never
    // computed.
    if (majorStep > 0) {
        iLo = lo - major0;
        iHi = hi - major0;
    } else {
        iLo = major0 - hi;
        iHi = major0 - lo;
    }
    iLo = std::max(iLo, 0L);
    iHi = std::min(iHi, majorLength);
    for (long i = iLo; i <= iHi; ++i) {
        // Worked in long long so that the product of step and length cannot overflow a 32-bit
        // long.
        long long num = 2LL * i * minorLength + majorLength;
        long minor = minor0 + minorStep * static_cast<long>(num / (2LL * majorLength));
        long major = major0 + majorStep * i;
        if (minor < minorLo || minor > minorHi) {
            // Past the clip rectangle in the direction of travel: nothing more to draw.
            if ((minorStep > 0 && minor > minorHi) || (minorStep < 0 && minor < minorLo))
                break;
            // A minor coordinate still short of the clip range can enter it on later steps, so
            // only this step is skipped.
            continue;
        }
        if (xMajor)
            plotPhysical(static_cast<int>(major), static_cast<int>(minor));
        else
            plotPhysical(static_cast<int>(minor), static_cast<int>(major));
    }
}

// Filled rectangle between physical corners, clipped. Text cells that it
// covers completely become solid cells of the colour in the shadow.
void fillRectPhysical(long x1, long y1, long x2, long y2) {
    if (!display.graphics)
        return;
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    x1 = std::max<long>(x1, display.clipX1);
    y1 = std::max<long>(y1, display.clipY1);
    x2 = std::min<long>(x2, display.clipX2);
    y2 = std::min<long>(y2, display.clipY2);
    if (x1 > x2 || y1 > y2)
        return;
    for (long y = y1; y <= y2; ++y)
        std::memset(&frame[y * display.width + x1], display.colour, static_cast<size_t>(x2 - x1 + 1));
    int cw = display.cellWidth, ch = display.cellHeight;
    // Only cells lying wholly inside the fill are counted: c1 rounds the left edge up to a cell
    // boundary and c2 rounds the exclusive right edge down. With cw 8, x1 = 4 and x2 = 23 give c1
    // = 1 and c2 = 2, so cells 1 and 2 become solid. Cell 0 is only partly covered and keeps its
    // shadow.
    int c1 = static_cast<int>((x1 + cw - 1) / cw), c2 = static_cast<int>((x2 + 1) / cw) - 1;
    int r1 = static_cast<int>((y1 + ch - 1) / ch), r2 = static_cast<int>((y2 + 1) / ch) - 1;
    c2 = std::min(c2, display.columns - 1);
    r2 = std::min(r2, display.rows - 1);
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c)
            shadow[r * display.columns + c] = {' ', display.colour, display.colour, 0};
}

// Clears what a mode change would leave stale: pixels, shadow, pen, origin, cursor and clip. The
// colour starts as the mode's last index, 15 in the 16-colour modes and 1 in the 2-colour mode.
void clearScreenState() {
    std::memset(frame, 0, sizeof frame);
    std::memset(shadow, 0, sizeof shadow);
    display.penX = display.penY = 0;
    display.originX = display.originY = 0;
    display.clipX1 = display.clipY1 = 0;
    display.clipX2 = display.width - 1;
    display.clipY2 = display.height - 1;
    display.cursorColumn = display.cursorRow = 0;
    display.colour = effectiveColour(display.colours - 1);
}

// In replace mode the glyph's off pixels become 0, so the cell's background is 0 afterwards. In
// XOR mode only the on pixels change, so the background stays and the glyph shows its old colour
// XOR the new one. The callers keep column and row inside the text grid.
void drawGlyph(int column, int row, uint8_t ch, uint8_t colour, bool xorMode) {
    int h = display.cellHeight;
    // Each glyph takes h bytes, one per pixel row, with the leftmost pixel in bit 7.
    const uint8_t* glyph = display.font + static_cast<size_t>(ch) * h;
    int x0 = column * display.cellWidth, y0 = row * h;
    for (int r = 0; r < h; ++r) {
        uint8_t bits = glyph[r];
        uint8_t* p = &frame[(y0 + r) * display.width + x0];
        for (int c = 0; c < 8; ++c) {
            bool on = bits & (0x80 >> c);
            if (xorMode) {
                if (on)
                    p[c] ^= colour;
            } else {
                p[c] = on ? colour : 0;
            }
        }
    }
    ShadowCell& cell = shadow[row * display.columns + column];
    if (!xorMode) {
        // The full block in one colour paints the cell's background.
        if (ch == 219)
            cell = {' ', colour, colour, 0};
        else
            cell = {ch, colour, 0, 1};
    } else if (cell.shown && cell.ch == ch) {
        // The same glyph again: its pixels change colour (or vanish).
        cell.fg ^= colour;
        // When the XOR brings the glyph to its background colour, the glyph is no longer visible
        // and the cell counts as solid. For example, writing colour 7 twice over bg 0 gives fg 0.
        if (cell.fg == cell.bg)
            cell = {' ', cell.bg, cell.bg, 0};
    } else {
        // A glyph XORed over a solid cell or a different glyph shows bg ^ colour; over a cell
        // filled with 4, colour 2 gives fg 6.
        uint8_t bg = cell.bg;
        cell = {ch, static_cast<uint8_t>(bg ^ colour), bg, 1};
    }
}

// The 16 palette entries (RGB) of the current mode.
const uint8_t* displayPaletteRgb() {
    return display.colours == 2 ? paletteRgb2 : standardPaletteRgb;
}

}  // namespace

// Returns 1 or 0; on 0 the reason is kept for displayModeRefusal. The state is changed only after
// the backend opens, so a refused graphics mode leaves the previous mode in force. Text mode
// resets the state after closing any open backend.
int16_t displaySetMode(int16_t mode) {
    if (mode == displayModeDefault || mode == biosModeText80) {
        if (display.graphics) {
            if (DisplayBackend* backend = currentDisplayBackend()) {
                // Snapshots still due are taken before the close, while the frame still holds the
                // last picture.
                backend->takeDueSnapshots();
                backend->close();
            }
        }
        display = DisplayState();
        std::memset(shadow, 0, sizeof shadow);
        return 1;
    }
    const ModeInfo* info = mode == displayModeHighest ? adapterHighest() : adapterMode(mode);
    if (!info) {
        refusal = adapterRefusal(mode);
        return 0;
    }
    // The backend is chosen when graphics start; a mode change keeps it.
    DisplayBackend* backend = display.graphics ? currentDisplayBackend() : chooseDisplayBackend();
    if (!backend) {
        const char* name = std::getenv("ZWR_DISPLAY");
        refusal = std::string("ZWR_DISPLAY is \"") + (name ? name : "") +
                  "\", which names no display; the displays known are " + displayBackendNames();
        return 0;
    }
    if (!backend->open(info->width, info->height)) {
        refusal = backend->openFailure();
        if (refusal.empty())
            refusal = "the display could not be opened";
        return 0;
    }
    // Cleared so that displayModeRefusal does not report a reason from an earlier refusal.
    refusal.clear();
    display.mode = info->mode;
    display.graphics = true;
    display.width = info->width;
    display.height = info->height;
    display.columns = info->columns;
    display.rows = info->rows;
    display.colours = info->colours;
    display.cellWidth = info->width / info->columns;
    display.cellHeight = info->cellHeight;
    display.font = info->font;
    clearScreenState();
    // Presents the cleared frame so the backend shows the new mode at once.
    displayPresent();
    return 1;
}

const char* displayModeRefusal() {
    return refusal.c_str();
}

void displayGetConfig(DisplayConfig* config) {
    // In text mode width and height are 0, with 80 columns and 25 rows.
    config->width = static_cast<int16_t>(display.width);
    config->height = static_cast<int16_t>(display.height);
    config->textColumns = static_cast<int16_t>(display.columns);
    config->textRows = static_cast<int16_t>(display.rows);
    config->colours = static_cast<int16_t>(display.colours);
    config->mode = display.mode;
}

void displaySetColor(int16_t colour) {
    display.colour = effectiveColour(colour);
}

void displayMoveTo(int16_t x, int16_t y) {
    display.penX = x;
    display.penY = y;
}

void displayLineTo(int16_t x, int16_t y) {
    drawLinePhysical(static_cast<long>(display.penX) + display.originX,
                     static_cast<long>(display.penY) + display.originY,
                     static_cast<long>(x) + display.originX, static_cast<long>(y) + display.originY);
    // The pen moves to the end point even when nothing is drawn (text mode or fully clipped), so
    // the next lineTo continues from there.
    display.penX = x;
    display.penY = y;
}

void displaySetPixel(int16_t x, int16_t y) {
    if (!display.graphics)
        return;
    plotPhysical(x + display.originX, y + display.originY);
}

void displayRectangle(bool filled, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    long ax = static_cast<long>(x1) + display.originX, ay = static_cast<long>(y1) + display.originY;
    long bx = static_cast<long>(x2) + display.originX, by = static_cast<long>(y2) + display.originY;
    if (filled) {
        fillRectPhysical(ax, ay, bx, by);
        return;
    }
    // The four sides share their corners; plotting a pixel twice in one colour changes nothing.
    drawLinePhysical(ax, ay, bx, ay);
    drawLinePhysical(bx, ay, bx, by);
    drawLinePhysical(bx, by, ax, by);
    drawLinePhysical(ax, by, ax, ay);
}

// Filled polygons: every scan line through pixel centres is filled between
// pairs of edge crossings (even-odd rule, an edge counts from its upper end up
// to but not including its lower end), then the outline is drawn over it, so
// the filled polygon covers its own edges like the outline does.
void displayPolygon(bool filled, const DisplayPoint* points, int16_t count) {
    if (!display.graphics || !points || count < 1)
        return;
    std::vector<long> xs(count), ys(count);
    for (int i = 0; i < count; ++i) {
        xs[i] = static_cast<long>(points[i].x) + display.originX;
        ys[i] = static_cast<long>(points[i].y) + display.originY;
    }
    if (filled && count >= 3) {
        long yMin = *std::min_element(ys.begin(), ys.end());
        long yMax = *std::max_element(ys.begin(), ys.end());
        yMin = std::max<long>(yMin, display.clipY1);
        yMax = std::min<long>(yMax, display.clipY2);
        std::vector<double> crossings;
        crossings.reserve(count);
        // Example: for the triangle (0,0), (10,0), (0,10) at y = 5, the slanted edge crosses at 5
        // and the left edge at 0, so pixels 0..5 are filled. The horizontal edge is skipped. At y
        // = 10 no edge counts, so the bottom vertex is left to the outline.
        for (long y = yMin; y <= yMax; ++y) {
            crossings.clear();
            for (int i = 0; i < count; ++i) {
                int j = (i + 1) % count;
                long ya = ys[i], yb = ys[j];
                if (ya == yb)
                    continue;
                long top = std::min(ya, yb), bottom = std::max(ya, yb);
                if (y < top || y >= bottom)
                    continue;
                double t = static_cast<double>(y - ya) / static_cast<double>(yb - ya);
                crossings.push_back(static_cast<double>(xs[i]) + t * static_cast<double>(xs[j] - xs[i]));
            }
            std::sort(crossings.begin(), crossings.end());
            for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
                // ceil and floor keep only pixels whose centres lie between the two crossings.
                long a = static_cast<long>(std::ceil(crossings[k])),
                     b = static_cast<long>(std::floor(crossings[k + 1]));
                a = std::max<long>(a, display.clipX1);
                b = std::min<long>(b, display.clipX2);
                if (a <= b)
                    std::memset(&frame[y * display.width + a], display.colour,
                                static_cast<size_t>(b - a + 1));
            }
        }
    }
    // The outline closes by joining the last point to the first. One point is plotted once, and
    // two points give the same line drawn both ways.
    for (int i = 0; i < count; ++i) {
        int j = (i + 1) % count;
        drawLinePhysical(xs[i], ys[i], xs[j], ys[j]);
    }
}

// Takes physical corners in either order and does not move the origin. A rectangle wholly off the
// screen leaves clipX1 > clipX2 (700..800 on a 640-wide mode gives 700..639), and every later plot
// and fill is then dropped.
void displaySetViewport(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    display.clipX1 = std::max<int>(x1, 0);
    display.clipY1 = std::max<int>(y1, 0);
    display.clipX2 = std::min<int>(x2, display.width - 1);
    display.clipY2 = std::min<int>(y2, display.height - 1);
}

void displaySetViewOrigin(int16_t x, int16_t y) {
    display.originX = x;
    display.originY = y;
}

void displaySetCursor(int16_t column, int16_t row) {
    display.cursorColumn = column;
    display.cursorRow = row;
}

// Bit 7 of colour selects XOR drawing. The glyphs run from the cursor along the row and wrap onto
// the next rows, stopping at the screen's last cell, and the cursor itself does not move. Example
// with 80 columns: cursor (78,0) and count 4 draw at (78,0), (79,0), (0,1), (1,1).
void displayWriteChar(uint8_t ch, uint8_t colour, int16_t count) {
    if (!display.graphics || count <= 0)
        return;
    if (display.cursorColumn < 0 || display.cursorRow < 0)
        return;
    bool xorMode = colour & 0x80;
    uint8_t c = effectiveColour(colour & 0x7F);
    long cell = static_cast<long>(display.cursorRow) * display.columns + display.cursorColumn;
    long cells = static_cast<long>(display.rows) * display.columns;
    for (int k = 0; k < count && cell < cells; ++k, ++cell)
        drawGlyph(static_cast<int>(cell % display.columns), static_cast<int>(cell / display.columns), ch, c,
                  xorMode);
}

// Scrolling by 0 lines, or by the window's height or more, clears the whole
// window (as the PC's scroll service does).
void displayScrollText(bool up, int16_t lines, int16_t left, int16_t top, int16_t right, int16_t bottom,
                       uint8_t fillColour) {
    if (!display.graphics)
        return;
    left = static_cast<int16_t>(std::max<int>(left, 0));
    top = static_cast<int16_t>(std::max<int>(top, 0));
    right = static_cast<int16_t>(std::min<int>(right, display.columns - 1));
    bottom = static_cast<int16_t>(std::min<int>(bottom, display.rows - 1));
    if (left > right || top > bottom)
        return;
    int height = bottom - top + 1;
    // Only the size counts here; the direction comes from up.
    int n = lines < 0 ? -lines : lines;
    if (n == 0 || n > height)
        n = height;
    uint8_t fill = effectiveColour(fillColour & 0x7F);
    int ch = display.cellHeight, x0 = left * display.cellWidth;
    size_t spanBytes = static_cast<size_t>(right - left + 1) * display.cellWidth;
    int keep = height - n;
    // Example: rows 5..9 scrolled up by 2 give keep 3. Rows 5, 6 and 7 take rows 7, 8 and 9, and
    // rows 8 and 9 are filled. Walking away from the side the content moves to reads each source
    // row before it is overwritten.
    for (int i = 0; i < height; ++i) {
        // Destination cell row, walked away from the side the content moves to.
        int dst = up ? top + i : bottom - i;
        int src = up ? dst + n : dst - n;
        for (int r = 0; r < ch; ++r) {
            uint8_t* d = &frame[(dst * ch + r) * display.width + x0];
            if (i < keep)
                std::memmove(d, &frame[(src * ch + r) * display.width + x0], spanBytes);
            else
                std::memset(d, fill, spanBytes);
        }
        for (int c = left; c <= right; ++c) {
            if (i < keep)
                shadow[dst * display.columns + c] = shadow[src * display.columns + c];
            else
                shadow[dst * display.columns + c] = {' ', fill, fill, 0};
        }
    }
}

TextCell displayTextCell(int16_t column, int16_t row) {
    // Outside the grid, as for a cell never written, the answer is all zeros.
    if (column < 0 || row < 0 || column >= display.columns || row >= display.rows)
        return {0, 0, 0};
    const ShadowCell& s = shadow[row * display.columns + column];
    return {s.ch, s.fg, s.bg};
}

// Writes at most outSize - 1 characters plus a terminating 0; a row outside the grid gives an
// empty string. Bytes are copied as CP437 without conversion, and unwritten cells become spaces.
void displayTextRow(int16_t row, char* out, int outSize) {
    if (!out || outSize <= 0)
        return;
    int n = 0;
    if (row >= 0 && row < display.rows) {
        for (int c = 0; c < display.columns && n < outSize - 1; ++c) {
            const ShadowCell& s = shadow[row * display.columns + c];
            out[n++] = static_cast<char>(s.ch == 0 ? ' ' : s.ch);
        }
    }
    out[n] = 0;
}

const uint8_t* displayPixels() {
    return frame;
}

uint8_t displayPixel(int16_t x, int16_t y) {
    // Outside graphics mode or the screen, the answer is 0.
    if (!display.graphics || x < 0 || y < 0 || x >= display.width || y >= display.height)
        return 0;
    return frame[y * display.width + x];
}

void displayPresent() {
    if (!display.graphics)
        return;
    if (DisplayBackend* backend = currentDisplayBackend())
        backend->present({frame, display.width, display.height, displayPaletteRgb()});
}

namespace {
// Null until a program installs a writer; without one, displaySnapshot refuses.
SnapshotPictureWriter snapshotPictureWriter = nullptr;
}  // namespace

void displaySetSnapshotPictureWriter(SnapshotPictureWriter writer) {
    snapshotPictureWriter = writer;
}

// Writes the picture, then a text file beside it whose path ends in ".txt" in place of ".png", or
// with ".txt" appended. The result is 0 only when both were written; otherwise it is -1, including
// outside graphics mode.
int displaySnapshot(const char* pngPath) {
    if (!pngPath || !display.graphics)
        return -1;
    if (snapshotPictureWriter == nullptr) {
        std::fprintf(stderr, "zwr: this program writes no pictures; snapshot %s not taken\n", pngPath);
        return -1;
    }
    if (snapshotPictureWriter(pngPath, frame, display.width, display.height, displayPaletteRgb(),
                              display.colours) != 0)
        return -1;
    char textPath[1024];
    size_t len = std::strlen(pngPath);
    if (len >= 4 && std::strcmp(pngPath + len - 4, ".png") == 0)
        len -= 4;
    // The five bytes are ".txt" and the terminator: "a.png" gives len 1, and "a.txt" needs 6
    // bytes.
    if (len + 5 > sizeof textPath)
        return -1;
    std::snprintf(textPath, sizeof textPath, "%.*s.txt", static_cast<int>(len), pngPath);
    std::FILE* f = std::fopen(textPath, "wb");
    if (!f)
        return -1;
    // The characters as UTF-8: a cell's CP437 byte as the character the
    // screen shows (its PC symbol for 1..31 and 127, so that no cell breaks a
    // line; 0, a cell never written, as a blank).
    std::string row;
    for (int r = 0; r < display.rows; ++r) {
        row.clear();
        for (int c = 0; c < display.columns; ++c)
            row.push_back(static_cast<char>(shadow[r * display.columns + c].ch));
        std::string line = cp437ToUtf8(row, Cp437Controls::symbols);
        line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), f);
    }
    // After the "--" line comes one line per row with two hex digits per cell, background then
    // foreground, so "0f" is colour 15 on 0.
    std::fputs("--\n", f);
    for (int r = 0; r < display.rows; ++r) {
        for (int c = 0; c < display.columns; ++c) {
            const ShadowCell& s = shadow[r * display.columns + c];
            std::fprintf(f, "%x%x", s.bg & 15, s.fg & 15);
        }
        std::fputc('\n', f);
    }
    // A failed close, such as a flush that cannot be written, makes the snapshot fail.
    return std::fclose(f) == 0 ? 0 : -1;
}

}  // namespace zwr
