// Code page 437 to Unicode and back, a small UTF-8 decoder, and the
// conversion of whole texts between UTF-8 and CP437.
#include "platform/cp437.h"

#include <string>

namespace zwr {

const uint16_t cp437Unicode[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640,
    0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193,
    0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026,
    0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033,
    0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040,
    0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D,
    0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A,
    0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074,
    0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC,
    0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4,
    0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF,
    0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C,
    0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584,
    0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398,
    0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7,
    0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

int cp437FromUnicode(uint32_t codePoint) {
    if (codePoint < 0x20 || codePoint == 0x7F)
        return static_cast<int>(codePoint);
    if (codePoint < 0x7F)
        return static_cast<int>(codePoint);
    for (int i = 128; i < 256; ++i)
        if (cp437Unicode[i] == codePoint)
            return i;
    for (int i = 1; i < 32; ++i)
        if (cp437Unicode[i] == codePoint)
            return i;
    if (codePoint == 0x2302)
        return 127;
    // Look-alikes that keyboards and editors produce for CP437 characters.
    switch (codePoint) {
        case 0x03B2:
            return 225;  // Greek beta shares the glyph
        case 0x2211:
            return 228;  // n-ary sum looks like capital sigma
        case 0x2205:
            return 237;  // empty set looks like phi
        case 0x2208:
            return 238;  // element of looks like epsilon
        case 0x2126:
            return 234;  // ohm sign
    }
    return -1;
}

int utf8Decode(const char* text, int length, uint32_t* codePoint) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    if (length <= 0) {
        *codePoint = 0xFFFD;
        return 1;
    }
    unsigned char c = s[0];
    int need;
    uint32_t cp;
    if (c < 0x80) {
        *codePoint = c;
        return 1;
    }
    if ((c & 0xE0) == 0xC0) {
        need = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        need = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        need = 3;
        cp = c & 0x07;
    } else {
        *codePoint = 0xFFFD;
        return 1;
    }
    if (length < need + 1) {
        *codePoint = 0xFFFD;
        return 1;
    }
    for (int i = 1; i <= need; ++i) {
        if ((s[i] & 0xC0) != 0x80) {
            *codePoint = 0xFFFD;
            return 1;
        }
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    static const uint32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < minimum[need] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        *codePoint = 0xFFFD;
        return 1;
    }
    *codePoint = cp;
    return need + 1;
}

namespace {

// Closest ASCII for the Latin letters CP437 lacks (Latin-1 and Latin
// Extended-A), as "code point:text" pairs.
struct Fallback {
    uint32_t code;
    const char* text;
};
const Fallback fallbacks[] = {
    {0x00C0, "A"},  {0x00C1, "A"},  {0x00C2, "A"}, {0x00C3, "A"},  {0x00C8, "E"},  {0x00CA, "E"},
    {0x00CB, "E"},  {0x00CC, "I"},  {0x00CD, "I"}, {0x00CE, "I"},  {0x00CF, "I"},  {0x00D0, "D"},
    {0x00D2, "O"},  {0x00D3, "O"},  {0x00D4, "O"}, {0x00D5, "O"},  {0x00D8, "O"},  {0x00D9, "U"},
    {0x00DA, "U"},  {0x00DB, "U"},  {0x00DD, "Y"}, {0x00DE, "Th"}, {0x00E3, "a"},  {0x00F0, "d"},
    {0x00F5, "o"},  {0x00F8, "o"},  {0x00FD, "y"}, {0x00FE, "th"}, {0x0132, "IJ"}, {0x0133, "ij"},
    {0x0152, "OE"}, {0x0153, "oe"}, {0x0160, "S"}, {0x0161, "s"},  {0x017D, "Z"},  {0x017E, "z"},
    {0x0178, "Y"},  {0x2018, "'"},  {0x2019, "'"}, {0x201C, "\""}, {0x201D, "\""}, {0x2013, "-"},
    {0x2014, "-"},  {0x00B4, "'"},  {0x0060, "`"},
};

// Latin Extended-A letters by base letter: U+0100.. in pairs of upper/lower.
const char latinExtA[] =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi"  // 0100-0131
    "..JjKkkLlLlLlLlLlNnNnNnnNnOoOoOo..RrRrRrSsSsSsSsTt"  // 0132-0163
    "TtTtUuUuUuUuUuUuWwYyYZzZzZzs";                       // 0164-017F

}  // namespace

void appendCp437(uint32_t c, std::string* out) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
        return;
    }
    // The letters and signs of CP437's upper half; its display symbols below
    // 32 do not belong in names.
    const int byte = cp437FromUnicode(c);
    if (byte >= 0x80) {
        out->push_back(static_cast<char>(byte));
        return;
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

namespace {

// Calls f(codePoint, bytesUsed) for each character of a UTF-8 text in order; a
// malformed or cut sequence is one U+FFFD of one byte.
template <typename F>
void forEachCodePoint(std::string_view utf8, F f) {
    size_t i = 0;
    while (i < utf8.size()) {
        uint32_t c;
        const int used = utf8Decode(utf8.data() + i, static_cast<int>(utf8.size() - i), &c);
        f(c, used);
        i += static_cast<size_t>(used);
    }
}

}  // namespace

std::string utf8ToCp437(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    // A malformed or cut sequence reads as U+FFFD, which CP437 lacks: '?'.
    forEachCodePoint(utf8, [&](uint32_t c, int) { appendCp437(c, &out); });
    return out;
}

void appendCp437Key(uint32_t codePoint, std::string* out) {
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return;
    appendCp437(codePoint, out);
}

std::string utf8ToCp437Keys(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    forEachCodePoint(utf8, [&](uint32_t c, int used) {
        // U+FFFD from one byte is the decoder's mark of a malformed sequence;
        // typed, the character itself takes three.
        if (!(c == 0xFFFD && used == 1))
            appendCp437Key(c, &out);
    });
    return out;
}

namespace {

void appendUtf8(uint32_t c, std::string* out) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        // Every character of the table lies below U+10000.
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

std::string cp437ToUtf8(std::string_view cp437, Cp437Controls controls) {
    std::string out;
    out.reserve(cp437.size() + cp437.size() / 4);
    for (const char ch : cp437) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7F) {
            if (controls == Cp437Controls::keep)
                out.push_back(ch);
            else if (byte == 0)
                out.push_back(' ');
            else
                appendUtf8(cp437Unicode[byte], &out);
        } else {
            appendUtf8(cp437Unicode[byte], &out);
        }
    }
    return out;
}

namespace {

// The base letters of CP437's accented letters 0x80..0xA5, in byte order.
const char* const accentedLetterBase[0xA6 - 0x80] = {
    "c", "u",  "e",  "a",     "a",     "a",     "a",     "c",
    "e", "e",  "e",  "i",     "i",     "i",     "a",     "a",  // 80-8F
    "e", "ae", "ae", "o",     "o",     "o",     "u",     "u",
    "y", "o",  "u",  nullptr, nullptr, nullptr, nullptr, "f",  // 90-9F
    "a", "i",  "o",  "u",     "n",     "n",                    // A0-A5
};

}  // namespace

std::string cp437MatchingKey(std::string_view cp437) {
    std::string key;
    key.reserve(cp437.size());
    for (const char ch : cp437) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 'A' && byte <= 'Z')
            key.push_back(static_cast<char>(byte + 32));
        else if (byte >= 0x80 && byte < 0xA6 && accentedLetterBase[byte - 0x80] != nullptr)
            key.append(accentedLetterBase[byte - 0x80]);
        else if (byte == 0xE1)
            key.append("ss");
        else
            key.push_back(ch);
    }
    return key;
}

}  // namespace zwr
