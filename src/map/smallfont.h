// Text on the map in the built-in 4x6 pixel font.
#pragma once
#include <cstdint>

namespace zwr {

extern const uint8_t smallFont[95 * 3];
using CharRenderer = int16_t (*)(int16_t x, int16_t y, uint8_t ch);
extern CharRenderer charRenderer;

int16_t drawText(int16_t x, int16_t y, const char* format, ...) __attribute__((format(printf, 3, 4)));
int16_t drawString(int16_t x, int16_t y, const char* text);
int16_t drawChar(int16_t x, int16_t y, uint8_t ch);
int16_t drawGlyph(int16_t x, int16_t y, uint8_t ch);

}  // namespace zwr
