// Indexed (palette) PNG files: the display's snapshots, and golden images of
// the tests.
#pragma once
#include <cstdint>
#include <vector>

namespace zwr {

// The standard EGA/VGA 16-colour palette: 16 RGB triples.
extern const uint8_t standardPaletteRgb[16 * 3];

// Writes w x h palette indexes (one byte per pixel, row by row) with the
// standard palette. 0 or -1.
int pngWriteIndexed(const char* path, const uint8_t* pixels, int w, int h);
// The same with a palette of `entries` RGB triples (1 to 256).
int pngWriteIndexedPalette(const char* path, const uint8_t* pixels, int w, int h, const uint8_t* paletteRgb,
                           int entries);
// The same again with palette index transparentIndex (0 to entries - 1)
// fully transparent and the others opaque: icons on any background.
int pngWriteIndexedTransparent(const char* path, const uint8_t* pixels, int w, int h,
                               const uint8_t* paletteRgb, int entries, int transparentIndex);
// Reads an indexed PNG (bit depth 1 to 8) into palette indexes, one byte per
// pixel. -1 when the file is missing, damaged or not a palette image.
int pngReadIndexed(const char* path, std::vector<uint8_t>* pixels, int* w, int* h);

}  // namespace zwr
