// The road network in memory, the loader of all data parts and the small
// accessors the description, the search and the map use.
#include "network/network.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "format/byteorder.h"
#include "format/dataformat.h"
#include "names/nameindex.h"
#include "names/namelist.h"
#include "names/settings.h"
#include "network/search.h"

namespace zwr {

// The link word of the file is read straight into LinkRecord: class in bits
// 0-3, distance in bits 4-13, forward in bit 14, backward in bit 15 of the
// little-endian word after the far node. The compiler allocates the bit
// fields from the lowest bit, as these checks confirm where it can evaluate
// them at compile time.
#if defined(__GNUC__) && !defined(__clang__)
static_assert(std::bit_cast<LinkRecord>(uint32_t{0x00031234u}).farNode == 0x1234);
// The value is read as the link word shifted above the 16-bit far node, so bits 16 to 19 here are
// bits 0 to 3 of the word: the class takes four bits, 0 to 15.
static_assert(std::bit_cast<LinkRecord>(uint32_t{0x000F0000u}).roadClass == 15);
// Bits 20 to 29 are ten bits, so a stored distance ranges over 0 to 1023 before scaling.
static_assert(std::bit_cast<LinkRecord>(uint32_t{0x3FF00000u}).distance == 1023);
static_assert(std::bit_cast<LinkRecord>(uint32_t{0x40000000u}).forwardOpen == 1);
static_assert(std::bit_cast<LinkRecord>(uint32_t{0x80000000u}).backwardOpen == 1);
#endif

// Every count, pointer and extent value starts at zero or null, so no part counts as loaded and
// each unload before a load finds nothing to free.
RoadNetwork network = {0, 0, nullptr, nullptr, nullptr, nullptr, {0, 0, 0, 0}, 0, 0};

namespace {

constexpr const char* networkFileName = dataformat::networkFile;
constexpr const char* scaleFileName = dataformat::scaleFile;
constexpr const char* extentFileName = dataformat::extentFile;

// Bytes "zevdata.ra" must at least hold for N nodes and L link records.
uint64_t networkFileBytes(uint16_t nodeCount, uint32_t linkCount) {
    using namespace dataformat;
    // Counted in 64 bits, so even 65535 nodes and 2^32-1 links give an exact size that is compared
    // against the file. Without that, the sum could wrap and let a huge count pass.
    uint64_t n = nodeCount;
    return networkHeaderBytes + nodePositionBytes * n + linkRecordBytes * static_cast<uint64_t>(linkCount) +
           2 * n + 4 * ((n >> firstLinkBaseShift) + 1);
}

template <typename T>
OwnedArray<T> allocateArray(size_t count, bool zeroed) {
    // A count of 0 asks for one element, so a null result always means memory ran out and never an
    // empty request. Only the zeroed variant clears the memory.
    void* p =
        zeroed ? std::calloc(count ? count : 1, sizeof(T)) : std::malloc(sizeof(T) * (count ? count : 1));
    return OwnedArray<T>(static_cast<T*>(p));
}

// Each pointer is reset to null after its free, so a second call or a later load frees nothing
// twice.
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
int checkLinkIndex(const ParsedLinks& p) {
    // Node i's links run from base[i >> shift] + low[i] up to the first link of node i+1. The loop
    // therefore goes up to i == n, using the end entry that parseLinks puts in low[n].
    uint32_t n = p.nodeCount;
    uint32_t l = p.linkCount;
    uint64_t previous = 0;
    for (uint32_t i = 0; i <= n; ++i) {
        uint64_t first =
            static_cast<uint64_t>(p.firstLinkBase[i >> dataformat::firstLinkBaseShift]) + p.firstLinkLow[i];
        if (first > l || (i > 0 && first < previous)) {
            return -1;
        }
        previous = first;
    }
    // With L = 5, the last range must end at exactly 5: an index that ends at 4 would leave a
    // record no node reaches.
    if (previous != l) {
        return -1;
    }
    for (uint32_t k = 0; k < l; ++k) {
        if (p.links[k].farNode >= n) {
            return -1;
        }
    }
    return 0;
}

}  // namespace

int parseLinks(const uint8_t* file, size_t size, const uint8_t* scaleBytes, size_t scaleSize,
               ParsedLinks* out) {
    if (size < static_cast<size_t>(dataformat::networkHeaderBytes)) {
        return -1;
    }
    const uint16_t nodeCount = byteorder::getU16(file);
    const uint32_t linkCount = byteorder::getU32(file + 2);
    // Counts that the file cannot hold are refused before anything is allocated.
    if (networkFileBytes(nodeCount, linkCount) > size) {
        return -1;
    }
    // Set before anything else can fail, so loadLinks can adopt the counts even from a file it
    // refuses.
    out->countsFit = true;
    out->nodeCount = nodeCount;
    out->linkCount = linkCount;
    const uint8_t* at =
        file + dataformat::networkHeaderBytes + size_t{dataformat::nodePositionBytes} * nodeCount;

    OwnedArray<LinkRecord> links = allocateArray<LinkRecord>(linkCount, false);
    if (!links) {
        return -1;
    }
    // The records are copied as they lie in the file. Reading their fields depends on the
    // bit-field layout that the checks above assert.
    std::memcpy(links.get(), at, sizeof(LinkRecord) * linkCount);
    at += sizeof(LinkRecord) * linkCount;
    // -1 means every link is open both ways alike or both ways shut. A single link whose
    // directions differ gives 0.
    out->linksSymmetric = -1;
    for (uint32_t k = 0; k < linkCount; ++k) {
        if (links[k].forwardOpen != links[k].backwardOpen) {
            out->linksSymmetric = 0;
            break;
        }
    }
    out->links = std::move(links);

    // One entry more than there are nodes: the last one is the end entry filled in below.
    OwnedArray<uint16_t> low = allocateArray<uint16_t>(nodeCount + 1u, false);
    if (!low) {
        return -1;
    }
    for (uint32_t i = 0; i < nodeCount; ++i, at += 2) {
        low[i] = byteorder::getU16(at);
    }
    const uint32_t baseCount = (nodeCount >> dataformat::firstLinkBaseShift) + 1u;
    OwnedArray<uint32_t> base = allocateArray<uint32_t>(baseCount, true);
    if (!base) {
        return -1;
    }
    for (uint32_t i = 0; i < baseCount; ++i, at += 4) {
        base[i] = byteorder::getU32(at);
    }
    // The end entry is chosen so that base + low for i == n gives L. For example, L = 70000 with
    // base 65536 gives 4464. If the difference does not fit in 16 bits, it wraps, the sum no
    // longer equals L, and checkLinkIndex refuses the file.
    low[nodeCount] = static_cast<uint16_t>(linkCount - base[nodeCount >> dataformat::firstLinkBaseShift]);
    out->firstLinkLow = std::move(low);
    out->firstLinkBase = std::move(base);
    if (checkLinkIndex(*out) != 0) {
        return -1;
    }

    // A scale outside 1..100 gives no divisor: the network is refused.
    if (scaleBytes == nullptr || scaleSize < 2) {
        return -1;
    }
    const uint16_t scale = byteorder::getU16(scaleBytes);
    if (scale < 1 || scale > 100) {
        return -1;
    }
    // Integer division: scale 30 gives divisor 3, turning distance 1000 into 333. Scale 100 leaves
    // distances unchanged, and any scale above 50 also gives divisor 1.
    const uint16_t divisor = static_cast<uint16_t>(100 / scale);
    for (uint32_t k = 0; k < linkCount; ++k) {
        uint16_t d = static_cast<uint16_t>(out->links[k].distance / divisor);
        // A distance that divides down to 0 (2 with divisor 3) is stored as 1, so no link ends
        // with distance 0.
        out->links[k].distance = d ? d : 1;
    }
    return 0;
}

int loadLinks() {
    // Loading is idempotent: a part already loaded is neither read again nor replaced.
    if (network.loadedParts & dataLinks) {
        return 0;
    }
    std::vector<uint8_t> file;
    if (!readDataFile(networkFileName, &file)) {
        return -1;
    }
    std::vector<uint8_t> scale;
    const bool haveScale = readDataFile(scaleFileName, &scale);
    ParsedLinks parsed;
    const int result =
        parseLinks(file.data(), file.size(), haveScale ? scale.data() : nullptr, scale.size(), &parsed);
    // A refused file whose counts fitted leaves its counts (and, once its links
    // were read, whether they are symmetric) as the network's.
    if (parsed.countsFit) {
        network.nodeCount = parsed.nodeCount;
        network.linkCount = parsed.linkCount;
    }
    if (parsed.links) {
        network.linksSymmetric = parsed.linksSymmetric;
    }
    if (result != 0) {
        return -1;
    }
    // The old arrays are freed only once the new ones are parsed whole. A failed load therefore
    // leaves the earlier arrays and loaded bit as they were.
    freeLinkArrays();
    network.links = parsed.links.release();
    network.firstLinkLow = parsed.firstLinkLow.release();
    network.firstLinkBase = parsed.firstLinkBase.release();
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
        // Labels are sized by the node count as it stands now, which is why loadNetworkData loads
        // the links first.
        ok = allocateLabels(network.nodeCount) == 0;
    }
    if (ok) {
        // The table is allocated zero-filled before readSettings, which refuses to run on a null
        // table. Entries that a short file lacks stay zero.
        roadClassTable =
            static_cast<RoadClassSettings*>(std::calloc(roadClassCount, sizeof(RoadClassSettings)));
        ok = roadClassTable != nullptr && readSettings() == 0;
    }
    if (!ok) {
        // Partial setup is undone in reverse order; free on a null table does nothing.
        std::free(roadClassTable);
        roadClassTable = nullptr;
        freeLabels();
        queueDestroy();
        return -1;
    }
    searchRoot = noNode;
    searchCurrent = noNode;
    // Marks the cost factors to be computed again, since the table was just read from the file.
    costFactorsStale = true;
    network.loadedParts |= dataSearch;
    return 0;
}

void unloadSearchState() {
    if (!(network.loadedParts & dataSearch)) {
        return;
    }
    // Only the factors computed here are written, onto the file as it is now.
    saveCostFactors();
    std::free(roadClassTable);
    roadClassTable = nullptr;
    freeLabels();
    queueDestroy();
    searchRoot = noNode;
    searchCurrent = noNode;
    network.loadedParts &= ~dataSearch;
}

int parseNodes(const uint8_t* file, size_t size, const uint8_t* extentBytes, size_t extentSize,
               ParsedNodes* out) {
    if (size < static_cast<size_t>(dataformat::networkHeaderBytes)) {
        return -1;
    }
    const uint16_t nodeCount = byteorder::getU16(file);
    // Only the node count is needed here, so a file whose link part is short still yields its
    // nodes.
    if (dataformat::networkHeaderBytes + uint64_t{dataformat::nodePositionBytes} * nodeCount > size) {
        return -1;
    }
    out->countFits = true;
    out->nodeCount = nodeCount;
    OwnedArray<NodePosition> nodes = allocateArray<NodePosition>(nodeCount, false);
    if (!nodes) {
        return -1;
    }
    std::memcpy(nodes.get(), file + dataformat::networkHeaderBytes, sizeof(NodePosition) * nodeCount);
    // The map finds the nodes of a band by a binary search over y.
    for (uint32_t i = 1; i < nodeCount; ++i) {
        if (nodes[i - 1].y > nodes[i].y) {
            return -1;
        }
    }
    if (extentBytes == nullptr || extentSize < 8) {
        return -1;
    }
    // The four extent words are kept in file order, two bytes each, from the first eight bytes.
    out->extent = {byteorder::getU16(extentBytes), byteorder::getU16(extentBytes + 2),
                   byteorder::getU16(extentBytes + 4), byteorder::getU16(extentBytes + 6)};
    out->nodes = std::move(nodes);
    return 0;
}

int loadNodes() {
    if (network.loadedParts & dataNodes) {
        return 0;
    }
    std::vector<uint8_t> file;
    if (!readDataFile(networkFileName, &file)) {
        return -1;
    }
    std::vector<uint8_t> extent;
    const bool haveExtent = readDataFile(extentFileName, &extent);
    ParsedNodes parsed;
    const int result =
        parseNodes(file.data(), file.size(), haveExtent ? extent.data() : nullptr, extent.size(), &parsed);
    // A refused file whose node count fitted leaves its count as the network's.
    if (parsed.countFits) {
        network.nodeCount = parsed.nodeCount;
    }
    if (result != 0) {
        return -1;
    }
    // The old node array is freed only after a successful parse, so a failed reload keeps the
    // previous positions.
    std::free(network.nodes);
    network.nodes = parsed.nodes.release();
    network.extent = parsed.extent;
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

int loadPlaceNames() {
    if (network.loadedParts & dataPlaceNames) {
        return 0;
    }
    // The links loader has read the same count already; keep its value
    // when the file cannot be read again.
    uint16_t nodeCount = readNodeCount();
    // 0xFFFF stands for an unreadable count. A file that really holds 65535 nodes is therefore
    // treated the same way and keeps the earlier count.
    if (nodeCount == 0xFFFF) {
        nodeCount = network.nodeCount;
    }
    if (openPlaceNames(nodeCount) != 0) {
        return -1;
    }
    // The count is adopted only once the place names opened with it, so a failure leaves
    // network.nodeCount unchanged.
    network.nodeCount = nodeCount;
    network.loadedParts |= dataPlaceNames;
    return 0;
}

void unloadPlaceNames() {
    if (!(network.loadedParts & dataPlaceNames)) {
        return;
    }
    closePlaceNames();
    network.loadedParts &= ~dataPlaceNames;
}

int loadRoadNames() {
    if (network.loadedParts & dataRoadNames) {
        return 0;
    }
    uint32_t linkCount = readLinkCount();
    // As with the node count, an unreadable link count falls back to the one the links loader
    // recorded.
    if (linkCount == 0xFFFFFFFFu) {
        linkCount = network.linkCount;
    }
    if (openRoadNames(linkCount) != 0) {
        return -1;
    }
    network.linkCount = linkCount;
    network.loadedParts |= dataRoadNames;
    return 0;
}

void unloadRoadNames() {
    if (!(network.loadedParts & dataRoadNames)) {
        return;
    }
    closeRoadNames();
    network.loadedParts &= ~dataRoadNames;
}

int16_t loadNetworkData(int16_t mask) {
    // Returns the mask as it was before the call, so a caller can restore the earlier set with a
    // second call.
    int16_t before = network.loadedParts;
    // Parts are unloaded in reverse order of loading: the names and nodes go first, then search
    // state (which saves the cost factors), and the links go last.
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
    // Links load before search state, because its labels need the node count. A failure returns -1
    // at once and leaves the parts loaded so far in place.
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
    // Each requested bit must be loaded. For example, asking for links and nodes with only links
    // loaded gives -1, and a mask of 0 always gives 0.
    return (mask & ~network.loadedParts) == 0 ? 0 : -1;
}

int16_t linksSymmetric() {
    return network.linksSymmetric;
}

int16_t classSpeed(int16_t roadClass) {
    // The cast makes negative classes large, so -1 is refused with the others out of range. A
    // missing table also gives -1.
    if (static_cast<uint16_t>(roadClass) >= roadClassCount || !roadClassTable) {
        return -1;
    }
    return roadClassTable[roadClass].speed;
}

const char* roadNameOfLink(LinkId link) {
    // Without a link, or with no road-name list open, there is no name and the result is null.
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
    // A file too short for two bytes gives 0xFFFF, which the callers treat as unreadable.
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
    // The link count follows the two-byte node count, so it is read at byte 2. A failed seek or
    // read gives 0xFFFFFFFF.
    if (std::fseek(stream, 2, SEEK_SET) != 0 || !byteorder::readU32(stream, &count)) {
        count = 0xFFFFFFFFu;
    }
    std::fclose(stream);
    return count;
}

const char* getDataDirectory() {
    return dataDirectory;
}

}  // namespace zwr
