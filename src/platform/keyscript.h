// Key scripts of the headless display: the keys a test types, as text.
//
// Characters stand for themselves (UTF-8, typed as the keyboard types them:
// utf8ToCp437Keys of cp437.h, so "ë" is 0x89, "È" is 'E', a character with no
// CP437 form '?', and a malformed sequence no key); newlines and carriage returns are
// ignored; the tokens <Enter> <Tab> <Esc> <Backspace> <F7> <Up> <Down> <PgUp>
// <PgDn> give their key bytes, <lt> a literal '<', and <snap NAME> writes the
// screen to NAME.png and NAME.txt without reading a key. A '<' that starts no
// token is taken literally.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zwr {

struct KeyScriptItem {
    uint8_t byte;        // the console byte (when snapName is empty)
    char snapName[256];  // non-empty: a snapshot to take
};

// Parses a whole script into items, in order.
void keyScriptParse(const char* text, size_t length, std::vector<KeyScriptItem>* items);

// Takes the snapshots that stand next in the script, before its next key,
// without reading a key (headless only). The display calls it when it leaves
// the graphics mode, so that a script can show the last screen of a run that
// ends before it reads any key (a start-up that fails, say).
void keyboardTakePendingSnapshots();

// Forgets the script that was read (tests: the next read loads ZWR_KEYS anew).
void keyboardResetScript();

}  // namespace zwr
