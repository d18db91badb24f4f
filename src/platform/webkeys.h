// Console bytes of a key of the web page. The page names a key by a small
// number (the keys that give no text) or hands the character it types; both
// become the bytes the window backend gives for the same key, so the planner
// cannot tell the two apart.
#pragma once
#include <cstdint>

namespace zwr {

// Keys without text, as the page numbers them (webKeyText: the key types the
// code point that comes with it).
enum WebKey {
    webKeyText = 0,
    webKeyEnter = 1,
    webKeyTab = 2,
    webKeyEscape = 3,
    webKeyBackspace = 4,
    webKeyF7 = 5,
    webKeyUp = 6,
    webKeyDown = 7,
    webKeyPageUp = 8,
    webKeyPageDown = 9,
};

// Stores the console bytes of one key in out (at most room; an extended key
// whose two bytes do not fit is left out whole) and returns their number:
// Enter 13, Tab 9, Esc 27, Backspace 8, F7/Up/Down/PgUp/PgDn a 0 byte and
// their scan code, a typed character its bytes as the window types it
// (appendCp437Key of cp437.h: its CP437 byte, the closest ASCII of a letter
// CP437 lacks, one or two bytes, '?' for a character with neither; control
// characters and code points that are no character give nothing; bytes that
// do not fit are left out whole). An unknown key gives nothing.
int webKeyBytes(int key, uint32_t codePoint, uint8_t* out, int room);

// The page packs a key into one number for the wait: key << 24 | code point.
constexpr uint32_t webKeyPack(int key, uint32_t codePoint) {
    return static_cast<uint32_t>(key) << 24 | (codePoint & 0xFFFFFF);
}

}  // namespace zwr
