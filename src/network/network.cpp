// The road network in memory, the loader of all data parts and the small
// accessors the description, the search and the map use.
#include "network/network.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "format/byteorder.h"
#include "format/dataformat.h"
#include "names/nameindex.h"
#include "names/namelist.h"
#include "names/settings.h"
#include "network/search.h"

// The link word of the file is read straight into LinkRecord: class in bits
// 0-3, distance in bits 4-13, forward in bit 14, backward in bit 15 of the
// little-endian word after the far node. The compiler allocates the bit
// fields from the lowest bit, as these checks confirm where it can evaluate
// them at compile time.
#if defined(__GNUC__) && !defined(__clang__)
static_assert(std::bit_cast<LinkRecord>(uint32_t{0x00031234u}).farNode == 0x1234);
static_assert(std::bit_cast<LinkRecord>(uint32_t{0x000F0000u}).roadClass == 15);
static_assert(std::bit_cast<LinkRecord>(uint32_t{0x3FF00000u}).distance == 1023);
static_assert(std::bit_cast<LinkRecord>(uint32_t{0x40000000u}).forwardOpen == 1);
static_assert(std::bit_cast<LinkRecord>(uint32_t{0x80000000u}).backwardOpen == 1);
#endif

RoadNetwork network = {0, 0, nullptr, nullptr, nullptr, nullptr, {0, 0, 0, 0}, 0, 0};

namespace {

constexpr const char* networkFileName = dataformat::networkFile;
constexpr const char* scaleFileName = dataformat::scaleFile;
constexpr const char* extentFileName = dataformat::extentFile;

// Links are read in chunks of at most this many records.
constexpr uint32_t linkChunk = 65535;

// Size of an open file in bytes, or -1. The read position is put back.
long fileSize(std::FILE* stream) {
    long here = std::ftell(stream);
    if (here < 0 || std::fseek(stream, 0, SEEK_END) != 0) {
        return -1;
    }
    long size = std::ftell(stream);
    if (std::fseek(stream, here, SEEK_SET) != 0) {
        return -1;
    }
    return size;
}

// Bytes "zevdata.ra" must at least hold for N nodes and L link records.
uint64_t networkFileBytes(uint16_t nodeCount, uint32_t linkCount) {
    using namespace dataformat;
    uint64_t n = nodeCount;
    return networkHeaderBytes + nodePositionBytes * n + linkRecordBytes * static_cast<uint64_t>(linkCount) +
           2 * n + 4 * ((n >> firstLinkBaseShift) + 1);
}

// Opens "zevdata.ra" and reads its size and its two counts; the stream then
// stands right after the counts. None when the file cannot be opened or read.
std::FILE* openNetworkFile(uint16_t* nodeCount, uint32_t* linkCount, long* size) {
    std::FILE* stream = openDataFile(networkFileName, "rb");
    if (!stream) {
        return nullptr;
    }
    *size = fileSize(stream);
    if (*size < 0 || !byteorder::readU16(stream, nodeCount) || !byteorder::readU32(stream, linkCount)) {
        std::fclose(stream);
        return nullptr;
    }
    return stream;
}

void freeLinkArrays() {
    std::free(network.firstLinkBase);
    network.firstLinkBase = nullptr;
    std::free(network.firstLinkLow);
    network.firstLinkLow = nullptr;
    std::free(network.links);
    network.links = nullptr;
}

// Checks that the first-link index and the link records stay inside the
// arrays: every range lies within 0..L, ranges never go backwards, the last
// one ends at L, and every far node is a node of the network.
int checkLinkIndex() {
    uint32_t n = network.nodeCount;
    uint32_t l = network.linkCount;
    uint64_t previous = 0;
    for (uint32_t i = 0; i <= n; ++i) {
        uint64_t first = static_cast<uint64_t>(network.firstLinkBase[i >> 12]) + network.firstLinkLow[i];
        if (first > l || (i > 0 && first < previous)) {
            return -1;
        }
        previous = first;
    }
    if (previous != l) {
        return -1;
    }
    for (uint32_t k = 0; k < l; ++k) {
        if (network.links[k].farNode >= n) {
            return -1;
        }
    }
    return 0;
}

}  // namespace

int readLinkRecords(std::FILE* stream) {
    uint32_t total = network.linkCount;
    for (uint32_t done = 0; done < total;) {
        uint32_t chunk = total - done < linkChunk ? total - done : linkChunk;
        if (std::fread(network.links + done, sizeof(LinkRecord), chunk, stream) != chunk) {
            return -1;
        }
        done += chunk;
    }
    network.linksSymmetric = -1;
    for (uint32_t k = 0; k < total; ++k) {
        if (network.links[k].forwardOpen != network.links[k].backwardOpen) {
            network.linksSymmetric = 0;
            break;
        }
    }
    return 0;
}

int loadLinks() {
    if (network.loadedParts & dataLinks) {
        return 0;
    }
    uint16_t nodeCount = 0;
    uint32_t linkCount = 0;
    long size = 0;
    std::FILE* stream = openNetworkFile(&nodeCount, &linkCount, &size);
    if (!stream) {
        return -1;
    }
    // Counts that the file cannot hold are refused before anything is allocated.
    bool ok = networkFileBytes(nodeCount, linkCount) <= static_cast<uint64_t>(size);
    if (ok) {
        network.nodeCount = nodeCount;
        network.linkCount = linkCount;
        ok = std::fseek(stream, 4L * nodeCount, SEEK_CUR) == 0;
    }
    if (ok) {
        network.links =
            static_cast<LinkRecord*>(std::malloc(sizeof(LinkRecord) * (linkCount ? linkCount : 1)));
        ok = network.links != nullptr && readLinkRecords(stream) == 0;
    }
    if (ok) {
        network.firstLinkLow = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * (nodeCount + 1u)));
        ok = network.firstLinkLow != nullptr &&
             std::fread(network.firstLinkLow, sizeof(uint16_t), nodeCount, stream) == nodeCount;
    }
    uint32_t baseCount = (nodeCount >> 12) + 1u;
    if (ok) {
        network.firstLinkBase = static_cast<uint32_t*>(std::calloc(baseCount, sizeof(uint32_t)));
        ok = network.firstLinkBase != nullptr &&
             std::fread(network.firstLinkBase, sizeof(uint32_t), baseCount, stream) == baseCount;
    }
    std::fclose(stream);
    if (ok) {
        network.firstLinkLow[nodeCount] =
            static_cast<uint16_t>(linkCount - network.firstLinkBase[nodeCount >> 12]);
        ok = checkLinkIndex() == 0;
    }
    uint16_t scale = 0;
    if (ok) {
        stream = openDataFile(scaleFileName, "rb");
        ok = stream != nullptr;
        if (ok) {
            ok = byteorder::readU16(stream, &scale);
            std::fclose(stream);
        }
        // A scale outside 1..100 gives no divisor: the network is refused.
        ok = ok && scale >= 1 && scale <= 100;
    }
    if (!ok) {
        freeLinkArrays();
        return -1;
    }
    uint16_t divisor = static_cast<uint16_t>(100 / scale);
    for (uint32_t k = 0; k < linkCount; ++k) {
        uint16_t d = static_cast<uint16_t>(network.links[k].distance / divisor);
        network.links[k].distance = d ? d : 1;
    }
    network.loadedParts |= dataLinks;
    return 0;
}

void unloadLinks() {
    if (!(network.loadedParts & dataLinks)) {
        return;
    }
    freeLinkArrays();
    network.loadedParts &= ~dataLinks;
}

int loadSearchState() {
    if (network.loadedParts & dataSearch) {
        return 0;
    }
    bool ok = queueCreate() == 0;
    if (ok) {
        ok = allocateLabels(network.nodeCount) == 0;
    }
    if (ok) {
        roadClassTable =
            static_cast<RoadClassSettings*>(std::calloc(roadClassCount, sizeof(RoadClassSettings)));
        ok = roadClassTable != nullptr && readSettings() == 0;
    }
    if (!ok) {
        std::free(roadClassTable);
        roadClassTable = nullptr;
        freeLabels();
        queueDestroy();
        return -1;
    }
    searchRoot = noNode;
    searchCurrent = noNode;
    costFactorsStale = true;
    network.loadedParts |= dataSearch;
    return 0;
}

void unloadSearchState() {
    if (!(network.loadedParts & dataSearch)) {
        return;
    }
    writeSettings();
    std::free(roadClassTable);
    roadClassTable = nullptr;
    freeLabels();
    queueDestroy();
    searchRoot = noNode;
    searchCurrent = noNode;
    network.loadedParts &= ~dataSearch;
}

int loadNodes() {
    if (network.loadedParts & dataNodes) {
        return 0;
    }
    uint16_t nodeCount = 0;
    uint32_t linkCount = 0;
    long size = 0;
    std::FILE* stream = openNetworkFile(&nodeCount, &linkCount, &size);
    if (!stream) {
        return -1;
    }
    bool ok = 6 + 4 * static_cast<uint64_t>(nodeCount) <= static_cast<uint64_t>(size);
    if (ok) {
        network.nodeCount = nodeCount;
        network.nodes =
            static_cast<NodePosition*>(std::malloc(sizeof(NodePosition) * (nodeCount ? nodeCount : 1u)));
        ok = network.nodes != nullptr &&
             std::fread(network.nodes, sizeof(NodePosition), nodeCount, stream) == nodeCount;
    }
    std::fclose(stream);
    // The map finds the nodes of a band by a binary search over y.
    for (uint32_t i = 1; ok && i < nodeCount; ++i) {
        ok = network.nodes[i - 1].y <= network.nodes[i].y;
    }
    if (ok) {
        stream = openDataFile(extentFileName, "rb");
        ok = stream != nullptr;
        if (ok) {
            uint16_t words[4];
            ok = byteorder::readU16(stream, &words[0]) && byteorder::readU16(stream, &words[1]) &&
                 byteorder::readU16(stream, &words[2]) && byteorder::readU16(stream, &words[3]);
            std::fclose(stream);
            if (ok) {
                network.extent = {words[0], words[1], words[2], words[3]};
            }
        }
    }
    if (!ok) {
        std::free(network.nodes);
        network.nodes = nullptr;
        return -1;
    }
    network.loadedParts |= dataNodes;
    return 0;
}

void unloadNodes() {
    if (!(network.loadedParts & dataNodes)) {
        return;
    }
    std::free(network.nodes);
    network.nodes = nullptr;
    network.loadedParts &= ~dataNodes;
}

int16_t loadNetworkData(int16_t mask) {
    int16_t before = network.loadedParts;
    // The name loaders keep their own bits of loadedParts.
    if (!(mask & dataRoadNames)) {
        unloadRoadNames();
    }
    if (!(mask & dataPlaceNames)) {
        unloadPlaceNames();
    }
    if (!(mask & dataNodes)) {
        unloadNodes();
    }
    if (!(mask & dataSearch)) {
        unloadSearchState();
    }
    if (!(mask & dataLinks)) {
        unloadLinks();
    }
    if ((mask & dataLinks) && loadLinks() != 0) {
        return -1;
    }
    if ((mask & dataSearch) && loadSearchState() != 0) {
        return -1;
    }
    if ((mask & dataNodes) && loadNodes() != 0) {
        return -1;
    }
    if ((mask & dataPlaceNames) && loadPlaceNames() != 0) {
        return -1;
    }
    if ((mask & dataRoadNames) && loadRoadNames() != 0) {
        return -1;
    }
    return before;
}

int16_t checkLoaded(int16_t mask) {
    return (mask & ~network.loadedParts) == 0 ? 0 : -1;
}

int16_t linksSymmetric() {
    return network.linksSymmetric;
}

int16_t classSpeed(int16_t roadClass) {
    if (static_cast<uint16_t>(roadClass) >= roadClassCount || !roadClassTable) {
        return -1;
    }
    return roadClassTable[roadClass].speed;
}

const char* roadNameOfLink(LinkId link) {
    if (link == noLink || !roadNames) {
        return nullptr;
    }
    Ordinal ordinal = roadOrdinalOfLink(link);
    if (ordinal == noOrdinal) {
        return nullptr;
    }
    return nameListByOrdinal(roadNames, ordinal);
}

uint16_t readNodeCount() {
    uint16_t count = 0xFFFF;
    std::FILE* stream = openDataFile(networkFileName, "rb");
    if (!stream) {
        return 0xFFFF;
    }
    if (!byteorder::readU16(stream, &count)) {
        count = 0xFFFF;
    }
    std::fclose(stream);
    return count;
}

uint32_t readLinkCount() {
    uint32_t count = 0xFFFFFFFFu;
    std::FILE* stream = openDataFile(networkFileName, "rb");
    if (!stream) {
        return count;
    }
    if (std::fseek(stream, 2, SEEK_SET) != 0 || !byteorder::readU32(stream, &count)) {
        count = 0xFFFFFFFFu;
    }
    std::fclose(stream);
    return count;
}

const char* getDataDirectory() {
    return dataDirectory;
}
