// Fuzzes the data builder's TopoJSON border reader: JSON of any shape, a
// topology with or without a transform, arcs referenced forwards and
// backwards. A file that reads gives outlines of two points or more within
// the longitude window.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "zwr-build/build.h"

using namespace zwr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzzsupport::makeTempDir("topojson-fuzz") + "/countries.json";
    if (!fuzzsupport::writeFile(path, data, size))
        return 0;
    std::vector<std::vector<build::GeoPoint>> lines;
    std::string error;
    const int result = build::readTopoJsonBorder(path, "528", -30.0, 60.0, &lines, &error);
    if (result != 0 && result != -1)
        std::abort();
    if (result == -1 && error.empty())
        std::abort();
    if (result == 0 && lines.empty())
        std::abort();
    for (const auto& line : lines) {
        if (line.size() < 2)
            std::abort();
        for (const build::GeoPoint& g : line)
            if (g.lon < -30.0 || g.lon > 60.0)
                std::abort();
    }
    return 0;
}
