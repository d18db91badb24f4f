// The planner window's icon: the program's icon (tools/zwr-icon) as palette
// indexes of the standard palette, generated at build time into the window
// library, so that the window shows the same image as the installed icons.
#pragma once
#include <cstdint>

namespace zwr {

struct WindowIcon {
    int size;              // width and height in pixels
    int transparent;       // the palette index of the pixels around the icon
    const uint8_t* pixels;  // size * size indexes, row by row
};
extern const WindowIcon windowIcon;

}  // namespace zwr
