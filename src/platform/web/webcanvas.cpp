// The page's canvas: the framebuffer's palette indexes become RGBA pixels in
// the module's memory, and the page copies the rows that changed onto the
// canvas (one canvas pixel per adapter pixel; the page scales the canvas).
#include "platform/web/webcanvas.h"

#include <emscripten.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace zwr {

namespace {

std::vector<uint8_t> shown;  // palette indexes of the frame on the canvas
std::vector<uint32_t> rgba;  // RGBA pixels of the rectangle drawn, as the canvas takes them
uint8_t shownPalette[16 * 3];
int shownWidth = 0, shownHeight = 0;

// Whether two rows of palette indexes are the same. Compared eight bytes at a
// time: the C library's memcmp compares byte by byte in WebAssembly, and
// every frame compares all rows (at 640x480 that was most of a key's time).
bool sameRow(const uint8_t* a, const uint8_t* b, size_t bytes) {
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            return false;
    }
    for (; i < bytes; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Widens [*left, *right) to the columns where a row of a and b differ, in
// steps of eight columns (the range stays within bytes).
void widenToChanges(const uint8_t* a, const uint8_t* b, size_t bytes, size_t* left, size_t* right) {
    size_t i = 0;
    while (i < *left && i < bytes) {
        const size_t step = std::min<size_t>(8, bytes - i);
        if (std::memcmp(a + i, b + i, step) != 0) {
            *left = i;
            break;
        }
        i += step;
    }
    size_t end = bytes;
    while (end > *right) {
        const size_t step = std::min<size_t>(8, end - *right);
        if (std::memcmp(a + end - step, b + end - step, step) != 0) {
            *right = end;
            break;
        }
        end -= step;
    }
}

}  // namespace

EM_JS(void, webPageOpen, (int width, int height), { Module.zwrOpen(width, height); });
EM_JS(void, webPageClose, (), { Module.zwrClose(); });
EM_JS(void, webPageDraw,
      (const uint32_t* rgba, int width, int height, int left, int firstRow, int columns, int rows),
      { Module.zwrDraw(rgba, width, height, left, firstRow, columns, rows); });
EM_ASYNC_JS(uint32_t, webPageNextKey, (), { return await Module.zwrNextKey(); });

void webCanvasOpen(int width, int height) {
    shownWidth = shownHeight = 0;  // the next frame is drawn whole
    webPageOpen(width, height);
}

void webCanvasClose() {
    shownWidth = shownHeight = 0;
    webPageClose();
}

void webCanvasShow(const uint8_t* pixels, int width, int height, const uint8_t* paletteRgb) {
    if (width <= 0 || height <= 0)
        return;
    const size_t rowBytes = static_cast<size_t>(width);
    auto rowStart = [rowBytes](int row) {
        return static_cast<size_t>(row) * rowBytes;
    };
    size_t count = rowStart(height);
    int first = 0, last = height - 1;
    size_t left = 0, right = rowBytes;  // the columns drawn
    bool whole =
        width != shownWidth || height != shownHeight || std::memcmp(paletteRgb, shownPalette, 48) != 0;
    if (whole) {
        shown.assign(pixels, pixels + count);
        rgba.resize(count);
        std::memcpy(shownPalette, paletteRgb, 48);
        shownWidth = width;
        shownHeight = height;
    } else {
        while (first < height && sameRow(&shown[rowStart(first)], pixels + rowStart(first), rowBytes))
            ++first;
        if (first == height)
            return;  // nothing changed
        while (last > first && sameRow(&shown[rowStart(last)], pixels + rowStart(last), rowBytes))
            --last;
        left = rowBytes;
        right = 0;
        for (int row = first; row <= last; ++row)
            widenToChanges(&shown[rowStart(row)], pixels + rowStart(row), rowBytes, &left, &right);
        std::memcpy(&shown[rowStart(first)], pixels + rowStart(first), rowStart(last + 1) - rowStart(first));
    }
    uint32_t colours[16];
    for (int i = 0; i < 16; ++i)  // little-endian RGBA: red in the lowest byte
        colours[i] = 0xFF000000u | static_cast<uint32_t>(paletteRgb[3 * i + 2]) << 16 |
                     static_cast<uint32_t>(paletteRgb[3 * i + 1]) << 8 | paletteRgb[3 * i];
    // The rectangle's pixels, row after row with nothing between: the page
    // takes them in one piece.
    uint32_t* out = rgba.data();
    for (int row = first; row <= last; ++row)
        for (size_t i = rowStart(row) + left; i < rowStart(row) + right; ++i)
            *out++ = colours[pixels[i] & 15];
    webPageDraw(rgba.data(), width, height, static_cast<int>(left), first, static_cast<int>(right - left),
                last - first + 1);
}

uint32_t webNextKey() {
    return webPageNextKey();
}

}  // namespace zwr
