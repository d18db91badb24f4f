// Console keyboard bytes, as the PC console gives them: a plain key its CP437
// character, an extended key a 0 byte followed by its scan code (F7 0x41, up
// 0x48, PgUp 0x49, down 0x50, PgDn 0x51). Tab 9, Enter 13, Esc 27, Backspace 8.
//
// Window backend: key and text-input events of the window. Headless backend: the
// key script named by ZWR_KEYS (characters as themselves, and the tokens
// <Enter> <Tab> <Esc> <F7> <Up> <Down> <PgUp> <PgDn> <Backspace> <lt>, and
// <snap NAME> which writes NAME.png/NAME.txt and reads no key); details and
// keyboardResetScript (for tests) in keyscript.h. Text typed into the window, on
// the web page or written in the script as UTF-8 arrives as CP437 bytes
// through the table of the names (utf8ToCp437Keys of cp437.h): ë is 0x89, È
// (which CP437 lacks) is 'E', a character with neither form '?'.
#pragma once
#include <cstdint>

namespace zwr {

// Reads through the display backend in use (backend.h).
constexpr int keyboardInputEnded = -1;

// Waits for the next byte (presenting the screen first) and returns it (0 to
// 255), or keyboardInputEnded when the input has ended; every later read
// ends too. The platform only reports the end: what the program then does is
// its own decision (the planner's shell ends with its status).
int keyboardReadByte();

// Why the input ended.
enum KeyboardEnd {
    keyboardWindowClosed = 1,  // the user closed the window (or no backend shows one)
    keyboardScriptEnded = 2,   // the headless key script ran out
};
// The reason of the last read that gave keyboardInputEnded; 0 before one did.
int keyboardEndReason();

}  // namespace zwr
