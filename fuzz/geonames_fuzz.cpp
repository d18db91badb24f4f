// Fuzzes the data builder's GeoNames reader: the input is a file of
// tab-separated rows. A file that reads gives only named places of the
// country with a latitude and longitude on the globe.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "zwr-build/build.h"

using namespace zwr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzzsupport::makeTempDir("geonames-fuzz") + "/cities.txt";
    if (!fuzzsupport::writeFile(path, data, size))
        return 0;
    std::vector<build::Place> places;
    std::string error;
    const int result = build::readGeoNames(path, "NL", &places, &error);
    if (result != 0 && result != -1)
        std::abort();
    if (result == -1 && error.empty())
        std::abort();
    for (const build::Place& p : places) {
        if (p.name.empty())
            std::abort();
        if (!(p.at.lat >= -90 && p.at.lat <= 90 && p.at.lon >= -180 && p.at.lon <= 180))
            std::abort();
    }
    return 0;
}
