// Set-up shared by the map fuzz targets: the small data set loaded whole, the
// headless display in its graphics mode and the empty map, as the start-up
// leaves them.
#pragma once
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "map/mapview.h"
#include "map/routes.h"
#include "names/nameindex.h"
#include "network/network.h"
#include "screen/graphics.h"

namespace zwr {

namespace fuzzsupport {

struct MapFrame {
    double left, top, right, bottom;
};

// The map's four fractions of the screen, as the start-up forms them.
inline MapFrame mapFrameOf(const VideoConfig& c) {
    const double e = c.colours >= 4 ? 1.0 : 3.0;
    return {(c.width * 0.5 + 1.0) / c.width, (1.0 / c.textRows * c.height) / c.height, 1.0,
            ((c.textRows - 1.0) / c.textRows * c.height + e) / c.height};
}

// Loads everything from a fresh directory (also the leg-file directory) and
// sets up the empty map once per process; returns the directory.
inline const std::string& loadedMap(const char* tag, MapFrame* frame) {
    static MapFrame shown{};
    static std::string dir = [tag] {
        setenv("ZWR_DISPLAY", "headless", 1);
        std::string d = makeSmallDataDir(tag);
        if (setVideoMode(modeHighestGraphics) == 0)
            std::abort();
        if (loadNetworkData(31) == -1)
            std::abort();
        VideoConfig config{};
        getVideoConfig(&config);
        shown = mapFrameOf(config);
        if (setUpMap(shown.left, shown.top, shown.right, shown.bottom) != 0)
            std::abort();
        return d;
    }();
    *frame = shown;
    return dir;
}

}  // namespace fuzzsupport

}  // namespace zwr
