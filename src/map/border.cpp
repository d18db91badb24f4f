// The border outline: white lines from "bound.ra" drawn over the map through
// the map's clipper.
#include "map/border.h"

#include <cstdio>

#include "format/byteorder.h"
#include "format/dataformat.h"
#include "map/mapdraw.h"
#include "map/mapview.h"
#include "map/routes.h"
#include "network/network.h"
#include "platform/filebytes.h"
#include "screen/graphics.h"

namespace zwr {

std::vector<BorderSegment> parseBorder(const uint8_t* bytes, size_t size) {
    std::vector<BorderSegment> segments;
    if (bytes == nullptr)
        return segments;
    constexpr size_t record = sizeof(BorderSegment);
    segments.reserve(size / record);
    for (const uint8_t* at = bytes; size - static_cast<size_t>(at - bytes) >= record; at += record)
        segments.push_back({byteorder::getI16(at), byteorder::getI16(at + 2), byteorder::getI16(at + 4),
                            byteorder::getI16(at + 6)});
    return segments;
}

void drawBorderSegments(const std::vector<BorderSegment>& segments) {
    setColor(15);
    // Other drawing may have moved the screen pen since the map was drawn.
    forgetPenPosition();
    for (const BorderSegment& s : segments) {
        if (s.y2 < mapView.window[1])
            continue;  // quick test: ends below the window
        clipMoveTo(s.x1, s.y1);
        clipLineTo(s.x2, s.y2);
    }
}

int drawBorder() {
    OwnedStream stream(openMapFile(getDataDirectory(), dataformat::borderFile, "rb"));
    if (!stream)
        return -1;
    // A read error ends the outline where it happens, as the end of the file does.
    std::vector<uint8_t> bytes;
    readStreamBytes(stream.get(), &bytes);
    drawBorderSegments(parseBorder(bytes.data(), bytes.size()));
    return 0;
}

}  // namespace zwr
