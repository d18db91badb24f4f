// Fuzzes the users of the names: the input holds "ndname.ra", "rdname.ra" and
// "ndxnames.ra" (parts separated as fuzz_support.h says; an empty part keeps
// the small data set's own file). With names of any length and any bytes, the
// route description is built in all three modes, drawn in the panel, written
// as the printout, and the map is drawn with the stop names.
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "description/description.h"
#include "description/printout.h"
#include "fuzz_support.h"
#include "map/mapview.h"
#include "map/routes.h"
#include "map_support.h"
#include "names/nameindex.h"
#include "network/network.h"
#include "screen/graphics.h"
#include "screen/layout.h"

using namespace zwr;

namespace {

struct Setup {
    std::string dir;
    std::vector<uint8_t> places, roads, extra;
    fuzzsupport::MapFrame frame;
};

const Setup& setup() {
    static Setup s = [] {
        Setup made;
        setenv("ZWR_DISPLAY", "headless", 1);
        made.dir = fuzzsupport::makeSmallDataDir("description-fuzz");
        made.places = fuzzsupport::readFile(made.dir + "/ndname.ra");
        made.roads = fuzzsupport::readFile(made.dir + "/rdname.ra");
        made.extra = fuzzsupport::readFile(made.dir + "/ndxnames.ra");
        if (setVideoMode(modeHighestGraphics) == 0)
            std::abort();
        VideoConfig config{};
        getVideoConfig(&config);
        fillScreenLayout(config);
        made.frame = fuzzsupport::mapFrameOf(config);
        descriptionTable =
            static_cast<DescriptionRow*>(std::calloc(descriptionTableRows, sizeof(DescriptionRow)));
        if (descriptionTable == nullptr)
            std::abort();
        return made;
    }();
    return s;
}

// The printout's lines go nowhere; each item must still format.
int printNowhere(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Setup& s = setup();
    std::vector<std::string> parts = fuzzsupport::splitParts(data, size, 3);
    if (!fuzzsupport::writePartOr(s.dir + "/ndname.ra", parts[0], s.places) ||
        !fuzzsupport::writePartOr(s.dir + "/rdname.ra", parts[1], s.roads) ||
        !fuzzsupport::writePartOr(s.dir + "/ndxnames.ra", parts[2], s.extra))
        return 0;
    if (loadNetworkData(31) == -1) {
        loadNetworkData(0);
        return 0;
    }
    const uint16_t n = network.nodeCount;
    const NodeId pairs[][2] = {
        {0, static_cast<NodeId>(n - 1)}, {static_cast<NodeId>(n / 2), 0}, {3, 3}, {1, 7}};
    for (const auto& p : pairs) {
        for (int16_t mode = 0; mode < 3; ++mode) {
            int16_t rows = buildDescription(p[0], p[1], mode);
            if (rows < 0 || rows > descriptionTableRows)
                std::abort();
            for (int16_t r = 0; r < rows; ++r) {
                const DescriptionRow& row = descriptionTable[r];
                if (strnlen(row.location, sizeof row.location) >= sizeof row.location)
                    std::abort();
                if (strnlen(row.road, sizeof row.road) >= sizeof row.road)
                    std::abort();
            }
            writeDescriptionText(printNowhere, "\n\r", true, p[0], p[1], rows);
        }
    }
    const NodeId stops[3] = {0, static_cast<NodeId>(n - 1), noNode};
    if (storeRoute(0, stops, 14, 10) != 0)
        std::abort();
    const fuzzsupport::MapFrame& f = s.frame;
    if (drawMap(f.left, f.top, f.right, f.bottom) != 0)
        std::abort();
    releaseRoute(0);
    loadNetworkData(0);
    return 0;
}
