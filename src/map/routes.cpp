// Stored routes: up to four slots, each with its stop list, and one leg file
// per leg holding the path of that leg as 16-bit node numbers.
#include "map/routes.h"

#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "format/byteorder.h"
#include "format/dataformat.h"
#include "network/network.h"
#include "network/search.h"
#include "platform/filebytes.h"
#include "platform/osfile.h"

namespace zwr {

RouteSlot routeSlots[routeSlotCount] = {{nullptr, 0, 0}, {nullptr, 0, 0}, {nullptr, 0, 0}, {nullptr, 0, 0}};
char routeDirectory[mapPathSize] = "";

namespace {

// The directory made here, as removeRouteDirectory needs it (kept apart from
// routeDirectory so that a handler never reads a half-changed name).
char madeDirectory[mapPathSize] = "";
// Per slot: how many leg files may stand in the directory (the legs of the
// stored route), for the removal at the end.
volatile std::sig_atomic_t legFilesOfSlot[routeSlotCount] = {0, 0, 0, 0};
// Per slot: the path of each leg as computed (empty: no path).
std::vector<std::vector<NodeId>> legPaths[routeSlotCount];
bool storedHere[routeSlotCount] = {false, false, false, false};
bool legsFailed = false;

// "maprte%02d.%02d" without the formatting of the C library (the removal
// runs in signal handlers too); numbers above 99 keep their last two digits,
// as the names of storeRoute never have them.
void formatLegName(int slot, int leg, char* out) {
    const char prefix[] = "maprte";
    int at = 0;
    for (; prefix[at] != '\0'; ++at)
        out[at] = prefix[at];
    out[at++] = static_cast<char>('0' + slot / 10 % 10);
    out[at++] = static_cast<char>('0' + slot % 10);
    out[at++] = '.';
    out[at++] = static_cast<char>('0' + leg / 10 % 10);
    out[at++] = static_cast<char>('0' + leg % 10);
    out[at] = '\0';
}

void atExitRemoval() {
    removeRouteDirectory();
}

// Makes the planner's own directory for its leg files when none is chosen.
// 0, or -1 when none can be made (the legs then stay in memory only).
int prepareRouteDirectory() {
    if (routeDirectory[0] != '\0')
        return 0;
    std::string error;
    const std::string dir = osMakePrivateDirectory("zwr-legs", &error);
    if (dir.empty() || dir.size() + 16 >= static_cast<size_t>(mapPathSize))
        return -1;
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(atExitRemoval);
    }
    std::snprintf(madeDirectory, sizeof madeDirectory, "%s", dir.c_str());
    std::snprintf(routeDirectory, sizeof routeDirectory, "%s", dir.c_str());
    return 0;
}

}  // namespace

void removeRouteDirectory() {
    if (madeDirectory[0] == '\0')
        return;
    char path[mapPathSize + 16];
    int length = 0;
    while (madeDirectory[length] != '\0' && length < mapPathSize)
        path[length] = madeDirectory[length], ++length;
    path[length] = '/';
    for (int slot = 0; slot < routeSlotCount; ++slot)
        for (int leg = 0; leg < legFilesOfSlot[slot] && leg < 100; ++leg) {
            formatLegName(slot, leg, path + length + 1);
            unlink(path);
        }
    path[length] = '\0';
    rmdir(path);
    // The names stay for a handler that runs after this; removing twice is
    // harmless.
}

bool routeLegsFailed() {
    return legsFailed;
}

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
    const bool known = slot >= 0 && slot < routeSlotCount && storedHere[slot];
    const std::vector<NodeId>* kept = nullptr;
    if (known) {
        if (leg < 0 || static_cast<size_t>(leg) >= legPaths[slot].size() || legPaths[slot][leg].empty())
            return false;
        kept = &legPaths[slot][static_cast<size_t>(leg)];
    }
    char name[32];
    legFileName(slot, leg, name, sizeof name);
    OwnedStream stream(routeDirectory[0] != '\0' ? openMapFile(routeDirectory, name, "rb") : nullptr);
    std::vector<uint8_t> bytes;
    const bool read = stream && readStreamBytes(stream.get(), &bytes);
    if (kept == nullptr) {
        if (!stream)
            return false;
        *path = parseLegFile(bytes.data(), bytes.size(), network.nodeCount);
        return true;
    }
    *path = parseLegFile(bytes.data(), bytes.size(), network.nodeCount);
    if (!read || *path != *kept) {
        // Not the file written: the path computed is drawn, and said.
        legsFailed = true;
        *path = *kept;
    }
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

namespace {

// The path of a leg after a successful search, from start along the labels.
// The walk ends at `end`. It stops early when no next node fits the labels,
// and after nodeCount steps at most, so labels that do not form a tree can
// never make it run forever.
std::vector<NodeId> walkLeg(NodeId start, NodeId end) {
    std::vector<NodeId> path{start};
    NodeId last = start;
    uint32_t steps = 0;
    while (last != end && steps < network.nodeCount) {
        NodeId n = nextRouteNode(last);
        if (n == noNode)
            break;
        path.push_back(n);
        last = n;
        ++steps;
    }
    return path;
}

bool writeLegPath(const std::vector<NodeId>& path, std::FILE* stream) {
    for (NodeId n : path)
        if (writeNode(stream, n) != 0)
            return false;
    return true;
}

}  // namespace

void writeLegFile(NodeId start, NodeId end, std::FILE* stream) {
    if (stream == nullptr)
        return;
    writeLegPath(walkLeg(start, end), stream);
}

namespace {

// Deletes the leg file of a slot's leg; a missing file is no error.
void removeLegFile(int16_t slot, int16_t leg) {
    if (routeDirectory[0] == '\0')
        return;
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
    storedHere[slot] = true;
    legPaths[slot].assign(static_cast<size_t>(m - 1), {});
    legFilesOfSlot[slot] = m - 1 < 100 ? m - 1 : 100;
    legsFailed = prepareRouteDirectory() != 0;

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
        legPaths[slot][static_cast<size_t>(k)] = walkLeg(start, end);
        if (routeDirectory[0] == '\0')
            continue;  // no directory: the path stays in memory (said)
        char name[32];
        legFileName(slot, static_cast<int16_t>(k), name, sizeof name);
        std::FILE* stream = openMapFile(routeDirectory, name, "wb");
        bool written = stream != nullptr && writeLegPath(legPaths[slot][static_cast<size_t>(k)], stream);
        if (stream != nullptr)
            written = std::fclose(stream) == 0 && written;
        if (!written) {
            // A part of a file is no leg: the path in memory is drawn.
            removeLegFile(slot, static_cast<int16_t>(k));
            legsFailed = true;
        }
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
    if (routeDirectory[0] != '\0')
        for (int k = 0; k + 1 < count; ++k)
            removeLegFile(slot, static_cast<int16_t>(k));
    legPaths[slot].clear();
    storedHere[slot] = false;
    legFilesOfSlot[slot] = 0;
    return 0;
}

}  // namespace zwr
