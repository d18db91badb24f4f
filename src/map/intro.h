// The intro page with its two vector pictures.
#pragma once
#include <cstdint>

namespace zwr {

struct VideoConfig;

struct IntroPicture {
    int16_t polygonCount;
    uint8_t outlined;
    const uint8_t* coloursMany;
    const uint8_t* coloursFew;
    const int32_t* points;  // x, y pairs
    const int16_t* outlineIndex;
    int32_t worldXMin, worldXMax, worldYMin, worldYMax;
};
extern const IntroPicture introPictures[2];
extern const char* const introLines[];
extern const int introLineCount;

int showIntroPage(const VideoConfig& config);
void drawTextPage(const VideoConfig& config, const char* const* lines, int lineCount);
void drawPageBox(const VideoConfig& config, int16_t left, int16_t top, int16_t width, int16_t height);
// The picture's filled polygons in `colours` (black outlines when the picture
// is outlined), through the current world window and screen rectangle.
void drawPicturePolygons(const IntroPicture& pic, const uint8_t* colours);
void drawPicture(int16_t picture, const VideoConfig& config, int16_t column, int16_t row, int16_t width,
                 int16_t height);

}  // namespace zwr
