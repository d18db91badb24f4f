// The character service's glyphs, generated at build time from the console
// fonts: code page 437, one byte per pixel row, bit 7 the leftmost pixel.
#pragma once
#include <cstdint>

namespace zwr {

extern const uint8_t fontCells16[256 * 16];
extern const uint8_t fontCells14[256 * 14];
extern const uint8_t fontCells8[256 * 8];

}  // namespace zwr
