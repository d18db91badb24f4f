// Fuzzes the small files the map is made from, together: the input holds
// "minmax.ra" (the extent), "unicorn.ra" (the distance scale), "bound.ra" and
// the leg file "maprte00.00" (parts separated as fuzz_support.h says; an
// empty part keeps the small data set's own file). The data are loaded, the
// empty map is set up with its border, a trip is stored and the map is drawn
// with its route, as the planner does after a destination.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "map/border.h"
#include "map/mapview.h"
#include "map/routes.h"
#include "map_support.h"
#include "names/nameindex.h"
#include "network/network.h"
#include "network/search.h"
#include "screen/graphics.h"

using namespace zwr;

namespace {

struct Setup {
    std::string dir;
    std::vector<uint8_t> extent, scale, border;
    fuzzsupport::MapFrame frame;
};

const Setup& setup() {
    static Setup s = [] {
        Setup made;
        setenv("ZWR_DISPLAY", "headless", 1);
        made.dir = fuzzsupport::makeSmallDataDir("mapfiles-fuzz");
        made.extent = fuzzsupport::readFile(made.dir + "/minmax.ra");
        made.scale = fuzzsupport::readFile(made.dir + "/unicorn.ra");
        made.border = fuzzsupport::readFile(made.dir + "/bound.ra");
        if (setVideoMode(modeHighestGraphics) == 0)
            std::abort();
        VideoConfig config{};
        getVideoConfig(&config);
        made.frame = fuzzsupport::mapFrameOf(config);
        return made;
    }();
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Setup& s = setup();
    std::vector<std::string> parts = fuzzsupport::splitParts(data, size, 4);
    if (!fuzzsupport::writePartOr(s.dir + "/minmax.ra", parts[0], s.extent) ||
        !fuzzsupport::writePartOr(s.dir + "/unicorn.ra", parts[1], s.scale) ||
        !fuzzsupport::writePartOr(s.dir + "/bound.ra", parts[2], s.border))
        return 0;
    if (loadNetworkData(31) == -1) {
        loadNetworkData(0);
        return 0;
    }
    const fuzzsupport::MapFrame& f = s.frame;
    if (setUpMap(f.left, f.top, f.right, f.bottom) != 0)
        std::abort();
    drawBorder();
    const NodeId stops[3] = {0, static_cast<NodeId>(network.nodeCount - 1), noNode};
    if (storeRoute(0, stops, 14, 10) != 0)
        std::abort();
    if (!parts[3].empty()) {
        char name[32];
        legFileName(0, 0, name, sizeof name);
        if (!fuzzsupport::writeFile(s.dir + "/" + name, parts[3]))
            std::abort();
    }
    if (drawMap(f.left, f.top, f.right, f.bottom) != 0)
        std::abort();
    drawBorder();
    if (mapView.detailLevel > 5)
        std::abort();
    releaseRoute(0);
    loadNetworkData(0);
    return 0;
}
