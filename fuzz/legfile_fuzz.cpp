// Fuzzes the route leg files: the input holds "maprte00.00" and
// "maprte00.01" (parts separated as fuzz_support.h says), the legs of a
// route stored in slot 0 over a small data set. Each is parsed in memory;
// then, as files, the map fits its window to the legs and draws them on the
// headless display, and releasing the route deletes the files.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "map_support.h"

using namespace zwr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::MapFrame frame;
    const std::string& dir = fuzzsupport::loadedMap("legfile-fuzz", &frame);
    std::vector<std::string> parts = fuzzsupport::splitParts(data, size, 2);
    // The parser alone, on each part in memory: only node numbers of the
    // network, at most one per two bytes.
    for (const std::string& part : parts) {
        const std::vector<NodeId> path =
            parseLegFile(reinterpret_cast<const uint8_t*>(part.data()), part.size(), network.nodeCount);
        if (path.size() > part.size() / 2)
            std::abort();
        for (NodeId n : path)
            if (n >= network.nodeCount)
                std::abort();
    }
    char name[32];
    for (int16_t leg = 0; leg < 2; ++leg) {
        legFileName(0, leg, name, sizeof name);
        if (!fuzzsupport::writeFile(dir + "/" + name, parts[static_cast<size_t>(leg)]))
            return 0;
    }
    // The slot as storeRoute leaves it, with the files from the input.
    NodeId* stops = static_cast<NodeId*>(std::malloc(4 * sizeof(NodeId)));
    stops[0] = 0;
    stops[1] = 6;
    stops[2] = static_cast<NodeId>(network.nodeCount - 1);
    stops[3] = noNode;
    routeSlots[0] = {stops, 14, 10};
    if (drawMap(frame.left, frame.top, frame.right, frame.bottom) != 0)
        std::abort();
    // The window stays within the bounds the view keeps.
    for (int i = 0; i < 4; ++i)
        if (mapView.window[i] < -1100000000 || mapView.window[i] > 1100000000)
            std::abort();
    if (mapView.window[2] <= mapView.window[0] || mapView.window[3] <= mapView.window[1])
        std::abort();
    if (releaseRoute(0) != 0 || routeSlots[0].stops != nullptr)
        std::abort();
    for (int16_t leg = 0; leg < 2; ++leg) {
        legFileName(0, leg, name, sizeof name);
        if (std::FILE* f = std::fopen((dir + "/" + name).c_str(), "rb")) {
            std::fclose(f);
            std::abort();
        }
    }
    return 0;
}
