// Fuzzes the OpenStreetMap import's reading of a PBF file on disk, which
// passes the file through a pipe and checks each blob header on the way,
// against the reading of the same bytes from memory, which checks the
// headers first: both must succeed with the same roads and places, or both
// fail with a reason.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "zwr-build/build.h"

using namespace zwr;

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

bool samePoint(build::GeoPoint a, build::GeoPoint b) {
    return (a.lat == b.lat || (std::isnan(a.lat) && std::isnan(b.lat))) &&
           (a.lon == b.lon || (std::isnan(a.lon) && std::isnan(b.lon)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/zwr-pbffeed-" + std::to_string(getpid()) + ".osm.pbf";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    check(file != nullptr);
    check(std::fwrite(data, 1, size, file) == size);
    check(std::fclose(file) == 0);
    build::OsmOptions options;
    build::OsmRoads fromFile, fromMemory;
    std::vector<build::Place> placesFromFile, placesFromMemory;
    std::string fileError, memoryError;
    const int fileStatus = build::readOsm(path, options, &fromFile, &placesFromFile, &fileError);
    const int memoryStatus = build::readOsm(reinterpret_cast<const char*>(data), size, "pbf", "extract", options,
                                            &fromMemory, &placesFromMemory, &memoryError);
    std::remove(path.c_str());
    check(fileStatus == memoryStatus);
    if (fileStatus != 0) {
        check(!fileError.empty() && !memoryError.empty());
        return 0;
    }
    check(fromFile.ids == fromMemory.ids && fromFile.where.size() == fromMemory.where.size());
    for (size_t i = 0; i < fromFile.where.size(); ++i)
        check(samePoint(fromFile.where[i], fromMemory.where[i]));
    check(fromFile.ways.size() == fromMemory.ways.size() && placesFromFile.size() == placesFromMemory.size());
    for (size_t w = 0; w < fromFile.ways.size(); ++w)
        check(fromFile.ways[w].nodes == fromMemory.ways[w].nodes);
    return 0;
}
