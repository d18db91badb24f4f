// The settings file "params.ra": per road class speed, weight and cost factor,
// and the three words that choose the route criterion.
#pragma once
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

// Reads "params.ra" from the data directory: 0, or -1 when it is missing or
// short (the items read before the end stay set).
int readSettings();
// Writes the record to "params.ra.tmp" beside it, forces it to the disk and
// renames it over "params.ra": 0, or -1 with the old file left whole.
int writeSettings();

}  // namespace zwr
