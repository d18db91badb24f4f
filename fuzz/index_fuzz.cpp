// Fuzzes the name indexes: the input holds "ndind.ra", "ndxnames.ra" and
// "rdind.ra" (parts separated as fuzz_support.h says) beside the fixed name
// lists and network of a small data set. Every look-up of place and road
// names runs over the nodes, links, ordinals and a few texts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "names/nameindex.h"
#include "names/namelist.h"
#include "network/network.h"

using namespace zwr;

namespace {

const std::string& dataDir() {
    static std::string dir = fuzzsupport::makeSmallDataDir("index-fuzz");
    return dir;
}

// A returned name is one of the lists' buffers or the extra-name buffer: at
// most 49 characters for an extra name, below the list's buffer otherwise.
void checkName(const char* name, Ordinal ordinal) {
    if (name == nullptr)
        return;
    size_t limit = ordinal >= 0 && ordinal < placeNameTotal ? placeNames->maxNameLength : 50;
    if (strnlen(name, limit) >= limit)
        std::abort();
}

// An ordinal found for a text names a place that begins with the text.
void checkFound(const char* text, Ordinal ordinal) {
    if (ordinal == noOrdinal)
        return;
    if (ordinal < 0)
        std::abort();
    const char* name = placeNameByOrdinal(ordinal);
    if (name == nullptr || std::strncmp(name, text, std::strlen(text)) != 0)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = dataDir();
    std::vector<std::string> parts = fuzzsupport::splitParts(data, size, 3);
    if (!fuzzsupport::writeFile(dir + "/ndind.ra", parts[0]) ||
        !fuzzsupport::writeFile(dir + "/ndxnames.ra", parts[1]) ||
        !fuzzsupport::writeFile(dir + "/rdind.ra", parts[2]))
        return 0;
    // An index too short for the network and its names does not load.
    if (loadNetworkData(dataLinks | dataPlaceNames | dataRoadNames) == -1) {
        if (checkLoaded(dataLinks) != 0)
            std::abort();
        loadNetworkData(0);
        return 0;
    }

    const uint16_t n = network.nodeCount;
    for (uint32_t node = 0; node <= n; ++node) {
        const char* name = placeNameOfNode(static_cast<NodeId>(node));
        checkName(name, placeOrdinalOfNode(static_cast<NodeId>(node)));
    }
    if (placeNameOfNode(noNode) != nullptr)
        std::abort();
    for (Ordinal j = -2; j < placeNameTotal + 40; ++j)
        checkName(placeNameByOrdinal(j), j);
    checkName(placeNameByOrdinal(0x7FFFFFFF), 0x7FFFFFFF);
    if (placeNameCount() != placeNameTotal)
        std::abort();

    // Texts: a few fixed ones and the first names of the extra-name records.
    std::vector<std::string> texts = {"", "A", "Haarlem", "Zand", "'s-", "+", "*Zo", "zzz", "\xff"};
    for (size_t at = 4; at + 1 < parts[1].size() && texts.size() < 16; at += 50)
        texts.push_back(std::string(parts[1].c_str() + at, strnlen(parts[1].c_str() + at, 49)).substr(0, 12));
    for (const std::string& text : texts) {
        Ordinal j = placeOrdinalOfText(text.c_str());
        checkFound(text.c_str(), j);
        NodeId node = nodeOfPlaceText(text.c_str());
        if (j == noOrdinal && node != noNode)
            std::abort();
        checkFound(text.c_str(), extraPlaceOrdinal(text.c_str()));
    }
    if (placeOrdinalOfText(nullptr) != noOrdinal || nodeOfPlaceText(nullptr) != noNode)
        std::abort();

    for (int64_t k = -1; k <= static_cast<int64_t>(network.linkCount) + 1; ++k) {
        const char* road = roadNameOfLink(static_cast<LinkId>(k));
        if (road != nullptr && strnlen(road, roadNames->maxNameLength) >= roadNames->maxNameLength)
            std::abort();
    }
    loadNetworkData(0);
    return 0;
}
