// Drawing the map's content: the road network of the shown detail level
// through a Cohen-Sutherland clipper in world coordinates, the stored routes as
// thick lines from their leg files, and the stop names in the small font.
#include "map/mapdraw.h"

#include <cstdio>

#include "map/mapview.h"
#include "map/routes.h"
#include "map/smallfont.h"
#include "names/nameindex.h"
#include "network/network.h"
#include "screen/graphics.h"

namespace zwr {

WorldPoint penPoint = {0, 0};
WorldPoint lastDrawnEnd = {0, 0};

// No point of the map lies here (coordinates are 16-bit values widened).
constexpr int32_t unknownPosition = INT32_MIN;

void forgetPenPosition() {
    lastDrawnEnd = {unknownPosition, unknownPosition};
}

void drawMapContents() {
    clearMapFrame();
    drawNetwork();
    drawRoutes();
    VideoConfig config;
    getVideoConfig(&config);
    setViewport(0, 0, config.width, config.height);
    setViewOrigin(0, 0);
}

uint16_t findNodeByY(int32_t key) {
    if (network.nodes == nullptr || network.nodeCount == 0)
        return 0;
    const uint32_t k = static_cast<uint32_t>(key);
    uint32_t lo = 0, hi = network.nodeCount - 1u;
    while (hi > lo) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (network.nodes[mid].y < k)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (network.nodes[lo].y > k && lo > 0)
        --lo;
    return static_cast<uint16_t>(lo);
}

void nodeBand(uint16_t* lo, uint16_t* hi) {
    const int32_t* window = mapView.window;
    const int32_t* full = mapView.fullWindow;
    uint16_t l = window[1] < full[1] ? 0 : findNodeByY(window[1] + 1);
    uint16_t h = window[3] > full[3] ? network.nodeCount : findNodeByY(window[3] - 1);
    if (lo != nullptr)
        *lo = l;
    if (hi != nullptr)
        *hi = h;
}

void drawNetwork() {
    if (network.nodes == nullptr || network.links == nullptr)
        return;
    uint16_t lo, hi;
    nodeBand(&lo, &hi);
    const uint8_t* shown = mapView.roadClassShown[mapView.detailLevel < 6 ? mapView.detailLevel : 5];
    for (uint32_t a = lo; a < hi; ++a) {
        uint32_t end = firstLink(a + 1);
        for (uint32_t i = firstLink(a); i < end; ++i) {
            const LinkRecord& link = network.links[i];
            uint32_t j = link.farNode;
            // Each road is stored at both its ends: draw it from its lower end,
            // or from this end when the other lies before the band.
            if (!(j > a || j < lo))
                continue;
            if (j >= network.nodeCount)
                continue;
            if (!shown[link.roadClass])
                continue;
            setColor(mapView.roadClassColors[link.roadClass]);
            clipMoveTo(network.nodes[a].x, network.nodes[a].y);
            clipLineTo(network.nodes[j].x, network.nodes[j].y);
        }
    }
}

int outcode(int32_t x, int32_t y) {
    const MapTransform& t = mapView.transform;
    int code = 0;
    if (x < t.worldXMin)
        code = 1;
    else if (x > t.worldXMax)
        code = 2;
    if (y < t.worldYMin)
        code |= 4;
    else if (y > t.worldYMax)
        code |= 8;
    return code;
}

void penMoveTo(int32_t x, int32_t y) {
    if (x == lastDrawnEnd.x && y == lastDrawnEnd.y)
        return;  // the pen already stands there
    int16_t sx, sy;
    worldToScreen(x, y, &sx, &sy);
    moveTo(sx, sy);
    lastDrawnEnd = {x, y};
}

int clipMoveTo(int32_t x, int32_t y) {
    penPoint = {x, y};
    if (outcode(x, y) != 0)
        return -1;
    penMoveTo(x, y);
    return 0;
}

// The crossing of the segment (a0, b0)-(a1, b1) with the line a = edge, as
// b0 + (edge - a0) * (b1 - b0) / (a1 - a0), truncating toward zero. The product
// is formed in 64 bits: for far-apart points near the ends of the coordinate
// range it does not fit in 32; where it does, the result is the same.
static int32_t crossing(int32_t edge, int32_t a0, int32_t b0, int32_t a1, int32_t b1) {
    int64_t product = (static_cast<int64_t>(edge) - a0) * (static_cast<int64_t>(b1) - b0);
    return static_cast<int32_t>(b0 + product / (static_cast<int64_t>(a1) - a0));
}

int clipLineTo(int32_t x, int32_t y) {
    const MapTransform& t = mapView.transform;
    WorldPoint p0 = penPoint;
    WorldPoint p1 = {x, y};
    penPoint = p1;
    int c0 = outcode(p0.x, p0.y);
    int c1 = outcode(p1.x, p1.y);
    // Each pass puts one end on an edge of the window; a window the right way
    // round needs at most four. The bound keeps a window given inside out (or
    // any other impossible case) from looping.
    for (int pass = 0; c0 != 0 || c1 != 0; ++pass) {
        if ((c0 & c1) != 0 || pass >= 8)
            return -1;
        int c = c0 != 0 ? c0 : c1;
        int32_t cx, cy;
        if (c & 3) {
            if (p1.x == p0.x)
                return -1;
            cx = (c & 1) ? t.worldXMin : t.worldXMax;
            cy = crossing(cx, p0.x, p0.y, p1.x, p1.y);
        } else {
            if (p1.y == p0.y)
                return -1;
            cy = (c & 4) ? t.worldYMin : t.worldYMax;
            cx = crossing(cy, p0.y, p0.x, p1.y, p1.x);
        }
        if (c == c0) {
            p0 = {cx, cy};
            c0 = outcode(cx, cy);
        } else {
            p1 = {cx, cy};
            c1 = outcode(cx, cy);
        }
    }
    penMoveTo(p0.x, p0.y);
    int16_t sx, sy;
    worldToScreen(p1.x, p1.y, &sx, &sy);
    lineTo(sx, sy);
    lastDrawnEnd = p1;
    return 0;
}

void drawRoutes() {
    for (int16_t slot = 0; slot < routeSlotCount; ++slot) {
        const NodeId* stops = routeSlots[slot].stops;
        if (stops == nullptr)
            continue;
        for (int16_t leg = 0; stops[leg] != noNode && stops[leg + 1] != noNode; ++leg)
            drawLegFile(slot, leg);
        drawStopLabels(slot);
    }
    // The route lines moved the screen pen away from the last drawn end.
    forgetPenPosition();
}

// The colour of a route's lines or names as it can show: a screen of fewer
// than 16 colours would show the slot's colours (yellow, light green) as its
// background, so they are drawn in colour 1 there, as the roads are.
static int16_t routeColourShown(int16_t colour) {
    VideoConfig config;
    getVideoConfig(&config);
    return config.colours < 16 ? 1 : colour;
}

static WorldPoint nodePoint(NodeId n) {
    return {network.nodes[n].x, network.nodes[n].y};
}

void drawLegFile(int16_t slot, int16_t leg) {
    if (slot < 0 || slot >= routeSlotCount || network.nodes == nullptr)
        return;
    std::vector<NodeId> path;
    if (!readLegFile(slot, leg, &path))
        return;
    setColor(routeColourShown(routeSlots[slot].routeColor));
    for (size_t i = 1; i < path.size(); ++i)
        drawThickLine(nodePoint(path[i - 1]), nodePoint(path[i]));
}

void drawThickLine(WorldPoint p, WorldPoint q) {
    int16_t sx, sy, tx, ty;
    worldToScreen(p.x, p.y, &sx, &sy);
    worldToScreen(q.x, q.y, &tx, &ty);
    static const int16_t offsets[5][2] = {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& o : offsets) {
        moveTo(static_cast<int16_t>(sx + o[0]), static_cast<int16_t>(sy + o[1]));
        lineTo(static_cast<int16_t>(tx + o[0]), static_cast<int16_t>(ty + o[1]));
    }
}

void drawStopLabels(int16_t slot) {
    if (slot < 0 || slot >= routeSlotCount)
        return;
    const RouteSlot& route = routeSlots[slot];
    if (route.stops == nullptr || network.nodes == nullptr)
        return;
    setColor(routeColourShown(route.labelColor));
    for (int i = 0; route.stops[i] != noNode; ++i) {
        NodeId n = route.stops[i];
        if (n >= network.nodeCount)
            continue;
        const char* name = placeNameOfNode(n);
        if (name == nullptr)
            continue;
        while (*name == ':')
            ++name;
        int length = 0;
        while (name[length] != '\0' && name[length] != ':')
            ++length;
        int16_t sx, sy;
        worldToScreen(network.nodes[n].x, network.nodes[n].y, &sx, &sy);
        drawText(sx, sy, "%.*s", length, name);
    }
}

}  // namespace zwr
