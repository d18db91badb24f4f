// The border outline over the map.
#pragma once
#include <cstdint>

struct BorderSegment {
    int16_t x1, y1, x2, y2;
};
static_assert(sizeof(BorderSegment) == 8);

int drawBorder();
