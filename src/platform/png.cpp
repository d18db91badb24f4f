// Indexed PNG reading and writing with libpng.
#include "platform/png.h"

#include "platform/display.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

namespace zwr {

namespace {

// Errors end the operation quietly (the caller gets -1); warnings are dropped.
void quietError(png_structp png, png_const_charp) {
    // png_longjmp returns to the setjmp of the calling function. That function frees the libpng
    // structures, closes the file and returns -1; the message is dropped.
    png_longjmp(png, 1);
}

void quietWarning(png_structp, png_const_charp) {}

}  // namespace

int pngWriteIndexed(const char* path, const uint8_t* pixels, int w, int h) {
    // Writes a palette of the 16 standard entries.
    return pngWriteIndexedPalette(path, pixels, w, h, standardPaletteRgb, 16);
}

int pngWriteIndexedPalette(const char* path, const uint8_t* pixels, int w, int h, const uint8_t* paletteRgb,
                           int entries) {
    return pngWriteIndexedTransparent(path, pixels, w, h, paletteRgb, entries, -1);
}

// transparentIndex -1: every entry opaque (no transparency chunk).
int pngWriteIndexedTransparent(const char* path, const uint8_t* pixels, int w, int h,
                               const uint8_t* paletteRgb, int entries, int transparentIndex) {
    // These checks keep the palette copy and the alpha loop below within their 256-entry arrays.
    if (!path || !pixels || !paletteRgb || w <= 0 || h <= 0 || entries < 1 || entries > 256 ||
        transparentIndex < -1 || transparentIndex >= entries)
        return -1;
    std::FILE* f = std::fopen(path, "wb");
    if (!f)
        return -1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(f);
        return -1;
    }
    // setjmp returns nonzero when quietError jumps back. From this point both structures exist and
    // are freed on that path.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return -1;
    }
    png_init_io(png, f);
    // Bit depth 8 with the palette type stores one index per byte, matching the layout of
    // `pixels`, so rows are passed straight through.
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (int i = 0; i < entries; ++i) {
        palette[i].red = paletteRgb[3 * i];
        palette[i].green = paletteRgb[3 * i + 1];
        palette[i].blue = paletteRgb[3 * i + 2];
    }
    png_set_PLTE(png, info, palette, entries);
    if (transparentIndex >= 0) {
        // Alpha of the entries up to the transparent one; later ones are opaque.
        png_byte alpha[256];
        // tRNS needs alphas only up to the transparent entry. For example, transparentIndex 3
        // writes 255, 255, 255, 0, and entries 4 and up stay opaque.
        for (int i = 0; i <= transparentIndex; ++i)
            alpha[i] = i == transparentIndex ? 0 : 255;
        png_set_tRNS(png, info, alpha, transparentIndex + 1, nullptr);
    }
    png_write_info(png, info);
    for (int y = 0; y < h; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels + static_cast<size_t>(y) * w));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes are written out at fclose, so its failure also gives -1.
    return std::fclose(f) == 0 ? 0 : -1;
}

int pngReadIndexed(const char* path, std::vector<uint8_t>* pixels, int* w, int* h) {
    if (!path || !pixels || !w || !h)
        return -1;
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return -1;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::fclose(f);
        return -1;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return -1;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    int colourType = png_get_color_type(png, info);
    int depth = png_get_bit_depth(png, info);
    // Only palette images are accepted. The 16384 limit on each side caps the buffer at
    // 268,435,456 bytes.
    if (colourType != PNG_COLOR_TYPE_PALETTE || width == 0 || height == 0 || width > 16384 ||
        height > 16384) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return -1;
    }
    // png_set_packing widens 1, 2 or 4-bit indexes to one byte each, so each row fills exactly
    // `width` bytes.
    if (depth < 8)
        png_set_packing(png);  // one index per byte
    // Interlaced images need 7 passes, and each pass rereads every row into the same buffer,
    // adding pixels. Other images take 1 pass.
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    pixels->assign(static_cast<size_t>(width) * height, 0);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, pixels->data() + static_cast<size_t>(y) * width, nullptr);
    // A failure while rows are read returns -1 with `pixels` already resized and partly filled,
    // while *w and *h keep their old values.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    *w = static_cast<int>(width);
    *h = static_cast<int>(height);
    return 0;
}

namespace {
// Snapshots are written as PNG files wherever this file is linked: the
// libraries' CMakeLists.txt force it into every program of zwr_system (by the
// symbol below), and only there.
const bool snapshotsInstalled = (displaySetSnapshotPictureWriter(pngWriteIndexedPalette), true);
}  // namespace

}  // namespace zwr

// The symbol that links this file in (see src/platform/CMakeLists.txt).
extern "C" const bool zwrPngSnapshots = zwr::snapshotsInstalled;
