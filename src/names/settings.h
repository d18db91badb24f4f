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
// short (the items read before the end stay set).
int readSettings();
// Writes the record to "params.ra.tmp" beside it, forces it to the disk and
// renames it over "params.ra": 0, or -1 with the old file left whole.
int writeSettings();

}  // namespace zwr
