// The settings file "params.ra": 16 road-class entries of 4 bytes (speed,
// weight, cost factor) and the words timeRate, distanceRate, routeCriterion,
// 70 bytes little-endian.
#include "names/settings.h"

#include <cstdio>

#include "format/byteorder.h"
#include "format/dataformat.h"
#include "names/nameindex.h"
#include "platform/osfile.h"

namespace zwr {

RoadClassSettings* roadClassTable = nullptr;
uint16_t timeRate = 0;
uint16_t distanceRate = 0;
uint16_t routeCriterion = 0;

namespace {

constexpr int entrySize = dataformat::settingsEntryBytes;
constexpr const char* settingsFileName = dataformat::settingsFile;
constexpr const char* settingsTempName = dataformat::settingsTempFile;
using byteorder::readU16;
using byteorder::writeU16;

}  // namespace

int readSettings() {
    if (roadClassTable == nullptr)
        return -1;
    std::FILE* file = openDataFile(settingsFileName, "rb");
    if (file == nullptr)
        return -1;
    unsigned char bytes[roadClassCount * entrySize];
    size_t items = std::fread(bytes, entrySize, roadClassCount, file);
    // Entries read so far stay in the table, even when the file is short.
    for (size_t c = 0; c < items; ++c) {
        const unsigned char* entry = bytes + c * entrySize;
        roadClassTable[c].speed = entry[0];
        roadClassTable[c].weight = entry[1];
        roadClassTable[c].costFactor = byteorder::getU16(entry + 2);
    }
    bool complete = items == roadClassCount && readU16(file, &timeRate) && readU16(file, &distanceRate) &&
                    readU16(file, &routeCriterion);
    std::fclose(file);
    return complete ? 0 : -1;
}

// The new contents go to a temporary file beside "params.ra", which replaces
// the old file only once every item is written and on the disk: a failed
// write leaves the old settings whole.
int writeSettings() {
    if (roadClassTable == nullptr)
        return -1;
    char finalPath[dataPathSize];
    char tempPath[dataPathSize];
    std::snprintf(finalPath, sizeof finalPath, "%s", dataFilePath(settingsFileName));
    std::snprintf(tempPath, sizeof tempPath, "%s", dataFilePath(settingsTempName));
    if (finalPath[0] == '\0' || tempPath[0] == '\0')
        return -1;
    std::FILE* file = std::fopen(tempPath, "wb");
    if (file == nullptr)
        return -1;
    bool written = true;
    for (int c = 0; c < roadClassCount && written; ++c) {
        const RoadClassSettings& entry = roadClassTable[c];
        unsigned char bytes[entrySize] = {entry.speed, entry.weight};
        byteorder::putU16(bytes + 2, entry.costFactor);
        written = std::fwrite(bytes, entrySize, 1, file) == 1;
    }
    written =
        written && writeU16(file, timeRate) && writeU16(file, distanceRate) && writeU16(file, routeCriterion);
    written = written && osSyncFile(file) == 0;
    written = (std::fclose(file) == 0) && written;
    if (!written || osReplaceFile(tempPath, finalPath) != 0) {
        osRemoveFile(tempPath);
        return -1;
    }
    return 0;
}

}  // namespace zwr
