// The settings file "params.ra": per road class speed, weight and cost factor,
// and the three words that choose the route criterion.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace zwr {

struct RoadClassSettings {
    uint8_t speed;
    uint8_t weight;
    uint16_t costFactor;
};
static_assert(sizeof(RoadClassSettings) == 4);

constexpr int roadClassCount = 16;
// 16 entries, allocated (zero-filled) by the network loader before reading.
extern RoadClassSettings* roadClassTable;
extern uint16_t timeRate;
extern uint16_t distanceRate;
extern uint16_t routeCriterion;

// The record of "params.ra" as parsed from its bytes: the entries and the
// words that the bytes hold whole, in file order. The words follow the table,
// so they count only when all 16 entries are there.
struct ParsedSettings {
    std::array<RoadClassSettings, roadClassCount> entries{};
    int entryCount = 0;  // 0 to 16
    int wordCount = 0;   // 0 to 3: timeRate, distanceRate, routeCriterion
    uint16_t timeRate = 0;
    uint16_t distanceRate = 0;
    uint16_t routeCriterion = 0;
};
// 0 when the bytes hold the whole record (more bytes are ignored), -1 when
// they are short; *out then holds what they do hold.
int parseSettings(const uint8_t* bytes, size_t size, ParsedSettings* out);

// Reads "params.ra" from the data directory: 0, or -1 when it is missing or
// short (the items read before the end stay set; settingsProblem() says
// what was wrong).
int readSettings();
// Why the last readSettings() failed, naming the file ("" after a success).
const char* settingsProblem();

// The record in the table and the words as the 70 bytes of "params.ra".
std::array<uint8_t, 70> settingsRecordBytes();

// Replaces "params.ra" with the record (osWriteFileWhole: a temporary of its
// own beside it, forced to the disk and renamed over it): 0, or -1 with the
// old file left whole. The caller holds the data directory's lock
// (DirectoryLock) from its read of the file to this write; temporaries left
// by writers that were killed are removed.
int writeSettings();

// The planner's end-of-run write: under the data directory's lock it reads
// "params.ra" as it is now and, when its speeds, weights and words are still
// those in memory, writes the cost factors computed meanwhile into it; when
// another program changed the file since, it is left alone (the factors are
// computed again from the file at every start). 0 written or nothing to
// write, 1 left alone, -1 the lock or the write failed.
int saveCostFactors();

}  // namespace zwr
