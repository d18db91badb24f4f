// The border outline over the map.
#pragma once
#include <cstdint>

#include "format/dataformat.h"

namespace zwr {

struct BorderSegment {
    int16_t x1, y1, x2, y2;
};
static_assert(sizeof(BorderSegment) == dataformat::borderSegmentBytes);

int drawBorder();

}  // namespace zwr
