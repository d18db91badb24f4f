// The web build has no PNG library (the page shows the canvas itself, and
// snapshots are a headless matter): every PNG file operation fails.
#include "platform/png.h"

namespace zwr {

int pngWriteIndexed(const char*, const uint8_t*, int, int) {
    return -1;
}

int pngWriteIndexedPalette(const char*, const uint8_t*, int, int, const uint8_t*, int) {
    return -1;
}

int pngReadIndexed(const char*, std::vector<uint8_t>*, int*, int*) {
    return -1;
}

}  // namespace zwr
