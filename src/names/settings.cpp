// The settings file "params.ra": 16 road-class entries of 4 bytes (speed,
// weight, cost factor) and the words timeRate, distanceRate, routeCriterion,
// 70 bytes little-endian.
#include "names/settings.h"

#include <algorithm>
#include <cstdio>
#include <string>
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

namespace {

std::string lastProblem;

// What a read of "params.ra" found wrong, naming the file.
std::string describeProblem(bool opened, bool read, size_t size) {
    const std::string file = dataFilePath(settingsFileName);
    if (!opened)
        return file + " is missing";
    if (!read)
        return file + " cannot be read";
    return file + " is too short (" + std::to_string(size) + " of " +
           std::to_string(dataformat::settingsRecordBytes) + " bytes)";
}

}  // namespace

// What a short file holds is installed too: the entries and words before
// its end stay set, as a reader that stops at the end leaves them.
int readSettings() {
    if (roadClassTable == nullptr)
        return -1;
    OwnedStream file(openDataFile(settingsFileName, "rb"));
    if (!file) {
        lastProblem = describeProblem(false, false, 0);
        return -1;
    }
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
    const bool whole = read && result == 0;
    lastProblem = whole ? std::string() : describeProblem(true, read, bytes.size());
    return whole ? 0 : -1;
}

const char* settingsProblem() {
    return lastProblem.c_str();
}

std::array<uint8_t, 70> settingsRecordBytes() {
    std::array<uint8_t, 70> bytes{};
    if (roadClassTable == nullptr)
        return bytes;
    for (int c = 0; c < roadClassCount; ++c) {
        const RoadClassSettings& entry = roadClassTable[c];
        uint8_t* at = bytes.data() + c * entrySize;
        at[0] = entry.speed;
        at[1] = entry.weight;
        byteorder::putU16(at + 2, entry.costFactor);
    }
    uint8_t* at = bytes.data() + roadClassCount * entrySize;
    byteorder::putU16(at, timeRate);
    byteorder::putU16(at + 2, distanceRate);
    byteorder::putU16(at + 4, routeCriterion);
    return bytes;
}

namespace {

// The new contents go to a temporary file of a unique name beside
// "params.ra", which replaces the old file only once every item is written
// and on the disk: a failed write leaves the old settings whole.
int replaceSettingsFile(const uint8_t* bytes, size_t size) {
    char finalPath[dataPathSize];
    const int length = std::snprintf(finalPath, sizeof finalPath, "%s", dataFilePath(settingsFileName));
    if (length <= 0 || length >= static_cast<int>(sizeof finalPath))
        return -1;
    // The writers hold the lock: a temporary there is a killed writer's.
    osRemoveLeftTemporaries(finalPath);
    return osWriteFileWhole(finalPath, bytes, size, nullptr) == 0 ? 0 : -1;
}

// True when the cost factors are the only items in which a and b differ.
bool differOnlyInFactors(const uint8_t* a, const uint8_t* b) {
    for (int i = 0; i < dataformat::settingsRecordBytes; ++i) {
        const bool factorByte = i < roadClassCount * entrySize && i % entrySize >= 2;
        if (!factorByte && a[i] != b[i])
            return false;
    }
    return true;
}

}  // namespace

int writeSettings() {
    if (roadClassTable == nullptr)
        return -1;
    const std::array<uint8_t, 70> bytes = settingsRecordBytes();
    return replaceSettingsFile(bytes.data(), bytes.size());
}

int saveCostFactors() {
    if (roadClassTable == nullptr)
        return -1;
    DirectoryLock lock(dataDirectory);
    if (!lock.held())
        return -1;
    std::vector<uint8_t> now;
    if (!readDataFile(settingsFileName, &now) || now.size() < static_cast<size_t>(dataformat::settingsRecordBytes))
        return 1;
    const std::array<uint8_t, 70> mine = settingsRecordBytes();
    if (!differOnlyInFactors(now.data(), mine.data()))
        return 1;
    if (std::equal(mine.begin(), mine.end(), now.begin()))
        return 0;
    // The file as it is now, with the factors computed here; bytes after
    // the record (the reader ignores them) stay as they are.
    std::copy(mine.begin(), mine.end(), now.begin());
    return replaceSettingsFile(now.data(), now.size());
}

}  // namespace zwr
