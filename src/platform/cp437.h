// Code page 437, the character set of the planner's screen, keyboard and
// printer, and its relation to Unicode.
#pragma once
#include <cstdint>

// Unicode code point of every CP437 byte (0 is blank, 1..31 and 127 are the
// display symbols of the PC character set, not control codes).
extern const uint16_t cp437Unicode[256];

// The CP437 byte for a Unicode code point, or -1 when CP437 has none. Control
// codes below 32 and 127 map to themselves.
int cp437FromUnicode(uint32_t codePoint);

// Decodes one UTF-8 sequence from text[0..length); stores the code point and
// returns the number of bytes used (at least 1). A malformed sequence yields
// U+FFFD and uses one byte.
int utf8Decode(const char* text, int length, uint32_t* codePoint);
