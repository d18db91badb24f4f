// The border outline over the map.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/dataformat.h"

namespace zwr {

struct BorderSegment {
    int16_t x1, y1, x2, y2;
};
static_assert(sizeof(BorderSegment) == dataformat::borderSegmentBytes);

// The segments of "bound.ra" in its bytes: every whole record, in file order
// (a trailing part shorter than a record is ignored).
std::vector<BorderSegment> parseBorder(const uint8_t* bytes, size_t size);
// Draws segments in white over the map through the map's clipper, passing
// over those that end below the shown window.
void drawBorderSegments(const std::vector<BorderSegment>& segments);
// Reads, parses and draws "bound.ra" of the data directory: -1 when it cannot
// be opened (nothing drawn), 0 otherwise.
int drawBorder();

}  // namespace zwr
