// Stored routes: up to four slots, each with its stop list, and one leg file
// per leg holding the path of that leg as 16-bit node numbers.
#include "map/routes.h"

#include <cstdlib>

#include "network/network.h"
#include "network/search.h"

RouteSlot routeSlots[routeSlotCount] = {
    {nullptr, 0, 0}, {nullptr, 0, 0}, {nullptr, 0, 0}, {nullptr, 0, 0}};
char routeDirectory[mapPathSize] = ".";

void legFileName(int16_t slot, int16_t leg, char* out, int outSize) {
    if (out == nullptr || outSize <= 0) return;
    std::snprintf(out, static_cast<size_t>(outSize), "maprte%02d.%02d", slot, leg);
}

std::FILE* openMapFile(const char* directory, const char* name, const char* mode) {
    if (directory == nullptr || name == nullptr || mode == nullptr) return nullptr;
    char path[mapPathSize];
    int length = std::snprintf(path, sizeof path, "%s/%s", directory, name);
    // A path that does not fit is not opened: a cut path could name another file.
    if (length < 0 || length >= static_cast<int>(sizeof path)) return nullptr;
    return std::fopen(path, mode);
}

std::FILE* openLegFile(int16_t slot, int16_t leg) {
    char name[32];
    legFileName(slot, leg, name, sizeof name);
    return openMapFile(routeDirectory, name, "rb");
}

int readLegNode(std::FILE* stream, NodeId* node) {
    unsigned char bytes[2];
    for (;;) {
        if (std::fread(bytes, 1, 2, stream) != 2) return -1;
        NodeId n = static_cast<NodeId>(bytes[0] | (bytes[1] << 8));
        if (n < network.nodeCount) {
            *node = n;
            return 0;
        }
    }
}

static int writeNode(std::FILE* stream, NodeId n) {
    unsigned char bytes[2] = {static_cast<unsigned char>(n & 0xFF), static_cast<unsigned char>(n >> 8)};
    return std::fwrite(bytes, 1, 2, stream) == 2 ? 0 : -1;
}

NodeId nextRouteNode(NodeId n) {
    if (labels == nullptr || network.links == nullptr || n >= network.nodeCount) return noNode;
    uint16_t costN = labelCost(labels[n]);
    uint32_t end = firstLink(static_cast<uint32_t>(n) + 1);
    for (uint32_t i = firstLink(n); i < end; ++i) {
        const LinkRecord& link = network.links[i];
        if (!link.forwardOpen) continue;
        NodeId t = link.farNode;
        if (t >= network.nodeCount) continue;
        if (labelState(labels[t]) != labelSettled) continue;
        uint32_t expected = (labelCost(labels[t]) + linkCost(static_cast<LinkId>(i)) + 1u) % 16384u;
        if (costN == expected) return t;
    }
    return noNode;
}

void writeLegFile(NodeId start, NodeId end, std::FILE* stream) {
    if (stream == nullptr) return;
    if (writeNode(stream, start) != 0) return;
    // The walk ends at `end` after a successful search. It stops early when no
    // next node fits the labels, and after nodeCount steps at most, so labels
    // that do not form a tree can never make it run forever.
    NodeId last = start;
    uint32_t steps = 0;
    while (last != end && steps < network.nodeCount) {
        NodeId n = nextRouteNode(last);
        if (n == noNode) return;
        if (writeNode(stream, n) != 0) return;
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
    const int length = std::snprintf(path, sizeof path, "%s/%s", routeDirectory, name);
    if (length < 0 || length >= static_cast<int>(sizeof path)) return;
    std::remove(path);
}

}  // namespace

int storeRoute(int16_t slot, const NodeId* stops, int16_t routeColor, int16_t labelColor) {
    if (checkLoaded(dataLinks | dataSearch) != 0) return -1;
    if (slot < 0 || slot >= routeSlotCount || stops == nullptr) return -1;
    int m = 1;
    while (stops[m - 1] != noNode) ++m;
    if (m < 2) return -1;
    RouteSlot& target = routeSlots[slot];
    if (target.stops != nullptr) return -1;
    NodeId* copy = static_cast<NodeId*>(std::malloc(sizeof(NodeId) * static_cast<size_t>(m)));
    if (copy == nullptr) return -1;
    for (int i = 0; i < m; ++i) copy[i] = stops[i];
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
        if (stream == nullptr) continue;  // readers take a missing file as a leg without a line
        writeLegFile(start, end, stream);
        std::fclose(stream);
    }
    target.routeColor = routeColor;
    target.labelColor = labelColor;
    return 0;
}

int releaseRoute(int16_t slot) {
    if (slot < 0 || slot >= routeSlotCount) return -1;
    RouteSlot& target = routeSlots[slot];
    if (target.stops == nullptr) return 0;
    NodeId* stops = target.stops;
    target.stops = nullptr;
    int count = 0;
    while (stops[count] != noNode) ++count;
    std::free(stops);
    for (int k = 0; k + 1 < count; ++k) removeLegFile(slot, static_cast<int16_t>(k));
    return 0;
}
