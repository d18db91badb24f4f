// Console keyboard bytes, as the PC console gives them: a plain key its CP437
// character, an extended key a 0 byte followed by its scan code (F7 0x41, up
// 0x48, PgUp 0x49, down 0x50, PgDn 0x51). Tab 9, Enter 13, Esc 27, Backspace 8.
//
// SDL backend: key and text-input events of the window. Headless backend: the
// key script named by ZWR_KEYS (characters as themselves, and the tokens
// <Enter> <Tab> <Esc> <F7> <Up> <Down> <PgUp> <PgDn> <Backspace> <lt>, and
// <snap NAME> which writes NAME.png/NAME.txt and reads no key); details and
// keyboardResetScript (for tests) in keyscript.h. Text typed into the window or
// written in the script as UTF-8 arrives as CP437 bytes (ë is 0x89); a
// character CP437 lacks arrives as '?'.
#pragma once
#include <cstdint>

// Waits for the next byte (presenting the screen first). Never returns when
// the input has ended: the quit handler is called instead, and when there is
// none (or it returns) a one-line message goes to stderr and the process
// exits with status 10.
uint8_t keyboardReadByte();

// Why the input ended.
enum KeyboardEnd {
    keyboardWindowClosed = 1,  // the user closed the window
    keyboardScriptEnded = 2,   // the headless key script ran out
};
// The handler runs the program's normal clean-up and ends the process; it is
// called with the reason when the keyboard has no more input. It must not return.
using KeyboardQuitHandler = void (*)(int reason);
void keyboardSetQuitHandler(KeyboardQuitHandler handler);
