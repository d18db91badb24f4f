// Stored routes and their leg files.
#pragma once
#include <cstdint>
#include <cstdio>
#include "types.h"

struct RouteSlot {
    NodeId* stops;       // copy of the stop list with its end marker, or nullptr
    int16_t routeColor;
    int16_t labelColor;
};
constexpr int routeSlotCount = 4;
extern RouteSlot routeSlots[routeSlotCount];
extern char routeDirectory[260];

// "maprte%02d.%02d"
void legFileName(int16_t slot, int16_t leg, char* out, int outSize);
int storeRoute(int16_t slot, const NodeId* stops, int16_t routeColor, int16_t labelColor);
int releaseRoute(int16_t slot);
std::FILE* openMapFile(const char* directory, const char* name, const char* mode);
void writeLegFile(NodeId start, NodeId end, std::FILE* stream);
NodeId nextRouteNode(NodeId n);
