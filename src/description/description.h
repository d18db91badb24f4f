// The route description table, its drawing in the panel and the totals.
#pragma once
#include <cstdint>
#include "types.h"

namespace zwr {

#pragma pack(push, 1)
struct DescriptionRow {
    char location[26];
    char road[21];
    uint16_t legMinutes;
    uint16_t legDistance;
};
#pragma pack(pop)
static_assert(sizeof(DescriptionRow) == 51);

constexpr int maxDescriptionRows = 249;

constexpr int descriptionTableRows = 250;
// 250 rows of 51 bytes, allocated by the start-up and freed by its clean-up
// (or a program's own table); no description is built while it is null.
extern DescriptionRow* descriptionTable;

// What shown distances are divided by (1.0 unless the command line gives
// another); set by the program before a description is built.
extern double distanceDivisor;

extern uint16_t routeMinutes;
extern uint16_t routeDistance;
// The node of each row of the description built last, for programs that put
// the rows on a map.
extern NodeId descriptionRowNodes[maxDescriptionRows];

// Shown distance in tenths: (hectometres / distanceDivisor + 0.5) truncated to 16 bits.
uint16_t shownDistance(uint16_t hectometres);

// A place's name as the description shows it in its rows: the first token
// of the name (the list markers ~ + * before it skipped, cut at the next
// one), at most 25 characters. False, with out empty, for a node without a
// name or a name of markers only.
using ShownPlaceName = char[sizeof(DescriptionRow::location)];
bool copyShownPlaceName(ShownPlaceName& out, NodeId node);

int16_t buildDescription(NodeId from, NodeId to, int16_t mode);
int compareTokens(const char* a, const char* b);
void showBuiltRow(int16_t count, bool locationOnly);
void drawDescriptionRow(int16_t line, int16_t row, bool locationOnly);
void drawRouteTotals();

}  // namespace zwr
