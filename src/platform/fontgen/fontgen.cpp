// Build-time generator of the character service's fonts: reads the Debian
// console fonts (PSF1 with a Unicode table, gzip-compressed), picks the glyph
// of every code page 437 character, and writes them as C++ arrays.
//
//   zwr-fontgen OUT.cpp VGA16.psf.gz VGA14.psf.gz VGA8.psf.gz
//
// A glyph that one font lacks is taken from the nearest other font, rows
// scaled to the cell height; a glyph no font has stays blank (and is named on
// stderr). Glyph 0 and the blanks are empty; glyph 219 fills its whole cell.
// The double-line box characters, the half blocks, the pointers and the
// triangles are drawn by us (the console fonts lack them or draw them as
// other characters).
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "platform/cp437.h"

using namespace zwr;

namespace {

struct PsfFont {
    int height = 0;
    int glyphCount = 0;
    std::vector<uint8_t> glyphs;          // glyphCount * height bytes
    std::map<uint32_t, int> byCodePoint;  // Unicode -> glyph index
};

bool readGz(const char* path, std::vector<uint8_t>* out) {
    gzFile f = gzopen(path, "rb");
    if (!f)
        return false;
    uint8_t buffer[16384];
    int n;
    while ((n = gzread(f, buffer, sizeof buffer)) > 0)
        out->insert(out->end(), buffer, buffer + n);
    bool ok = n == 0;
    gzclose(f);
    return ok;
}

bool loadPsf1(const char* path, PsfFont* font) {
    std::vector<uint8_t> data;
    if (!readGz(path, &data) || data.size() < 4 || data[0] != 0x36 || data[1] != 0x04) {
        std::fprintf(stderr, "zwr-fontgen: %s is not a PSF1 font\n", path);
        return false;
    }
    int mode = data[2];
    font->height = data[3];
    font->glyphCount = (mode & 1) ? 512 : 256;
    size_t glyphBytes = static_cast<size_t>(font->glyphCount) * font->height;
    if (data.size() < 4 + glyphBytes) {
        std::fprintf(stderr, "zwr-fontgen: %s is truncated\n", path);
        return false;
    }
    font->glyphs.assign(data.begin() + 4, data.begin() + 4 + glyphBytes);
    if (!(mode & 2)) {
        std::fprintf(stderr, "zwr-fontgen: %s has no Unicode table\n", path);
        return false;
    }
    size_t pos = 4 + glyphBytes;
    for (int g = 0; g < font->glyphCount && pos + 1 < data.size(); ++g) {
        bool inSequence = false;
        while (pos + 1 < data.size()) {
            uint16_t u = static_cast<uint16_t>(data[pos] | (data[pos + 1] << 8));
            pos += 2;
            if (u == 0xFFFF)
                break;
            if (u == 0xFFFE) {
                inSequence = true;
                continue;
            }
            if (!inSequence && !font->byCodePoint.count(u))
                font->byCodePoint[u] = g;
        }
    }
    return true;
}

// The glyph of a code point in `font`, rows scaled to `height`; false if absent.
// (`rows` may be overwritten either way.)
bool glyphFrom(const PsfFont& font, uint32_t codePoint, int height, uint8_t* rows) {
    auto it = font.byCodePoint.find(codePoint);
    if (it == font.byCodePoint.end())
        return false;
    const uint8_t* src = &font.glyphs[static_cast<size_t>(it->second) * font.height];
    uint8_t any = 0;
    for (int r = 0; r < height; ++r)
        any |= rows[r] = src[r * font.height / height];
    return any != 0;  // an empty cell for a visible character counts as absent
}

// The console fonts draw the double-line box characters with their single-line
// glyphs. We draw them ourselves, in the style of the font's single lines:
// `hRow` is the row of its horizontal line (glyph U+2500), `vMask` the columns
// of its vertical line (glyph U+2502). A double horizontal line is the rows
// hRow - 2 and hRow; a double vertical line two bands beside the single one.
// Arms: weights left, right, up, down (0 none, 1 single, 2 double).
struct BoxArms {
    uint32_t codePoint;
    int left, right, up, down;
};

const BoxArms doubleBoxes[] = {
    {0x2550, 2, 2, 0, 0}, {0x2551, 0, 0, 2, 2}, {0x2552, 0, 2, 0, 1}, {0x2553, 0, 1, 0, 2},
    {0x2554, 0, 2, 0, 2}, {0x2555, 2, 0, 0, 1}, {0x2556, 1, 0, 0, 2}, {0x2557, 2, 0, 0, 2},
    {0x2558, 0, 2, 1, 0}, {0x2559, 0, 1, 2, 0}, {0x255A, 0, 2, 2, 0}, {0x255B, 2, 0, 1, 0},
    {0x255C, 1, 0, 2, 0}, {0x255D, 2, 0, 2, 0}, {0x255E, 0, 2, 1, 1}, {0x255F, 0, 1, 2, 2},
    {0x2560, 0, 2, 2, 2}, {0x2561, 2, 0, 1, 1}, {0x2562, 1, 0, 2, 2}, {0x2563, 2, 0, 2, 2},
    {0x2564, 2, 2, 0, 1}, {0x2565, 1, 1, 0, 2}, {0x2566, 2, 2, 0, 2}, {0x2567, 2, 2, 1, 0},
    {0x2568, 1, 1, 2, 0}, {0x2569, 2, 2, 2, 0}, {0x256A, 2, 2, 1, 1}, {0x256B, 1, 1, 2, 2},
    {0x256C, 2, 2, 2, 2},
};

struct BoxGrid {
    int h;
    uint8_t* rows;
    void horizontal(int y, int x0, int x1) {
        for (int x = x0; x <= x1; ++x)
            if (y >= 0 && y < h && x >= 0 && x < 8)
                rows[y] |= static_cast<uint8_t>(0x80 >> x);
    }
    void vertical(uint8_t mask, int y0, int y1) {
        for (int y = y0; y <= y1; ++y)
            if (y >= 0 && y < h)
                rows[y] |= mask;
    }
};

int firstColumn(uint8_t mask) {
    for (int x = 0; x < 8; ++x)
        if (mask & (0x80 >> x))
            return x;
    return 3;
}

int lastColumn(uint8_t mask) {
    for (int x = 7; x >= 0; --x)
        if (mask & (0x80 >> x))
            return x;
    return 4;
}

bool drawDoubleBox(uint32_t codePoint, int h, int hRow, uint8_t vMask, uint8_t* rows) {
    const BoxArms* arms = nullptr;
    for (const BoxArms& b : doubleBoxes)
        if (b.codePoint == codePoint)
            arms = &b;
    if (!arms)
        return false;
    BoxGrid g{h, rows};
    const int top = hRow - 2, bottom = hRow, last = h - 1;
    const uint8_t leftBand = static_cast<uint8_t>(vMask << 1), rightBand = static_cast<uint8_t>(vMask >> 2);
    const int s0 = firstColumn(vMask), s1 = lastColumn(vMask);
    const int l0 = firstColumn(leftBand), l1 = lastColumn(leftBand);
    const int r0 = firstColumn(rightBand), r1 = lastColumn(rightBand);
    const int L = arms->left, R = arms->right, U = arms->up, D = arms->down;
    const int horizontalWeight = L > R ? L : R, verticalWeight = U > D ? U : D;

    // Horizontal arms.
    if (verticalWeight == 2) {
        if (horizontalWeight == 2) {
            // The top line reaches the far band when nothing goes up, else
            // stops at the near band; the bottom line likewise downwards.
            if (L == 2) {
                g.horizontal(top, 0, U == 0 ? r1 : l1);
                g.horizontal(bottom, 0, D == 0 ? r1 : l1);
            }
            if (R == 2) {
                g.horizontal(top, U == 0 ? l0 : r0, 7);
                g.horizontal(bottom, D == 0 ? l0 : r0, 7);
            }
        } else {
            bool through = U != 2 || D != 2 || (L == 1 && R == 1);
            if (L == 1)
                g.horizontal(hRow, 0, through ? r1 : l1);
            if (R == 1)
                g.horizontal(hRow, through ? l0 : r0, 7);
        }
    } else {
        for (int y : {top, bottom}) {
            if (L == 2)
                g.horizontal(y, 0, s1);
            if (R == 2)
                g.horizontal(y, s0, 7);
        }
        if (L == 1)
            g.horizontal(hRow, 0, s1);
        if (R == 1)
            g.horizontal(hRow, s0, 7);
    }

    // Vertical arms.
    if (verticalWeight == 2) {
        if (horizontalWeight == 2) {
            if (U == 2) {
                g.vertical(leftBand, 0, L == 0 ? bottom : top);
                g.vertical(rightBand, 0, R == 0 ? bottom : top);
            }
            if (D == 2) {
                g.vertical(leftBand, L == 0 ? top : bottom, last);
                g.vertical(rightBand, R == 0 ? top : bottom, last);
            }
        } else {
            if (U == 2)
                g.vertical(leftBand | rightBand, 0, horizontalWeight ? hRow : last);
            if (D == 2)
                g.vertical(leftBand | rightBand, horizontalWeight ? hRow : 0, last);
        }
    } else {
        if (U == 1)
            g.vertical(vMask, 0, horizontalWeight == 2 ? bottom : hRow);
        if (D == 1)
            g.vertical(vMask, horizontalWeight == 2 ? top : hRow, last);
    }
    return true;
}

// Our own cells for characters the console fonts lack or draw as something
// else, as 8x16 rows scaled to the cell height: the pointers 16 and 17 and
// the triangles 30 and 31.
bool drawOwnGlyph(int c, int h, uint8_t* rows) {
    static const uint8_t shapes[4][16] = {
        {0x00, 0x80, 0xc0, 0xe0, 0xf0, 0xf8, 0xfe, 0xf8, 0xf0, 0xe0, 0xc0, 0x80, 0x00, 0x00, 0x00, 0x00},
        {0x00, 0x02, 0x06, 0x0e, 0x1e, 0x3e, 0xfe, 0x3e, 0x1e, 0x0e, 0x06, 0x02, 0x00, 0x00, 0x00, 0x00},
        {0x00, 0x00, 0x00, 0x10, 0x38, 0x38, 0x7c, 0x7c, 0xfe, 0xfe, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
        {0x00, 0x00, 0x00, 0xfe, 0xfe, 0x7c, 0x7c, 0x38, 0x38, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    };
    int k = c == 16 ? 0 : c == 17 ? 1 : c == 30 ? 2 : c == 31 ? 3 : -1;
    if (k >= 0) {
        for (int r = 0; r < h; ++r)
            rows[r] = shapes[k][r * 16 / h];
        return true;
    }
    // The half blocks, exact in every cell height.
    for (int r = 0; r < h; ++r) {
        switch (c) {
            case 220:
                rows[r] = r >= h / 2 ? 0xff : 0x00;
                break;
            case 221:
                rows[r] = 0xf0;
                break;
            case 222:
                rows[r] = 0x0f;
                break;
            case 223:
                rows[r] = r < h / 2 ? 0xff : 0x00;
                break;
            default:
                return false;
        }
    }
    return true;
}

// The row of the font's horizontal line and the columns of its vertical line.
void singleLines(const PsfFont& font, int h, int* hRow, uint8_t* vMask) {
    uint8_t rows[16] = {};
    *hRow = h / 2 - 1;
    *vMask = 0x18;
    if (glyphFrom(font, 0x2500, h, rows))
        for (int r = 0; r < h; ++r)
            if (rows[r] == 0xff) {
                *hRow = r;
                break;
            }
    if (glyphFrom(font, 0x2502, h, rows) && rows[0])
        *vMask = rows[0];
    if (*hRow < 2)
        *hRow = 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: zwr-fontgen OUT.cpp VGA16.psf.gz VGA14.psf.gz VGA8.psf.gz\n");
        return 2;
    }
    PsfFont fonts[3];
    for (int i = 0; i < 3; ++i)
        if (!loadPsf1(argv[2 + i], &fonts[i]))
            return 1;
    const char* names[3] = {"fontCells16", "fontCells14", "fontCells8"};
    const int heights[3] = {16, 14, 8};
    // Where to look when a font lacks a glyph: the nearest other sizes first.
    const int fallback[3][3] = {{0, 1, 2}, {1, 0, 2}, {2, 1, 0}};

    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "// Generated by zwr-fontgen from the console fonts; do not edit.\n");
    std::fprintf(out, "#include <cstdint>\n\nnamespace zwr {\n\n");
    for (int f = 0; f < 3; ++f) {
        int h = heights[f];
        if (fonts[f].height != h) {
            std::fprintf(stderr, "zwr-fontgen: %s has cells of height %d, expected %d\n", argv[2 + f],
                         fonts[f].height, h);
            std::fclose(out);
            return 1;
        }
        int hRow;
        uint8_t vMask;
        singleLines(fonts[f], h, &hRow, &vMask);
        std::fprintf(out, "extern const uint8_t %s[256 * %d];\n", names[f], h);
        std::fprintf(out, "const uint8_t %s[256 * %d] = {\n", names[f], h);
        for (int c = 0; c < 256; ++c) {
            uint8_t rows[16];
            std::memset(rows, 0, sizeof rows);
            uint32_t cp = cp437Unicode[c];
            if (c == 219) {
                std::memset(rows, 0xFF, sizeof rows);
            } else if (drawOwnGlyph(c, h, rows)) {
            } else if (drawDoubleBox(cp, h, hRow, vMask, rows)) {
            } else if (c != 0 && c != 32 && c != 255) {
                bool found = false;
                for (int k = 0; k < 3 && !found; ++k)
                    found = glyphFrom(fonts[fallback[f][k]], cp, h, rows);
                if (!found)
                    std::fprintf(stderr, "zwr-fontgen: no glyph for CP437 %d (U+%04X)\n", c, cp);
            }
            std::fprintf(out, "   ");
            for (int r = 0; r < h; ++r)
                std::fprintf(out, " 0x%02x,", rows[r]);
            std::fprintf(out, "  // %d\n", c);
        }
        std::fprintf(out, "};\n\n");
    }
    std::fprintf(out, "}  // namespace zwr\n");
    if (std::fclose(out) != 0)
        return 1;
    return 0;
}
