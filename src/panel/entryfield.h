// Keyboard reader and the place-name entry field with its completion list.
#pragma once
#include <cstdint>
#include "types.h"

namespace zwr {

constexpr int16_t keyBackspace = 8;
constexpr int16_t keyTab = 9;
constexpr int16_t keyEnter = 13;
constexpr int16_t keyEsc = 27;
constexpr int16_t keyF7 = 321;
constexpr int16_t keyUp = 328;
constexpr int16_t keyPageUp = 329;
constexpr int16_t keyDown = 336;
constexpr int16_t keyPageDown = 337;

// The edit buffer holds at most 81 characters and the terminator; the result
// buffer of a field (the trip's texts) is 60 bytes.
constexpr int editBufferSize = 82;
constexpr int entryResultSize = 60;

// List state, program-wide.
extern bool listOpen;
extern int16_t listRect[4];
extern Ordinal listRows[10];
extern int16_t selectedRow;
extern Ordinal lastOrdinal;
extern Ordinal listCursor;
extern Ordinal lastListedOrdinal;

// The next key: a plain key's byte, an extended key 256 + its scan code.
// When the keyboard's input has ended (the window was closed, the key script
// ran out) it calls the handler the program installed, with the reason (a
// KeyboardEnd of platform/keyboard.h); the handler ends the program and must
// not return. Without a handler that is a fault of the program: it aborts.
int16_t readKey();
using InputEndedHandler = void (*)(int reason);
void setInputEndedHandler(InputEndedHandler handler);
int16_t editPlaceName(int16_t column, int16_t row, int16_t width, const char* initial, char* result);
int16_t completionStep(char* buffer);
void openList();
void closeList();
void fillListDown();
void fillListUp();
void scrollListForward();
void scrollListBack();
void drawListRow(int16_t i, int16_t attribute);
void clearListRows();

}  // namespace zwr
