// The program's entry, its loop over trips and the trip record.
#include "shell/mainloop.h"

#include <cmath>
#include <cstring>
#include <cstdlib>

#include "description/description.h"
#include "description/divisor.h"
#include "description/printout.h"
#include "map/border.h"
#include "map/mapview.h"
#include "map/routes.h"
#include "names/nameindex.h"
#include "panel/entryfield.h"
#include "panel/textout.h"
#include "platform/printerport.h"
#include "screen/layout.h"
#include "shell/startup.h"

namespace zwr {

Trip trip = {noNode, noNode, noNode, "", "", 0, 2, 0, 0, 0};

double parseDistanceDivisor(int argc, char** argv) {
    if (argc < 2 || argv == nullptr || argv[1] == nullptr)
        return 1.0;
    return plannerDivisorOfArgument(argv[1]).value;
}

int16_t printerStatusReady(uint8_t status) {
    return ((status ^ 0x90) & 0xB8) == 0 ? 0 : -1;
}

int16_t printerReady() {
    return printerStatusReady(printerPortStatus());
}

namespace {

// Two different places that no route joins (an island that no car reaches)
// are said so on the description's first line, instead of an empty table.
void showNoRoute(NodeId from, NodeId to) {
    if (trip.rowCount == 0 && from != noNode && to != noNode && from != to)
        printAt(1, 6, screenLayout.panelAttr, "%-39s", noRouteText);
}

}  // namespace

void recomputeDescription(NodeId from, NodeId to, int16_t mode) {
    trip.rowCount = buildDescription(from, to, mode);
    const int16_t window = static_cast<int16_t>(screenLayout.statusRow - 8);
    const int16_t first = static_cast<int16_t>(trip.rowCount - window);
    trip.firstVisibleRow = first < 0 ? 0 : first;
    trip.endVisibleRow = trip.rowCount;
    showNoRoute(from, to);
}

namespace {

// The stop list handed to the leg files: departure, destination, end marker
// (the trip's three NodeIds, copied so that the list is one array).
void storeTripRoute() {
    const NodeId stops[3] = {trip.fromNode, trip.toNode, trip.endMarker};
    storeRoute(0, stops, 14, 10);
}

// Esc: asks for confirmation; true when the answer is J (or j).
bool confirmEnd() {
    const ScreenLayout& s = screenLayout;
    printAt(1, s.statusRow, s.highlightAttr, "%-79s", "Einde (J/N)?");
    int16_t key = readKey();
    // Only plain keys are letters; extended keys (256 and up) stay as they are.
    if (key >= 'a' && key <= 'z')
        key = static_cast<int16_t>(key - 32);
    showStatusLine();
    return key == 'J';
}

// After a cancelled edit: the visible rows of the description again.
void redrawDescriptionWindow() {
    for (int16_t i = 0; i < trip.endVisibleRow - trip.firstVisibleRow; ++i) {
        const int16_t row = static_cast<int16_t>(trip.firstVisibleRow + i);
        drawDescriptionRow(i, row, row == trip.rowCount - 1);
    }
    showNoRoute(trip.fromNode, trip.toNode);
}

// The printer message stands on the status line until a key is pressed.
void showPrinterMessage() {
    const ScreenLayout& s = screenLayout;
    printAt(1, s.statusRow, s.highlightAttr, "%-79s", "De printer is niet goed aangesloten");
    readKey();
    showStatusLine();
}

// F7. A printer that is not ready prints nothing; a printout that the printer
// lost (the job refused, the file not written, the command failed) is
// reported the same way once it has been sent, instead of looking printed.
void printTrip() {
    if (!trip.routeShown)
        return;
    if (printerReady() != 0) {
        showPrinterMessage();
        return;
    }
    if (printDescription(trip.fromNode, trip.toNode, trip.rowCount) != 0)
        showPrinterMessage();
}

// Cursor down/up move the description window by one row, when it is shown
// and does not fit (or exactly fills) the window.
void scrollDescription(int16_t key) {
    const ScreenLayout& s = screenLayout;
    if (!trip.routeShown || trip.rowCount < s.statusRow - 8)
        return;
    const int16_t bottom = static_cast<int16_t>(s.statusRow - 3);
    if (key == keyDown) {
        if (trip.endVisibleRow < trip.rowCount) {
            scrollPanel(+1, 1, 6, 39, bottom);
            drawDescriptionRow(static_cast<int16_t>(s.statusRow - 9), trip.endVisibleRow,
                               trip.endVisibleRow >= trip.rowCount - 1);
            ++trip.endVisibleRow;
            ++trip.firstVisibleRow;
        }
    } else if (key == keyUp) {
        if (trip.firstVisibleRow > 0) {
            scrollPanel(-1, 1, 6, 39, bottom);
            --trip.firstVisibleRow;
            drawDescriptionRow(0, trip.firstVisibleRow, false);
            --trip.endVisibleRow;
        }
    }
}

}  // namespace

void discardShownRoute() {
    if (!trip.routeShown)
        return;
    const ScreenLayout& s = screenLayout;
    clearDescriptionArea();
    printAt(29, static_cast<int16_t>(s.statusRow - 1), 0, "%11s", "");
    releaseRoute(0);
    trip.firstVisibleRow = 0;
    trip.endVisibleRow = 0;
    setUpMap(s.mapLeft, s.mapTop, s.mapRight, s.mapBottom);
    drawBorder();
    trip.routeShown = 0;
}

void showTrip(int16_t mode) {
    const ScreenLayout& s = screenLayout;
    trip.routeShown = 1;
    printAt(1, s.statusRow, s.highlightAttr, "%-79s", "Doorrekenen rit");
    recomputeDescription(trip.fromNode, trip.toNode, mode);
    storeTripRoute();
    drawMap(s.mapLeft, s.mapTop, s.mapRight, s.mapBottom);
    drawBorder();
    showStatusLine();
    // The map drew the route computed, but its leg file could not be written
    // or read back: said until the next key.
    if (routeLegsFailed())
        printAt(1, s.statusRow, s.highlightAttr, "%-79s",
                "De route kon niet bewaard worden; de kaart toont de berekende route");
}

int16_t enterTrip(int16_t mode) {
    const ScreenLayout& s = screenLayout;

    // The departure; a new one discards the route shown.
    int16_t key = editPlaceName(8, 1, 29, trip.fromText, trip.fromText);
    if (key != keyEnter || trip.fromText[0] == '\0')
        return key;
    printAt(8, 1, s.panelAttr, "%-29.29s", trip.fromText);
    trip.fromNode = nodeOfPlaceText(trip.fromText);

    discardShownRoute();

    // The destination.
    for (;;) {
        key = editPlaceName(8, 2, 29, trip.toText, trip.toText);
        if (key == 0 || key == keyEsc) {
            printAt(8, 2, s.panelAttr, "%-29.29s", trip.toText);
            return key;
        }
        if (key == keyEnter) {
            printAt(8, 2, s.panelAttr, "%-29.29s", trip.toText);
            if (trip.toText[0] == '\0')
                return keyEnter;
            trip.toNode = nodeOfPlaceText(trip.toText);
            showTrip(mode);
            return keyEnter;
        }
    }
}

void mainLoop(int argc, char** argv) {
    distanceDivisor = parseDistanceDivisor(argc, argv);
    startUp();

    trip.fromNode = noNode;
    trip.toNode = noNode;
    trip.endMarker = noNode;
    trip.descriptionMode = 2;

    bool ended = false;
    while (!ended) {
        const int16_t key = enterTrip(trip.descriptionMode);
        switch (key) {
            case keyEsc:
                ended = confirmEnd();
                break;
            case 0:
                redrawDescriptionWindow();
                break;
            case keyTab:
                clearDescriptionArea();
                trip.descriptionMode = static_cast<int16_t>((trip.descriptionMode + 1) % 3);
                recomputeDescription(trip.fromNode, trip.toNode, trip.descriptionMode);
                break;
            case keyF7:
                printTrip();
                break;
            case keyUp:
            case keyDown:
                scrollDescription(key);
                break;
            default:
                break;
        }
    }

    if (trip.routeShown) {
        releaseRoute(0);
        trip.routeShown = 0;
    }
    normalExit();
}

}  // namespace zwr
