// Conversion of UTF-8 names into code page 437, the planner's character set.
#include <cstdint>

#include "platform/cp437.h"
#include "zwr-build/build.h"

namespace zwrbuild {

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

void appendCode(uint32_t c, std::string* out) {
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

}  // namespace

std::string utf8ToCp437(const std::string& s) {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        uint32_t c;
        const int used = utf8Decode(s.data() + i, static_cast<int>(s.size() - i), &c);
        // A malformed or cut sequence reads as U+FFFD, which CP437 lacks: '?'.
        appendCode(c, &out);
        i += static_cast<size_t>(used);
    }
    return out;
}

}  // namespace zwrbuild
