// Conversion of UTF-8 names into code page 437, the planner's character set.
#include <cstdint>

#include "zwr-build/build.h"

namespace zwrbuild {

namespace {

// Unicode code points of CP437 bytes 0x80 to 0xFF.
const uint16_t cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Closest ASCII for the Latin letters CP437 lacks (Latin-1 and Latin
// Extended-A), as "code point:text" pairs.
struct Fallback {
    uint32_t code;
    const char* text;
};
const Fallback fallbacks[] = {
    {0x00C0, "A"},  {0x00C1, "A"},  {0x00C2, "A"},  {0x00C3, "A"},  {0x00C8, "E"},  {0x00CA, "E"},
    {0x00CB, "E"},  {0x00CC, "I"},  {0x00CD, "I"},  {0x00CE, "I"},  {0x00CF, "I"},  {0x00D0, "D"},
    {0x00D2, "O"},  {0x00D3, "O"},  {0x00D4, "O"},  {0x00D5, "O"},  {0x00D8, "O"},  {0x00D9, "U"},
    {0x00DA, "U"},  {0x00DB, "U"},  {0x00DD, "Y"},  {0x00DE, "Th"}, {0x00E3, "a"},  {0x00F0, "d"},
    {0x00F5, "o"},  {0x00F8, "o"},  {0x00FD, "y"},  {0x00FE, "th"}, {0x0132, "IJ"}, {0x0133, "ij"},
    {0x0152, "OE"}, {0x0153, "oe"}, {0x0160, "S"},  {0x0161, "s"},  {0x017D, "Z"},  {0x017E, "z"},
    {0x0178, "Y"},  {0x2018, "'"},  {0x2019, "'"},  {0x201C, "\""}, {0x201D, "\""}, {0x2013, "-"},
    {0x2014, "-"},  {0x00B4, "'"},  {0x0060, "`"},
};

// Latin Extended-A letters by base letter: U+0100.. in pairs of upper/lower.
const char latinExtA[] =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi"  // 0100-0131
    "..JjKkkLlLlLlLlLlNnNnNnnNnOoOoOo..RrRrRrSsSsSsSsTt"  // 0132-0163
    "TtTtUuUuUuUuUuUuWwYyYZzZzZzs";                      // 0164-017F

void appendCode(uint32_t c, std::string* out) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
        return;
    }
    for (int i = 0; i < 128; ++i) {
        if (cp437High[i] == c) {
            out->push_back(static_cast<char>(0x80 + i));
            return;
        }
    }
    for (const Fallback& f : fallbacks) {
        if (f.code == c) {
            out->append(f.text);
            return;
        }
    }
    if (c >= 0x0100 && c <= 0x017F) {
        const char base = latinExtA[c - 0x0100];
        if (base != '.') {
            out->push_back(base);
            return;
        }
    }
    out->push_back('?');
}

}  // namespace

std::string utf8ToCp437(const std::string& s) {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        uint32_t c;
        size_t len;
        if (b < 0x80) {
            c = b;
            len = 1;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            len = 4;
        } else {
            out.push_back('?');
            ++i;
            continue;
        }
        if (i + len > s.size()) {
            out.push_back('?');
            break;
        }
        bool valid = true;
        for (size_t k = 1; k < len; ++k) {
            const unsigned char cb = static_cast<unsigned char>(s[i + k]);
            if ((cb & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            c = (c << 6) | (cb & 0x3F);
        }
        if (!valid) {
            out.push_back('?');
            ++i;
            continue;
        }
        appendCode(c, &out);
        i += len;
    }
    return out;
}

}  // namespace zwrbuild
