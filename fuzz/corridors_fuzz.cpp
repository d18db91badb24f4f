// Fuzzes the data builder's corridor file: junctions, roads as lists of stops
// and water barriers. A file that reads gives named roads of a known class
// with two stops or more, and barriers of two points or more.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "zwr-build/build.h"

using namespace zwr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzzsupport::makeTempDir("corridors-fuzz") + "/corridors.txt";
    if (!fuzzsupport::writeFile(path, data, size))
        return 0;
    build::Corridors corridors;
    std::string error;
    const int result = build::readCorridors(path, &corridors, &error);
    if (result != 0 && result != -1)
        std::abort();
    if (result == -1 && error.empty())
        std::abort();
    for (const auto& j : corridors.junctions)
        if (j.name.empty())
            std::abort();
    for (const auto& r : corridors.roads) {
        if (r.name.empty() || r.stops.size() < 2 || r.roadClass < 1 || r.roadClass > 15)
            std::abort();
        for (const std::string& s : r.stops)
            if (s.empty())
                std::abort();
    }
    for (const auto& b : corridors.barriers)
        if (b.size() < 2)
            std::abort();
    for (const auto& f : corridors.ferries)
        if (f.name.empty() || f.from.empty() || f.to.empty() || !(f.kilometres >= 0.1 && f.kilometres <= 6000))
            std::abort();
    for (const auto& c : corridors.carFree)
        if (c.place.empty())
            std::abort();
    return 0;
}
