// Code page 437, the character set of the planner's screen, keyboard and
// printer, and its relation to Unicode.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zwr {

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

// How cp437ToUtf8 reads the bytes 0..31 and 127.
enum class Cp437Controls {
    keep,     // as the control codes they are in a text stream (CR, LF, FF, ESC)
    symbols,  // as the PC symbols the screen shows for them (0 as a blank)
};

// CP437 bytes as UTF-8 text, every byte one character.
std::string cp437ToUtf8(std::string_view cp437, Cp437Controls controls = Cp437Controls::keep);

// The CP437 form of one Unicode character, appended to `out`: its own byte
// where CP437 has it in its upper half, else the closest ASCII (Latin letters
// without their diacritics, "IJ", "Th", plain quotes and dashes), else '?'.
// ASCII, control codes included, stays itself; the display symbols of 1..31
// and 127 are never produced for other characters. Names in the data sets,
// typed text and command-line arguments all go through this one table, so
// that "È" typed finds a name stored as "E".
void appendCp437(uint32_t codePoint, std::string* out);

// UTF-8 text as CP437 bytes through appendCp437; a malformed or cut sequence
// becomes '?'.
std::string utf8ToCp437(std::string_view utf8);

// The console bytes that typed text gives (the window's text input, the key
// scripts, the web page's keys): every character through appendCp437, the
// table of the names, so "ë" types 0x89 and "È", which CP437 lacks,
// types "E" and finds a name stored with E. A character with no form there
// types '?'. A code point that is no character (a surrogate, beyond
// U+10FFFF) and a malformed or cut UTF-8 sequence type nothing: they are no
// key. ASCII stays itself, control codes included; the callers decide about
// those.
void appendCp437Key(uint32_t codePoint, std::string* out);
std::string utf8ToCp437Keys(std::string_view utf8);

// The text as a key for matching names whatever their case and accents:
// letters lowercase and without diacritics ("\x90" E-acute and "\x82" e-acute
// both "e", "\x91" ae as "ae", "\xE1" sharp s as "ss"); other bytes stay.
std::string cp437MatchingKey(std::string_view cp437);

}  // namespace zwr
