// Start-up, the title bar and status line, and the one way out of the program.
#pragma once
#include <cstdint>

namespace zwr {

// Fatal codes (multiples of 256).
constexpr int16_t exitNormal = 0;
constexpr int16_t exitNoGraphics = 256;
constexpr int16_t exitDataNotLoaded = 512;
constexpr int16_t exitMapNotDrawn = 768;
constexpr int16_t exitOutOfMemory = 1024;
// The exit status that reaches the system for a fatal code: 0 for the normal
// end, code / 256 for the known codes (1 no graphics, 2 data not loaded, 3 map
// not drawn, 4 out of memory), 5 for any other code.
int fatalExitStatus(int16_t code);
// Exit status when the headless key script runs out (normal clean-up otherwise).
constexpr int exitStatusKeysEnded = 10;

void startUp();
// Undoes the start-up as far as the fatal code says it came (exitNormal: all
// of it), falling through from the most complete state to the least.
void cleanUp(int16_t code);
void drawTitleBar();
void showStatusLine();
[[noreturn]] void normalExit();
[[noreturn]] void fatalExit(int16_t code);
const char* fatalMessage(int16_t code);

}  // namespace zwr
