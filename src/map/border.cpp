// The border outline: white lines from "bound.ra" drawn over the map through
// the map's clipper.
#include "map/border.h"

#include <cstdio>

#include "map/graphics.h"
#include "format/byteorder.h"
#include "format/dataformat.h"
#include "map/mapdraw.h"
#include "map/mapview.h"
#include "map/routes.h"
#include "network/network.h"

namespace zwr {

int drawBorder() {
    std::FILE* stream = openMapFile(getDataDirectory(), dataformat::borderFile, "rb");
    if (stream == nullptr)
        return -1;
    setColor(15);
    // Other drawing may have moved the screen pen since the map was drawn.
    forgetPenPosition();
    unsigned char record[sizeof(BorderSegment)];
    while (std::fread(record, 1, sizeof record, stream) == sizeof record) {
        BorderSegment s = {byteorder::getI16(record), byteorder::getI16(record + 2),
                           byteorder::getI16(record + 4), byteorder::getI16(record + 6)};
        if (s.y2 < mapView.window[1])
            continue;  // quick test: ends below the window
        clipMoveTo(s.x1, s.y1);
        clipLineTo(s.x2, s.y2);
    }
    std::fclose(stream);
    return 0;
}

}  // namespace zwr
