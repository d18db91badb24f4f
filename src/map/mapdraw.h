// Drawing the network and the routes, with the line clipper.
#pragma once
#include <cstdint>
#include "types.h"

namespace zwr {

struct WorldPoint {
    int32_t x, y;
};
extern WorldPoint penPoint;
extern WorldPoint lastDrawnEnd;

void drawMapContents();
void drawNetwork();
void nodeBand(uint16_t* lo, uint16_t* hi);
uint16_t findNodeByY(int32_t key);
int outcode(int32_t x, int32_t y);
int clipMoveTo(int32_t x, int32_t y);
int clipLineTo(int32_t x, int32_t y);
void penMoveTo(int32_t x, int32_t y);
void drawRoutes();
void drawLegFile(int16_t slot, int16_t leg);
void drawThickLine(WorldPoint p, WorldPoint q);
void drawStopLabels(int16_t slot);

// Marks the screen pen's position as unknown: the next penMoveTo moves it.
// Used wherever the pen is moved by other drawing or the transform changes,
// so that a line never continues from a stale screen position.
void forgetPenPosition();

}  // namespace zwr
