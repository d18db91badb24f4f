// Fuzzes a whole data build from text sources: the input holds a GeoNames
// file, name rules, a corridor file and a TopoJSON border (parts separated as
// fuzz_support.h says). A build that succeeds is written as a data directory,
// which the planner must load.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "build_support.h"

using namespace zwr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = fuzzsupport::makeTempDir("build-fuzz");
    std::vector<std::string> parts = fuzzsupport::splitParts(data, size, 4);
    build::BuildOptions options;
    options.geonames = dir + "/cities.txt";
    options.names = dir + "/names.txt";
    options.corridors = dir + "/corridors.txt";
    options.border = dir + "/countries.json";
    if (!fuzzsupport::writeFile(options.geonames, parts[0]) ||
        !fuzzsupport::writeFile(options.names, parts[1]) ||
        !fuzzsupport::writeFile(options.corridors, parts[2]) ||
        !fuzzsupport::writeFile(options.border, parts[3]))
        return 0;
    if (parts[3].empty())
        options.border.clear();
    fuzzsupport::buildWriteAndLoad(dir, options);
    return 0;
}
