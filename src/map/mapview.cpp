// The map view: where the map frame lies on the screen, which world window it
// shows, how a world point becomes a pixel, and which road classes the current
// scale shows.
#include "map/mapview.h"

#include <cmath>
#include <cstdio>

#include "map/mapdraw.h"
#include "map/routes.h"
#include "network/network.h"
#include "screen/graphics.h"

namespace zwr {

MapView mapView = {
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    0,
    modeDefault,
    8,
    // Class 8, the car ferries, is drawn like the minor regional roads (class
    // 6): from level 3, in light cyan, which no road has.
    {0, 12, 4, 5, 6, 2, 3, 9, 11, 12, 4, 5, 6, 2, 3, 0},
    {
        // class:  0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15
        /* 0 */ {0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0},
        /* 1 */ {0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0},
        /* 2 */ {0, 1, 1, 1, 0, 0, 0, 1, 0, 1, 1, 1, 0, 0, 0, 1},
        /* 3 */ {0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1},
        /* 4 */ {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
        /* 5 */ {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    },
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

void setScreenRect(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    MapTransform& t = mapView.transform;
    t.screenLeft = left;
    t.screenTop = top;
    t.screenRight = right;
    t.screenBottom = bottom;
    t.screenSpanX = static_cast<int16_t>(right - left);
    t.screenSpanY = static_cast<int16_t>(bottom - top);
}

void setWorldWindow(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax) {
    MapTransform& t = mapView.transform;
    t.worldXMin = xMin;
    t.worldYMin = yMin;
    t.worldXMax = xMax;
    t.worldYMax = yMax;
    // Window edges are 16-bit coordinates widened, so the spans fit; they are
    // formed in 64 bits all the same so that no caller can make them overflow.
    t.worldSpanX = static_cast<int32_t>(static_cast<int64_t>(xMax) - xMin);
    t.worldSpanY = static_cast<int32_t>(static_cast<int64_t>(yMax) - yMin);
}

// offset * span / worldSpan, truncating toward zero, in 32-bit arithmetic.
// The screen span is a 16-bit value, so the product fits in 32 bits for every
// offset below 65536 in size, which covers every point inside a map window;
// larger offsets (far-off points) take 64 bits, with the same result wherever
// 32 bits would not have overflowed. A window without width maps everything
// onto its edge.
static inline int32_t scaleOffset(int64_t offset, int32_t span, int32_t worldSpan) {
    if (worldSpan == 0)
        return 0;
    if (offset > -65536 && offset < 65536)
        return static_cast<int32_t>(offset) * span / worldSpan;
    return static_cast<int32_t>(offset * span / worldSpan);
}

void worldToScreen(int32_t x, int32_t y, int16_t* sx, int16_t* sy) {
    const MapTransform& t = mapView.transform;
    int32_t px =
        t.screenLeft + scaleOffset(static_cast<int64_t>(x) - t.worldXMin, t.screenSpanX, t.worldSpanX);
    int32_t py =
        t.screenBottom + scaleOffset(static_cast<int64_t>(t.worldYMin) - y, t.screenSpanY, t.worldSpanY);
    if (sx != nullptr)
        *sx = static_cast<int16_t>(px);
    if (sy != nullptr)
        *sy = static_cast<int16_t>(py);
}

static bool isFraction(double value) {
    return value >= 0.0 && value <= 1.0;
}

int prepareMapView(double left, double top, double right, double bottom) {
    if (!isFraction(left) || !isFraction(top) || !isFraction(right) || !isFraction(bottom))
        return -1;
    if (!(right > left) || !(bottom > top))
        return -1;
    if (checkLoaded(dataLinks | dataNodes | dataPlaceNames | dataRoadNames) != 0)
        return -1;

    VideoConfig config;
    getVideoConfig(&config);
    mapView.recordedVideoMode = config.mode;
    switch (config.mode) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 7:
            if (setVideoMode(modeHighestGraphics) == 0)
                return -1;
            break;
        default:
            break;
    }
    getVideoConfig(&config);
    double w1 = config.width - 1;
    double h1 = config.height - 1;
    int16_t frame[4] = {
        static_cast<int16_t>(std::trunc(w1 * left)), static_cast<int16_t>(std::trunc(h1 * top)),
        static_cast<int16_t>(std::trunc(w1 * right)), static_cast<int16_t>(std::trunc(h1 * bottom))};
    // A frame without width or height has no aspect and no inside to draw in.
    if (frame[2] <= frame[0] || frame[3] <= frame[1])
        return -1;

    const NetworkExtent& e = network.extent;
    mapView.fullWindow[0] = e.xMin;
    mapView.fullWindow[1] = e.yMin;
    mapView.fullWindow[2] = e.xMax;
    mapView.fullWindow[3] = e.yMax;
    for (int i = 0; i < 4; ++i)
        mapView.frame[i] = frame[i];

    fitWorldWindow();
    chooseDetailLevel();
    if (config.colours < 16) {
        for (uint8_t& colour : mapView.roadClassColors)
            colour = 1;
        mapView.mapBackground = 0;
    }
    return 0;
}

static void wholeScreenViewport() {
    VideoConfig config;
    getVideoConfig(&config);
    setViewport(0, 0, config.width, config.height);
    setViewOrigin(0, 0);
}

void clearMapFrame() {
    const int16_t* f = mapView.frame;
    setViewport(f[0], f[1], f[2], f[3]);
    setViewOrigin(0, 0);
    setColor(mapView.mapBackground);
    rectangle(true, f[0], f[1], f[2], f[3]);
    setColor(15);
    rectangle(false, f[0], f[1], f[2], f[3]);
    int16_t l = static_cast<int16_t>(f[0] + 1), t = static_cast<int16_t>(f[1] + 1);
    int16_t r = static_cast<int16_t>(f[2] - 1), b = static_cast<int16_t>(f[3] - 1);
    setViewport(l, t, r, b);
    setViewOrigin(0, 0);
    setScreenRect(l, t, r, b);
    setWorldWindow(mapView.window[0], mapView.window[1], mapView.window[2], mapView.window[3]);
    // The transform has changed and the screen pen has been used for the frame:
    // the image of the last drawn end is no longer where the pen stands.
    forgetPenPosition();
}

int setUpMap(double left, double top, double right, double bottom) {
    if (prepareMapView(left, top, right, bottom) != 0)
        return -1;
    clearMapFrame();
    wholeScreenViewport();
    return 0;
}

int drawMap(double left, double top, double right, double bottom) {
    if (prepareMapView(left, top, right, bottom) != 0)
        return -1;
    drawMapContents();
    return 0;
}

void shutDownMap() {
    setVideoMode(mapView.recordedVideoMode);
}

// trunc() of a double as a 32-bit window offset. The views prepared here give
// offsets of at most a few hundred thousand units; anything outside that range
// (or not a number) is held at a bound that cannot overflow the window edges.
static int32_t truncOffset(double value) {
    constexpr double limit = 1.0e9;
    if (!(value > -limit))
        return value < 0.0 ? -1000000000 : 0;
    if (value > limit)
        return 1000000000;
    return static_cast<int32_t>(std::trunc(value));
}

void fitWorldWindow() {
    int32_t xMin = 2147483647, yMin = 2147483647, xMax = -2147483647, yMax = -2147483647;
    if (network.nodes != nullptr) {
        for (int16_t slot = 0; slot < routeSlotCount; ++slot) {
            const NodeId* stops = routeSlots[slot].stops;
            if (stops == nullptr)
                continue;
            for (int16_t leg = 0; stops[leg] != noNode && stops[leg + 1] != noNode; ++leg) {
                std::vector<NodeId> path;
                if (!readLegFile(slot, leg, &path))
                    continue;
                for (NodeId n : path) {
                    int32_t x = network.nodes[n].x;
                    int32_t y = network.nodes[n].y;
                    if (x < xMin)
                        xMin = x;
                    if (x > xMax)
                        xMax = x;
                    if (y < yMin)
                        yMin = y;
                    if (y > yMax)
                        yMax = y;
                }
            }
        }
    }
    const int32_t* full = mapView.fullWindow;
    if (xMin == 2147483647) {
        xMin = full[0];
        yMin = full[1];
        xMax = full[2];
        yMax = full[3];
    }
    if (xMin == xMax && yMin == yMax) {
        int32_t dx = truncOffset(0.1 * (full[2] - full[0]));
        xMin -= dx;
        xMax += dx;
        int32_t dy = truncOffset(0.1 * (full[3] - full[1]));
        yMin -= dy;
        yMax += dy;
    } else {
        xMin -= truncOffset(0.1 * (xMax - xMin));
        xMax += truncOffset(0.1 * (xMax - xMin));
        yMin -= truncOffset(0.1 * (yMax - yMin));
        yMax += truncOffset(0.1 * (yMax - yMin));
    }
    if (xMax - xMin < 50) {
        xMin -= 25;
        xMax += 25;
    }
    if (yMax - yMin < 50) {
        yMin -= 25;
        yMax += 25;
    }

    VideoConfig config;
    getVideoConfig(&config);
    const int16_t* f = mapView.frame;
    double ratio = ((3.0 / config.height) / (4.0 / config.width)) / (f[2] - f[0]) * (f[3] - f[1]);
    double w = xMax - xMin;
    double h = yMax - yMin;
    if (h / w > ratio) {
        int32_t d = truncOffset((h / ratio - w) * 0.5);
        xMin -= d;
        xMax += d;
    } else {
        int32_t d = truncOffset((w * ratio - h) * 0.5);
        yMin -= d;
        yMax += d;
    }
    mapView.window[0] = xMin;
    mapView.window[1] = yMin;
    mapView.window[2] = xMax;
    mapView.window[3] = yMax;
}

void chooseDetailLevel() {
    const int32_t* full = mapView.fullWindow;
    const int32_t* window = mapView.window;
    double r = static_cast<double>(window[3] - window[1]) / static_cast<double>(full[3] - full[1]);
    // The thresholds are single-precision values: 0.1f lies just above 0.1, so
    // a ratio of exactly 0.1 still gives the most detailed level.
    uint8_t level;
    if (r < 0.1f)
        level = 5;
    else if (r < 0.2f)
        level = 4;
    else if (r < 0.4f)
        level = 3;
    else if (r < 0.6f)
        level = 2;
    else if (r < 0.8f)
        level = 1;
    else
        level = 0;
    mapView.detailLevel = level;
}

}  // namespace zwr
