// Fuzzes the border outline "bound.ra": its bytes are parsed in memory and
// drawn over the map of a small data set on the headless display, in the full
// window, zoomed in, and in a tiny and a huge window. Whatever the records
// hold, the clipper keeps every line inside the map's inner frame.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "map/border.h"
#include "map/mapdraw.h"
#include "map_support.h"
#include "platform/display.h"

using namespace zwr;

namespace {

// Draws the border in `window` and checks that no pixel outside the inner
// frame changed.
void drawIn(const std::vector<BorderSegment>& segments, const int32_t window[4]) {
    for (int i = 0; i < 4; ++i)
        mapView.window[i] = window[i];
    clearMapFrame();
    VideoConfig config{};
    getVideoConfig(&config);
    setViewport(0, 0, config.width, config.height);
    setViewOrigin(0, 0);
    const size_t pixels = static_cast<size_t>(config.width) * config.height;
    static std::vector<uint8_t> before;  // kept: a new screen-sized buffer per drawing is slow
    before.assign(displayPixels(), displayPixels() + pixels);
    drawBorderSegments(segments);
    const uint8_t* after = displayPixels();
    const int16_t* f = mapView.frame;
    const int width = config.width;
    for (int y = 0; y < config.height; ++y) {
        const uint8_t* a = after + static_cast<size_t>(y) * width;
        const uint8_t* b = before.data() + static_cast<size_t>(y) * width;
        if (y <= f[1] || y >= f[3]) {
            if (std::memcmp(a, b, static_cast<size_t>(width)) != 0)
                std::abort();
            continue;
        }
        // Left of the inner frame, and right of it.
        const int left = f[0] + 1, right = f[2];
        if (std::memcmp(a, b, static_cast<size_t>(left)) != 0)
            std::abort();
        if (right < width && std::memcmp(a + right, b + right, static_cast<size_t>(width - right)) != 0)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::MapFrame frame;
    fuzzsupport::loadedMap("border-fuzz", &frame);
    const std::vector<BorderSegment> segments = parseBorder(data, size);
    // Every whole record, none of a trailing part.
    if (segments.size() != size / sizeof(BorderSegment))
        std::abort();
    if (setUpMap(frame.left, frame.top, frame.right, frame.bottom) != 0)
        std::abort();
    const int32_t full[4] = {mapView.window[0], mapView.window[1], mapView.window[2], mapView.window[3]};
    drawIn(segments, full);
    const int32_t zoom[4] = {1500, 1500, 2500, 2300};
    drawIn(segments, zoom);
    const int32_t tiny[4] = {2000, 2000, 2001, 2001};
    drawIn(segments, tiny);
    const int32_t huge[4] = {-1000000000, -1000000000, 1000000000, 1000000000};
    drawIn(segments, huge);
    return 0;
}
