// "bound.ra": the border outline, a plain sequence of 8-byte segments
// (x1, y1, x2, y2, signed 16-bit little-endian) with no header.
#include <cstdio>

#include "format/byteorder.h"
#include "format/dataformat.h"
#include "rawriters/rawriters.h"

namespace zwr {

namespace {

void putWord(unsigned char* p, int16_t v) {
    byteorder::putU16(p, static_cast<uint16_t>(v));
}

}  // namespace

int writeBorderFile(const std::string& path, const std::vector<WriterSegment>& segments, std::string* error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        if (error)
            *error = "cannot create " + path;
        return -1;
    }
    bool ok = true;
    for (const WriterSegment& s : segments) {
        unsigned char rec[dataformat::borderSegmentBytes];
        putWord(rec + 0, s.x1);
        putWord(rec + 2, s.y1);
        putWord(rec + 4, s.x2);
        putWord(rec + 6, s.y2);
        if (std::fwrite(rec, 1, sizeof rec, f) != sizeof rec) {
            ok = false;
            break;
        }
    }
    if (std::fclose(f) != 0)
        ok = false;
    if (!ok) {
        if (error)
            *error = "cannot write " + path;
        return -1;
    }
    return 0;
}

}  // namespace zwr
