// Stored routes: up to four slots, each with its stop list, and one leg file
// per leg holding the path of that leg as 16-bit node numbers.
#include "map/routes.h"

#include <cstdlib>

#include "format/byteorder.h"
#include "format/dataformat.h"
#include "network/network.h"
#include "network/search.h"
#include "platform/filebytes.h"

namespace zwr {

RouteSlot routeSlots[routeSlotCount] = {{nullptr, 0, 0}, {nullptr, 0, 0}, {nullptr, 0, 0}, {nullptr, 0, 0}};
char routeDirectory[mapPathSize] = ".";

void legFileName(int16_t slot, int16_t leg, char* out, int outSize) {
    if (out == nullptr || outSize <= 0)
        return;
    std::snprintf(out, static_cast<size_t>(outSize), "maprte%02d.%02d", slot, leg);
}

// Forms directory, "/" and name in path (mapPathSize bytes). -1 when the path
// does not fit: a cut path could name another file.
static int mapFilePath(const char* directory, const char* name, char* path) {
    int length = std::snprintf(path, mapPathSize, "%s/%s", directory, name);
    return length < 0 || length >= mapPathSize ? -1 : 0;
}

std::FILE* openMapFile(const char* directory, const char* name, const char* mode) {
    if (directory == nullptr || name == nullptr || mode == nullptr)
        return nullptr;
    char path[mapPathSize];
    if (mapFilePath(directory, name, path) != 0)
        return nullptr;
    return std::fopen(path, mode);
}

std::vector<NodeId> parseLegFile(const uint8_t* bytes, size_t size, uint32_t nodeCount) {
    std::vector<NodeId> path;
    if (bytes == nullptr)
        return path;
    constexpr size_t nodeBytes = dataformat::legNodeBytes;
    path.reserve(size / nodeBytes);
    for (size_t at = 0; size - at >= nodeBytes; at += nodeBytes) {
        const NodeId n = byteorder::getU16(bytes + at);
        if (n < nodeCount)
            path.push_back(n);
    }
    return path;
}

bool readLegFile(int16_t slot, int16_t leg, std::vector<NodeId>* path) {
    char name[32];
    legFileName(slot, leg, name, sizeof name);
    OwnedStream stream(openMapFile(routeDirectory, name, "rb"));
    if (!stream)
        return false;
    std::vector<uint8_t> bytes;
    readStreamBytes(stream.get(), &bytes);
    *path = parseLegFile(bytes.data(), bytes.size(), network.nodeCount);
    return true;
}

static int writeNode(std::FILE* stream, NodeId n) {
    return byteorder::writeU16(stream, static_cast<uint16_t>(n)) ? 0 : -1;
}

// The walk step of the route search: the far node of the link by which the
// route leaves n toward the search root.
NodeId nextRouteNode(NodeId n) {
    const LinkId link = nextRouteLink(n);
    return link == noLink ? noNode : network.links[link].farNode;
}

void writeLegFile(NodeId start, NodeId end, std::FILE* stream) {
    if (stream == nullptr)
        return;
    if (writeNode(stream, start) != 0)
        return;
    // The walk ends at `end` after a successful search. It stops early when no
    // next node fits the labels, and after nodeCount steps at most, so labels
    // that do not form a tree can never make it run forever.
    NodeId last = start;
    uint32_t steps = 0;
    while (last != end && steps < network.nodeCount) {
        NodeId n = nextRouteNode(last);
        if (n == noNode)
            return;
        if (writeNode(stream, n) != 0)
            return;
        last = n;
        ++steps;
    }
}

namespace {

// Deletes the leg file of a slot's leg; a missing file is no error.
void removeLegFile(int16_t slot, int16_t leg) {
    char name[32];
    legFileName(slot, leg, name, sizeof name);
    char path[mapPathSize];
    if (mapFilePath(routeDirectory, name, path) == 0)
        std::remove(path);
}

}  // namespace

int storeRoute(int16_t slot, const NodeId* stops, int16_t routeColor, int16_t labelColor) {
    if (checkLoaded(dataLinks | dataSearch) != 0)
        return -1;
    if (slot < 0 || slot >= routeSlotCount || stops == nullptr)
        return -1;
    int m = 1;
    while (stops[m - 1] != noNode)
        ++m;
    if (m < 2)
        return -1;
    RouteSlot& target = routeSlots[slot];
    if (target.stops != nullptr)
        return -1;
    NodeId* copy = static_cast<NodeId*>(std::malloc(sizeof(NodeId) * static_cast<size_t>(m)));
    if (copy == nullptr)
        return -1;
    for (int i = 0; i < m; ++i)
        copy[i] = stops[i];
    target.stops = copy;

    for (int k = 0; copy[k + 1] != noNode; ++k) {
        NodeId a = copy[k];
        NodeId b = copy[k + 1];
        // A stop that is no node of the network has no path (the search would
        // index outside its labels).
        if (a >= network.nodeCount || b >= network.nodeCount) {
            removeLegFile(slot, static_cast<int16_t>(k));
            continue;
        }
        NodeId start, end;
        int found;
        if (linksSymmetric() == -1 && getSearchRoot() == a) {
            found = findRoute(b, a);  // the tree rooted at a is used again
            start = b;
            end = a;
        } else {
            found = findRoute(a, b);
            start = a;
            end = b;
        }
        if (found != 0) {
            // No path: no file for this leg. A file of the same name left by an
            // interrupted run would otherwise be drawn as this trip's route.
            removeLegFile(slot, static_cast<int16_t>(k));
            continue;
        }
        char name[32];
        legFileName(slot, static_cast<int16_t>(k), name, sizeof name);
        std::FILE* stream = openMapFile(routeDirectory, name, "wb");
        if (stream == nullptr)
            continue;  // readers take a missing file as a leg without a line
        writeLegFile(start, end, stream);
        std::fclose(stream);
    }
    target.routeColor = routeColor;
    target.labelColor = labelColor;
    return 0;
}

int releaseRoute(int16_t slot) {
    if (slot < 0 || slot >= routeSlotCount)
        return -1;
    RouteSlot& target = routeSlots[slot];
    if (target.stops == nullptr)
        return 0;
    NodeId* stops = target.stops;
    target.stops = nullptr;
    int count = 0;
    while (stops[count] != noNode)
        ++count;
    std::free(stops);
    for (int k = 0; k + 1 < count; ++k)
        removeLegFile(slot, static_cast<int16_t>(k));
    return 0;
}

}  // namespace zwr
