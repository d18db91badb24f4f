// Start-up, screen layout and the one way out of the program.
#pragma once
#include <cstdint>

namespace zwr {

struct ScreenLayout {
    int16_t cellWidth;
    int16_t cellHeight;
    int16_t statusRow;
    int16_t screenWidth;
    int16_t panelBottom;
    int16_t frameColor;
    int16_t backgroundColor;
    int16_t panelAttr;
    int16_t entryAttr;
    int16_t highlightAttr;
    double mapLeft;
    double mapTop;
    double mapRight;
    double mapBottom;
};
extern ScreenLayout screenLayout;

struct VideoConfig;
// Fills screenLayout from a video configuration (step 3 of the start-up).
void fillScreenLayout(const VideoConfig& config);

struct DescriptionRow;
constexpr int descriptionTableRows = 250;
// 250 rows of 51 bytes, allocated by startUp, freed by fatalExit(0).
extern DescriptionRow* descriptionTable;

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
void clearDescriptionArea();
void showStatusLine();
[[noreturn]] void normalExit();
[[noreturn]] void fatalExit(int16_t code);
const char* fatalMessage(int16_t code);

}  // namespace zwr
