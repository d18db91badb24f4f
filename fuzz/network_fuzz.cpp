// Fuzzes the network loader: the input is "zevdata.ra", beside a fixed
// distance scale, extent and settings file. A network that loads is searched
// and walked.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "names/nameindex.h"
#include "network/network.h"
#include "network/search.h"

using namespace zwr;

namespace {

bool writeFile(const std::string& path, const void* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// The settings: speed 50, weight 100 for every class, class 0 factor 32,
// time criterion.
void writeSettings(const std::string& dir) {
    uint8_t params[70] = {};
    for (int c = 0; c < 16; ++c) {
        params[4 * c] = 50;
        params[4 * c + 1] = 100;
    }
    params[2] = 32;
    params[64] = 30;
    params[66] = 25;
    writeFile(dir + "/params.ra", params, sizeof params);
}

const std::string& dataDir() {
    static std::string dir = [] {
        // Removed again when the fuzzer ends.
        std::string d = fuzzsupport::makeTempDir("network-fuzz");
        const uint8_t scale[2] = {50, 0};
        writeFile(d + "/unicorn.ra", scale, sizeof scale);
        const uint8_t extent[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
        writeFile(d + "/minmax.ra", extent, sizeof extent);
        std::snprintf(dataDirectory, dataPathSize, "%s", d.c_str());
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The parsers alone, on the bytes in memory: a value that parsed is whole.
    {
        const uint8_t scale[2] = {50, 0};
        ParsedLinks links;
        if (parseLinks(data, size, scale, sizeof scale, &links) == 0 &&
            (!links.links || !links.firstLinkLow || !links.firstLinkBase))
            std::abort();
        const uint8_t extent[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
        ParsedNodes nodes;
        if (parseNodes(data, size, extent, sizeof extent, &nodes) == 0 && !nodes.nodes)
            std::abort();
    }
    const std::string& dir = dataDir();
    writeSettings(dir);
    if (!writeFile(dir + "/zevdata.ra", data, size))
        return 0;
    if (loadNetworkData(dataLinks | dataSearch | dataNodes) == 0 && network.nodeCount > 0) {
        NodeId to = 0;
        NodeId from = static_cast<NodeId>(network.nodeCount - 1);
        if (findRoute(from, to) == 0) {
            uint16_t minutes = 0, distance = 0;
            routeTotals(from, &minutes, &distance);
        }
        findRoute(noNode, to);
        NodeId node = from;
        for (uint32_t steps = 0; steps < network.nodeCount; ++steps) {
            LinkId k = nextRouteLink(node);
            if (k == noLink)
                break;
            node = network.links[k].farNode;
        }
    }
    loadNetworkData(0);
    return 0;
}
