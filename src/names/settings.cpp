// The settings file "params.ra": 16 road-class entries of 4 bytes (speed,
// weight, cost factor) and the words timeRate, distanceRate, routeCriterion,
// 70 bytes little-endian.
#include "names/settings.h"

#include <cstdio>

#include "names/nameindex.h"
#include "platform/osfile.h"

RoadClassSettings* roadClassTable = nullptr;
uint16_t timeRate = 0;
uint16_t distanceRate = 0;
uint16_t routeCriterion = 0;

namespace {

constexpr int entrySize = 4;
constexpr const char* settingsFileName = "params.ra";
constexpr const char* settingsTempName = "params.ra.tmp";

bool readWord(std::FILE* file, uint16_t* value) {
    unsigned char bytes[2];
    if (std::fread(bytes, 2, 1, file) != 1)
        return false;
    *value = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    return true;
}

bool writeWord(std::FILE* file, uint16_t value) {
    unsigned char bytes[2] = {static_cast<unsigned char>(value & 0xFF),
                              static_cast<unsigned char>(value >> 8)};
    return std::fwrite(bytes, 2, 1, file) == 1;
}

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
        roadClassTable[c].costFactor = static_cast<uint16_t>(entry[2] | (entry[3] << 8));
    }
    bool complete = items == roadClassCount && readWord(file, &timeRate) && readWord(file, &distanceRate) &&
                    readWord(file, &routeCriterion);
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
        unsigned char bytes[entrySize] = {entry.speed, entry.weight,
                                          static_cast<unsigned char>(entry.costFactor & 0xFF),
                                          static_cast<unsigned char>(entry.costFactor >> 8)};
        written = std::fwrite(bytes, entrySize, 1, file) == 1;
    }
    written = written && writeWord(file, timeRate) && writeWord(file, distanceRate) &&
              writeWord(file, routeCriterion);
    written = written && osSyncFile(file) == 0;
    written = (std::fclose(file) == 0) && written;
    if (!written || osReplaceFile(tempPath, finalPath) != 0) {
        osRemoveFile(tempPath);
        return -1;
    }
    return 0;
}
