// The road network model, its data files and the loader of all data.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "format/dataformat.h"
#include "types.h"

namespace zwr {

struct NodePosition {
    uint16_t y;
    uint16_t x;
};
static_assert(sizeof(NodePosition) == dataformat::nodePositionBytes);

struct LinkRecord {
    uint16_t farNode;
    uint16_t roadClass : 4;
    uint16_t distance : 10;
    uint16_t forwardOpen : 1;
    uint16_t backwardOpen : 1;
};
static_assert(sizeof(LinkRecord) == dataformat::linkRecordBytes);

struct NetworkExtent {
    uint16_t xMin, yMin, xMax, yMax;
};

enum DataPart : int16_t {
    dataLinks = 1,
    dataSearch = 2,
    dataNodes = 4,
    dataPlaceNames = 8,
    dataRoadNames = 16,
};

struct RoadNetwork {
    uint16_t nodeCount;
    uint32_t linkCount;
    NodePosition* nodes;
    LinkRecord* links;
    uint16_t* firstLinkLow;
    uint32_t* firstLinkBase;
    NetworkExtent extent;
    int16_t linksSymmetric;
    int16_t loadedParts;
};
extern RoadNetwork network;

// First link of node n (n may be nodeCount, giving linkCount).
inline uint32_t firstLink(uint32_t n) {
    return network.firstLinkBase[n >> 12] + network.firstLinkLow[n];
}

// Unloads the parts not in mask (16, 8, 4, 2, 1), then loads those in it
// (1, 2, 4, 8, 16); the loaded set from before the call, or -1 at the first
// part that fails to load. A network file whose counts, first-link index, far
// nodes or node order do not fit together, or a distance scale outside 1 to
// 100, does not load.
int16_t loadNetworkData(int16_t mask);
int loadLinks();
void unloadLinks();
int loadSearchState();
void unloadSearchState();
int loadNodes();
void unloadNodes();
// The name parts: the names' lists and indexes opened for the network's node
// and link counts (read again from the network file, or those loaded when it
// cannot be read), which they then keep; their bits of loadedParts.
int loadPlaceNames();
void unloadPlaceNames();
int loadRoadNames();
void unloadRoadNames();

// Each part of the network is loaded in two steps: its files' bytes are
// parsed into an owned value (nothing program-wide is touched, and whatever
// was allocated is freed with the value), then a value that parsed whole is
// installed into `network`. Tests and fuzzers parse bytes in memory.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using OwnedArray = std::unique_ptr<T[], FreeDeleter>;

// The links of "zevdata.ra" with the distance scale of "unicorn.ra" applied.
struct ParsedLinks {
    // Set once the file's counts fit its size (the loader keeps them in
    // `network` even when a later check refuses the file).
    bool countsFit = false;
    uint16_t nodeCount = 0;
    uint32_t linkCount = 0;
    OwnedArray<LinkRecord> links;
    OwnedArray<uint16_t> firstLinkLow;  // nodeCount + 1 entries
    OwnedArray<uint32_t> firstLinkBase;
    int16_t linksSymmetric = -1;
};
// 0, or -1 when the bytes are no network (see loadNetworkData).
int parseLinks(const uint8_t* network, size_t networkSize, const uint8_t* scale, size_t scaleSize,
               ParsedLinks* out);

// The node positions of "zevdata.ra" and the extent of "minmax.ra".
struct ParsedNodes {
    bool countFits = false;  // as countsFit above, for the node count
    uint16_t nodeCount = 0;
    OwnedArray<NodePosition> nodes;
    NetworkExtent extent = {0, 0, 0, 0};
};
int parseNodes(const uint8_t* network, size_t networkSize, const uint8_t* extent, size_t extentSize,
               ParsedNodes* out);
int16_t checkLoaded(int16_t mask);
int16_t linksSymmetric();
int16_t classSpeed(int16_t roadClass);
const char* roadNameOfLink(LinkId link);
uint16_t readNodeCount();
uint32_t readLinkCount();
const char* getDataDirectory();

}  // namespace zwr
