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
extern char routeDirectory[mapPathSize];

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
// Reads and parses leg file `leg` of `slot` in routeDirectory against the
// network's node count: false when the file cannot be opened (the leg then
// has no line). A read error ends the path where it happens.
bool readLegFile(int16_t slot, int16_t leg, std::vector<NodeId>* path);

}  // namespace zwr
