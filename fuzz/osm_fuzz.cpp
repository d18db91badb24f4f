// Fuzzes the data builder's OpenStreetMap import: the input is an ".osm"
// (XML) extract, from which roads and place nodes are read and a data set is
// built. A build that succeeds is written as a data directory, which the
// planner must load.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "build_support.h"

using namespace zwr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = fuzzsupport::makeTempDir("osm-fuzz");
    build::BuildOptions options;
    options.osm = dir + "/extract.osm";
    options.minorRoads = size > 0 && (data[size - 1] & 1) != 0;
    if (!fuzzsupport::writeFile(options.osm, data, size))
        return 0;
    fuzzsupport::buildWriteAndLoad(dir, options);
    return 0;
}
