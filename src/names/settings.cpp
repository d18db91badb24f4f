// The settings file "params.ra": 16 road-class entries of 4 bytes (speed,
// weight, cost factor) and the words timeRate, distanceRate, routeCriterion,
// 70 bytes little-endian.
#include "names/settings.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "format/byteorder.h"
#include "format/dataformat.h"
#include "names/nameindex.h"
#include "platform/filebytes.h"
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
using byteorder::writeU16;

}  // namespace

// "params.ra" holds one record of 70 bytes: the table and the three words.
static_assert(dataformat::settingsRecordBytes == 70 && roadClassCount * entrySize + 3 * 2 == 70);

int parseSettings(const uint8_t* bytes, size_t size, ParsedSettings* out) {
    *out = ParsedSettings{};
    if (bytes == nullptr)
        size = 0;
    const size_t entries = std::min<size_t>(size / entrySize, roadClassCount);
    for (size_t c = 0; c < entries; ++c) {
        const uint8_t* entry = bytes + c * entrySize;
        out->entries[c] = {entry[0], entry[1], byteorder::getU16(entry + 2)};
    }
    out->entryCount = static_cast<int>(entries);
    if (entries == roadClassCount) {
        uint16_t* words[] = {&out->timeRate, &out->distanceRate, &out->routeCriterion};
        const uint8_t* at = bytes + roadClassCount * entrySize;
        const size_t left = size - roadClassCount * entrySize;
        for (size_t w = 0; w < 3 && 2 * (w + 1) <= left; ++w, at += 2) {
            *words[w] = byteorder::getU16(at);
            out->wordCount = static_cast<int>(w + 1);
        }
    }
    return out->wordCount == 3 ? 0 : -1;
}

// What a short file holds is installed too: the entries and words before
// its end stay set, as a reader that stops at the end leaves them.
int readSettings() {
    if (roadClassTable == nullptr)
        return -1;
    OwnedStream file(openDataFile(settingsFileName, "rb"));
    if (!file)
        return -1;
    std::vector<uint8_t> bytes;
    const bool read = readStreamBytes(file.get(), &bytes);
    ParsedSettings parsed;
    const int result = parseSettings(bytes.data(), bytes.size(), &parsed);
    for (int c = 0; c < parsed.entryCount; ++c)
        roadClassTable[c] = parsed.entries[static_cast<size_t>(c)];
    uint16_t* words[] = {&timeRate, &distanceRate, &routeCriterion};
    const uint16_t values[] = {parsed.timeRate, parsed.distanceRate, parsed.routeCriterion};
    for (int w = 0; w < parsed.wordCount; ++w)
        *words[w] = values[w];
    return read ? result : -1;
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
