// Map projection, viewport and zoom.
#pragma once
#include <cstdint>

namespace zwr {

// Holds both sides of the mapping done by worldToScreen. Each span is set together with its edges:
// right - left, bottom - top, and max - min.
struct MapTransform {
    int16_t screenLeft, screenTop, screenRight, screenBottom;
    int16_t screenSpanX, screenSpanY;
    int32_t worldXMin, worldYMin, worldXMax, worldYMax;
    int32_t worldSpanX, worldSpanY;
};

// fullWindow is the network's extent and window the part currently shown. detailLevel, from 0 to
// 5, selects the row of roadClassShown.
struct MapView {
    int16_t frame[4];       // left, top, right, bottom
    int32_t fullWindow[4];  // xMin, yMin, xMax, yMax
    int32_t window[4];
    uint8_t detailLevel;
    // The video mode before prepareMapView switched to graphics; shutDownMap restores it.
    int16_t recordedVideoMode;
    uint8_t mapBackground;
    uint8_t roadClassColors[16];
    uint8_t roadClassShown[6][16];
    MapTransform transform;
};
extern MapView mapView;

void setScreenRect(int16_t left, int16_t top, int16_t right, int16_t bottom);
void setWorldWindow(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax);
void worldToScreen(int32_t x, int32_t y, int16_t* sx, int16_t* sy);
int prepareMapView(double left, double top, double right, double bottom);
void clearMapFrame();
int setUpMap(double left, double top, double right, double bottom);
int drawMap(double left, double top, double right, double bottom);
void shutDownMap();
void fitWorldWindow();
void chooseDetailLevel();

}  // namespace zwr
