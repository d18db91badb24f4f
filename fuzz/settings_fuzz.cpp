// Fuzzes the settings file "params.ra" beside a small fixed network: the
// links and the search state are loaded, routes are searched and walked with
// whatever speeds, weights, rates and criterion the bytes give, and the
// unload writes the settings back.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "format/byteorder.h"
#include "fuzz_support.h"
#include "names/nameindex.h"
#include "names/settings.h"
#include "network/network.h"
#include "network/search.h"

using namespace zwr;

namespace {

const std::string& dataDir() {
    static std::string dir = fuzzsupport::makeSmallDataDir("settings-fuzz");
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The parser alone, on the bytes in memory: it takes the whole entries
    // and words the bytes hold, as they stand, and nothing more.
    {
        ParsedSettings parsed;
        const int parsedResult = parseSettings(data, size, &parsed);
        if ((parsedResult == 0) != (size >= 70) ||
            parsed.entryCount != static_cast<int>(std::min<size_t>(size / 4, 16)))
            std::abort();
        for (int c = 0; c < parsed.entryCount; ++c) {
            const RoadClassSettings& e = parsed.entries[static_cast<size_t>(c)];
            if (e.speed != data[4 * c] || e.weight != data[4 * c + 1] ||
                e.costFactor != byteorder::getU16(data + 4 * c + 2))
                std::abort();
        }
        const int words = size < 64 ? 0 : static_cast<int>(std::min<size_t>((size - 64) / 2, 3));
        if (parsed.wordCount != words ||
            (words == 3 && parsed.routeCriterion != byteorder::getU16(data + 68)))
            std::abort();
    }
    const std::string& dir = dataDir();
    const std::string path = dir + "/params.ra";
    if (!fuzzsupport::writeFile(path, data, size))
        return 0;
    int result = loadNetworkData(dataLinks | dataSearch);
    if (result != 0 && result != -1)
        std::abort();
    const bool loaded = checkLoaded(dataLinks | dataSearch) == 0;
    // Only a whole record of 70 bytes loads the search state.
    if (loaded != (size >= 70))
        std::abort();
    if (loaded) {
        const uint16_t n = network.nodeCount;
        for (NodeId to = 0; to < n; to = static_cast<NodeId>(to + 5)) {
            for (NodeId from = 0; from < n; from = static_cast<NodeId>(from + 3)) {
                if (findRoute(from, to) != 0)
                    continue;
                uint16_t minutes = 0, distance = 0;
                routeTotals(from, &minutes, &distance);
                NodeId node = from;
                uint32_t steps = 0;
                while (node != to) {
                    LinkId k = nextRouteLink(node);
                    // After a successful search the walk reaches the destination.
                    if (k == noLink || ++steps > n)
                        std::abort();
                    node = network.links[k].farNode;
                }
            }
        }
        for (int16_t c = -1; c <= 16; ++c) {
            int16_t speed = classSpeed(c);
            if ((c < 0 || c > 15) ? speed != -1 : (speed < 0 || speed > 255))
                std::abort();
        }
    }
    loadNetworkData(0);
    if (loaded) {
        // The unload keeps the file as it found it but for the cost factors:
        // speeds, weights, the three words and any bytes after the record
        // (which the reader ignores) stay as they were read.
        std::vector<uint8_t> back = fuzzsupport::readFile(path);
        if (back.size() != size || !std::equal(back.begin() + 70, back.end(), data + 70))
            std::abort();
        for (int c = 0; c < 16; ++c)
            if (back[4 * c] != data[4 * c] || back[4 * c + 1] != data[4 * c + 1])
                std::abort();
        for (int i = 64; i < 70; ++i)
            if (back[i] != data[i])
                std::abort();
    }
    return 0;
}
