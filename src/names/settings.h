// The settings file "params.ra": per road class speed, weight and cost factor,
// and the three words that choose the route criterion.
#pragma once
#include <cstdint>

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

int readSettings();
int writeSettings();
