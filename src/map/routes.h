// Stored routes and their leg files.
#pragma once
#include <cstdint>
#include <cstdio>
#include "types.h"

namespace zwr {

struct RouteSlot {
    NodeId* stops;  // copy of the stop list with its end marker, or nullptr
    int16_t routeColor;
    int16_t labelColor;
};
constexpr int routeSlotCount = 4;
extern RouteSlot routeSlots[routeSlotCount];
constexpr int mapPathSize = 260;
extern char routeDirectory[mapPathSize];

// "maprte%02d.%02d"
void legFileName(int16_t slot, int16_t leg, char* out, int outSize);
int storeRoute(int16_t slot, const NodeId* stops, int16_t routeColor, int16_t labelColor);
int releaseRoute(int16_t slot);
std::FILE* openMapFile(const char* directory, const char* name, const char* mode);
void writeLegFile(NodeId start, NodeId end, std::FILE* stream);
NodeId nextRouteNode(NodeId n);

// Opens leg file `leg` of `slot` in routeDirectory for reading, or nullptr.
std::FILE* openLegFile(int16_t slot, int16_t leg);
// Reads the next node number of a leg file into *node: 0, or -1 at the end of
// the file (no whole node number left). Numbers that are not below nodeCount
// are passed over, so readers never index outside the node array.
int readLegNode(std::FILE* stream, NodeId* node);

}  // namespace zwr
