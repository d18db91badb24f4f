// Fuzzes the reader of a data directory's projection file, which zwr-route
// reads to turn network coordinates back into latitude and longitude. A text
// that reads gives a projection whose own file text reads back to the same
// parameters, and whose inverse gives finite degrees over the whole network
// plane; a text that does not read says why.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "zwr-build/build.h"

using namespace zwr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    build::Projection projection;
    std::string error;
    if (!build::Projection::parseFileText(text, &projection, &error)) {
        if (error.empty())
            std::abort();
        return 0;
    }
    build::Projection again;
    if (!build::Projection::parseFileText(projection.fileText(), &again, &error))
        std::abort();
    if (again.kind != projection.kind || again.lat0 != projection.lat0 || again.lon0 != projection.lon0 ||
        again.latMin != projection.latMin || again.unitMetres != projection.unitMetres)
        std::abort();
    for (const double x : {0.0, 16384.0, 32767.0})
        for (const double y : {0.0, 16384.0, 32767.0}) {
            const build::GeoPoint g = projection.unproject(x, y);
            if (!std::isfinite(g.lat) || !std::isfinite(g.lon))
                std::abort();
        }
    (void)projection.describe();
    return 0;
}
