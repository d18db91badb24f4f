// Stored routes and their leg files.
#pragma once
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <vector>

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
// The directory of the leg files: "" until storeRoute first needs it, then a
// directory of this running program's own (osMakePrivateDirectory), so that
// two planners never read each other's legs. A caller may name one instead
// (the tests do); only a directory made here is removed again.
extern char routeDirectory[mapPathSize];
// Removes the leg files written and the directory made for them. Safe to
// call from a signal handler (it only unlinks and removes names kept ready),
// and at every way out; a directory named by a caller is left in place.
void removeRouteDirectory();
// True when a leg of the routes stored last could not be written or read
// back: the map then draws the path kept in memory, and the planner says so.
bool routeLegsFailed();

// "maprte%02d.%02d"
void legFileName(int16_t slot, int16_t leg, char* out, int outSize);
int storeRoute(int16_t slot, const NodeId* stops, int16_t routeColor, int16_t labelColor);
int releaseRoute(int16_t slot);
std::FILE* openMapFile(const char* directory, const char* name, const char* mode);
void writeLegFile(NodeId start, NodeId end, std::FILE* stream);
NodeId nextRouteNode(NodeId n);

// The path of a leg file's bytes: its node numbers in file order, a trailing
// odd byte ignored. Numbers that are not below nodeCount are passed over, so
// the readers never index outside the node array.
std::vector<NodeId> parseLegFile(const uint8_t* bytes, size_t size, uint32_t nodeCount);
// The path of a leg of `slot` for the map: the leg file as storeRoute wrote
// it; when that file cannot be read back whole, the path kept in memory (and
// routeLegsFailed() tells). False when the leg has no path (the leg then has
// no line). A slot not stored by storeRoute reads its file as it is.
bool readLegFile(int16_t slot, int16_t leg, std::vector<NodeId>* path);

}  // namespace zwr
