// The program's entry, its loop over trips and the trip record.
#pragma once
#include <cstdint>
#include "types.h"

namespace zwr {

struct Trip {
    NodeId fromNode;
    NodeId toNode;
    NodeId endMarker;  // always noNode: fromNode, toNode, endMarker form a stop list
    char fromText[60];
    char toText[60];
    int16_t routeShown;
    int16_t descriptionMode;
    int16_t rowCount;
    int16_t firstVisibleRow;
    int16_t endVisibleRow;
};
extern Trip trip;

// The divisor of argv[1] (see plannerDivisorOfArgument); none or an unusable one -> 1.0.
double parseDistanceDivisor(int argc, char** argv);

[[noreturn]] void mainLoop(int argc, char** argv);
int16_t enterTrip(int16_t mode);
// What a new departure does to a route shown: description, totals and route
// gone, the empty map drawn again. Nothing when no route is shown.
void discardShownRoute();
// What Enter on the destination does once the field has taken it: the route
// searched, described, stored and drawn with the border, the status line back.
void showTrip(int16_t mode);
// Builds the description of the trip and sets the rows shown; two different
// places that no route joins get noRouteText on the description's first line.
void recomputeDescription(NodeId from, NodeId to, int16_t mode);
constexpr char noRouteText[] = "Geen route: niet met de auto bereikbaar";
int16_t printerReady();
// printerReady's test on a status byte: 0 ready, -1 not.
int16_t printerStatusReady(uint8_t status);

}  // namespace zwr
