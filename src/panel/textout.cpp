// Text at text cells of the graphics screen, and the printer line output.
//
// Screen text goes through the display's character service: each cell of a
// text is first painted as a solid block (character 219) in the background
// colour, then the glyph is written on top, opaque when the background is 0
// and by XOR otherwise, so that glyph pixels end up in the foreground colour.
#include "panel/textout.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/display.h"
#include "platform/printerport.h"

namespace zwr {

int16_t currentAttr = 7;

namespace {

constexpr uint8_t fullBlock = 219;
constexpr uint8_t xorWrite = 0x80;

// The printer line buffer, reused by every printerPrint call. It holds the
// longest printout line (a row of the description with a long place name).
char printerLine[printerBufferSize];

}  // namespace

void putText(int16_t column, int16_t row, int16_t attribute, const char* text) {
    if (text == nullptr || text[0] == '\0')
        return;
    if (attribute != 0)
        currentAttr = attribute;

    const int16_t col = static_cast<int16_t>(column & 0xFF);
    const int16_t line = static_cast<int16_t>(row & 0xFF);
    const size_t length = std::strlen(text);
    const uint8_t attr = static_cast<uint8_t>(currentAttr & 0xFF);
    const uint8_t background = static_cast<uint8_t>(attr >> 4);
    const uint8_t foreground = static_cast<uint8_t>(attr & 0x0F);

    // Every cell of the text becomes a solid block of the background colour.
    displaySetCursor(col, line);
    displayWriteChar(fullBlock, background, static_cast<int16_t>(length > 0x7FFF ? 0x7FFF : length));

    // On a coloured background the glyph is combined by XOR: background XOR
    // (foreground XOR background) is the foreground colour.
    uint8_t glyphColour = static_cast<uint8_t>(foreground ^ background);
    if (attr >= 16)
        glyphColour = static_cast<uint8_t>(glyphColour | xorWrite);

    for (size_t i = 0; i < length; i++) {
        displaySetCursor(static_cast<int16_t>(col + i), line);
        displayWriteChar(static_cast<uint8_t>(text[i]), glyphColour, 1);
    }
}

void printAt(int16_t column, int16_t row, int16_t attribute, const char* format, ...) {
    char buffer[printAtBufferSize];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        buffer[0] = '\0';
    // At most printAtMaxChars characters of a formatted text are drawn.
    for (int i = printAtMaxChars; i < printAtBufferSize; i++)
        buffer[i] = '\0';
    putText(column, row, attribute, buffer);
}

void scrollPanel(int16_t lines, int16_t left, int16_t top, int16_t right, int16_t bottom) {
    const bool up = lines > 0;
    const int16_t count = static_cast<int16_t>(up ? lines : -lines);
    const uint8_t fill = static_cast<uint8_t>((currentAttr & 0xFF) >> 4);
    displayScrollText(up, count, left, top, right, bottom, fill);
}

int printerPrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(printerLine, sizeof printerLine, format, args);
    va_end(args);
    if (n < 0) {
        printerLine[0] = '\0';
        return -1;
    }
    // A line longer than the buffer is cut; only what the buffer holds is sent.
    const int length = n < printerBufferSize ? n : printerBufferSize - 1;
    for (int i = 0; i < length; i++)
        printerPortWrite(static_cast<uint8_t>(printerLine[i]));
    return length;
}

}  // namespace zwr
