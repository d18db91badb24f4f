// The page's canvas, drawn from the adapter's framebuffer (web build only).
#pragma once
#include <cstdint>

namespace zwr {

// A graphics mode of width x height starts: the canvas takes that size.
void webCanvasOpen(int width, int height);
// The graphics mode ends: the canvas is cleared.
void webCanvasClose();
// Shows the frame (width * height palette indexes, 16 RGB palette triples).
// Only the rows and columns that changed since the last frame are converted
// and drawn.
void webCanvasShow(const uint8_t* pixels, int width, int height, const uint8_t* paletteRgb);
// The next key of the page, packed as webKeyPack gives it; the planner
// waits (suspended, the page runs on) until there is one.
uint32_t webNextKey();

}  // namespace zwr
