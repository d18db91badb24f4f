// The OSM network's shape-node stage (shapes.cpp) and the last steps of the
// drawing before it.
#pragma once
#include <vector>

#include "zwr-build/drawing.h"
#include "zwr-build/netfit.h"

namespace zwr::build::osmnet {

// The lines short of room with room for a shape node at all (where the
// drawing can be exact): their shape nodes are placed best.
std::vector<uint32_t> linesLacking(const Drawing& d, Room& room);

// The area a merged group stands for: out to its farthest member from where
// it is drawn (its links' first metres there are the junction's own, not a
// road's).
void setExtents(Drawing& d);

// Keeps the points that cut a line into pieces no longer than the file
// holds, and says how many short links stay and what they cost.
void keepLongPieces(const Attempt& at, std::vector<Line>& lines, const Say& say);

// Keeps the shape nodes within `maxNodes` (`Line::keep`, `Line::interior`)
// and gives every kept point its value (`Line::value`).
void chooseShapes(const Drawing& d, const std::vector<uint32_t>& lacking, long maxNodes,
                  std::vector<Line>& lines, const Say& say);

}  // namespace zwr::build::osmnet
