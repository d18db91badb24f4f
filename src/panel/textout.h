// Text at text cells of the graphics screen, and printer line output.
#pragma once
#include <cstdint>

namespace zwr {

extern int16_t currentAttr;  // initial 7

void putText(int16_t column, int16_t row, int16_t attribute, const char* text);
void printAt(int16_t column, int16_t row, int16_t attribute, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void scrollPanel(int16_t lines, int16_t left, int16_t top, int16_t right, int16_t bottom);
int printerPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

constexpr int printAtBufferSize = 86;
constexpr int printAtMaxChars = 82;
constexpr int printerBufferSize = 512;

}  // namespace zwr
