// Start-up, the title bar and status line, and the one way out of the program.
#include "shell/startup.h"

#include <cstdio>
#include <cstdlib>

#include "description/description.h"
#include "map/border.h"
#include "map/intro.h"
#include "map/mapview.h"
#include "map/routes.h"
#include "network/network.h"
#include "panel/entryfield.h"
#include "panel/textout.h"
#include "shell/datachoice.h"
#include "platform/keyboard.h"
#include "platform/printerport.h"
#include "screen/graphics.h"
#include "screen/layout.h"
#include "shell/mainloop.h"

namespace zwr {

namespace {

const char titleText[] = "ZWR Routeplanner";
const char bannerText[] = "Zwervik Routeplanner - 25 jaar ZWR";

// Code page 437 rules of the panel: 40 double and 40 single horizontal lines.
char doubleRule[41];
char singleRule[41];

void fillRules() {
    for (int i = 0; i < 40; ++i) {
        doubleRule[i] = static_cast<char>(205);
        singleRule[i] = static_cast<char>(196);
    }
    doubleRule[40] = '\0';
    singleRule[40] = '\0';
}

// How far the start-up has come, as the fatal code whose clean-up undoes
// exactly that much: nothing set (256), graphics mode set (512), data loaded
// (768), map set up (1024), everything including the description table (0).
// The input-ended handler uses it when the input ends during start-up.
int16_t startUpReached = exitNoGraphics;

// The keyboard has no more input: the window was closed, or the key script
// ran out. Both end the program as Esc and J would (route released, normal
// clean-up of whatever the start-up had reached); a script that ran out is
// reported on stderr and ends with its own status, so that a test can tell
// it from a deliberate end.
[[noreturn]] void keyboardEnded(int reason) {
    if (startUpReached == exitNormal && trip.routeShown) {
        releaseRoute(0);
        trip.routeShown = 0;
    }
    cleanUp(startUpReached);
    std::fflush(stdout);
    if (reason == keyboardScriptEnded) {
        std::fprintf(stderr, "zwr: key script ended\n");
        std::fflush(stderr);
        std::exit(exitStatusKeysEnded);
    }
    std::exit(0);
}

}  // namespace

// Falls through from the most complete state to the least.
void cleanUp(int16_t code) {
    switch (code) {
        case exitNormal:
            std::free(descriptionTable);
            descriptionTable = nullptr;
            [[fallthrough]];
        case exitOutOfMemory:
            shutDownMap();
            [[fallthrough]];
        case exitMapNotDrawn:
            loadNetworkData(0);
            [[fallthrough]];
        case exitDataNotLoaded:
            setVideoMode(modeDefault);
            break;
        default:
            break;
    }
    // A print job still open is handed to the printer now.
    printerPortFlush();
}

void drawTitleBar() {
    const ScreenLayout& s = screenLayout;
    printAt(0, 0, s.highlightAttr, " %-29.29s%49s ", titleText, bannerText);
    setColor(s.backgroundColor);
    rectangle(true, 0, s.cellHeight, static_cast<int16_t>(s.screenWidth - 1),
              static_cast<int16_t>(s.panelBottom - 1));
    setColor(s.frameColor);
    rectangle(false, 0, static_cast<int16_t>(s.cellHeight - 1), static_cast<int16_t>(s.screenWidth - 1),
              s.panelBottom);
}

void showStatusLine() {
    printAt(1, screenLayout.statusRow, screenLayout.highlightAttr, "%-79s",
            "F7=Print, Tab=Lange/korte beschrijving, \x19, \x18, Esc=Einde");
}

void startUp() {
    setInputEndedHandler(keyboardEnded);
    fillRules();

    // 1. The highest-resolution graphics mode. The Dutch message on stdout
    // says that there is none; stderr says why, for the user who starts the
    // planner without a display or with a mistyped setting.
    if (setVideoMode(modeHighestGraphics) == 0) {
        std::fprintf(stderr, "zwr: no graphics display: %s\n", videoModeRefusal());
        std::fflush(stderr);
        fatalExit(exitNoGraphics);
    }
    startUpReached = exitDataNotLoaded;

    // 2, 3. The video configuration and the screen layout drawn from it.
    VideoConfig config{};
    getVideoConfig(&config);
    fillScreenLayout(config);
    const ScreenLayout& s = screenLayout;

    // 4 to 6. Title bar, "Initialisatie" and the intro page while loading.
    drawTitleBar();
    printAt(0, s.statusRow, s.highlightAttr, " %-79s", "Initialisatie");
    showIntroPage(config);

    // 7. All data. When the settings file is what failed, one line on
    // standard error names it (the Dutch line says the network).
    if (loadNetworkData(31) == -1) {
        reportSettingsProblem("zwr");
        fatalExit(exitDataNotLoaded);
    }
    startUpReached = exitMapNotDrawn;

    // 8. Wait for a key.
    printAt(0, s.statusRow, s.highlightAttr, " %-79s", "Druk op een toets om verder te gaan");
    readKey();

    // 9 to 12. The working screen: title bar, blank status line, empty map, border.
    drawTitleBar();
    printAt(0, s.statusRow, s.highlightAttr, " %-79s", "");
    if (setUpMap(s.mapLeft, s.mapTop, s.mapRight, s.mapBottom) != 0)
        fatalExit(exitMapNotDrawn);
    startUpReached = exitOutOfMemory;
    drawBorder();

    // 13. The description table.
    descriptionTable =
        static_cast<DescriptionRow*>(std::calloc(descriptionTableRows, sizeof(DescriptionRow)));
    if (descriptionTable == nullptr)
        fatalExit(exitOutOfMemory);
    startUpReached = exitNormal;

    // 14. The fixed panel texts.
    putText(1, 1, s.panelAttr, "Van  :");
    putText(1, 2, 0, "Naar :");
    putText(0, 3, 0, doubleRule);
    putText(1, 4, 0, "Locatie                 Weg  Tijd Afst.");
    putText(0, 5, 0, singleRule);
    putText(0, static_cast<int16_t>(s.statusRow - 2), 0, singleRule);
    putText(1, static_cast<int16_t>(s.statusRow - 1), 0, "Totaal");

    // 15. The frame's left edge where the rules covered it.
    setColor(s.frameColor);
    rectangle(false, 0, static_cast<int16_t>(s.cellHeight - 1), 0, s.panelBottom);

    // 16.
    showStatusLine();
}

void normalExit() {
    fatalExit(exitNormal);
}

void fatalExit(int16_t code) {
    cleanUp(code);
    if (code != exitNormal) {
        std::fputs(fatalMessage(code), stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
    std::exit(fatalExitStatus(code));
}

int fatalExitStatus(int16_t code) {
    switch (code) {
        case exitNormal:
            return 0;
        case exitNoGraphics:
            return 1;
        case exitDataNotLoaded:
            return 2;
        case exitMapNotDrawn:
            return 3;
        case exitOutOfMemory:
            return 4;
        default:
            return 5;
    }
}

const char* fatalMessage(int16_t code) {
    switch (code) {
        case exitNoGraphics:
            return "Er is geen grafische kaart aanwezig";
        case exitDataNotLoaded:
            return "Het wegennetwerk kon niet geladen worden";
        case exitMapNotDrawn:
            return "Het wegennetwerk kon niet getekend worden";
        case exitOutOfMemory:
            return "Er is te weinig geheugen";
        default:
            return "Onbekende fout";
    }
}

}  // namespace zwr
