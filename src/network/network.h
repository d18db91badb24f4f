// The road network model, its data files and the loader of all data.
#pragma once
#include <cstdint>
#include <cstdio>

#include "format/dataformat.h"
#include "types.h"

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
int readLinkRecords(std::FILE* stream);
int16_t checkLoaded(int16_t mask);
int16_t linksSymmetric();
int16_t classSpeed(int16_t roadClass);
const char* roadNameOfLink(LinkId link);
uint16_t readNodeCount();
uint32_t readLinkCount();
const char* getDataDirectory();
