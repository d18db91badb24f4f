// The OSM network's last stage (links.cpp): the links of the lines with
// their shape nodes, handed to the writers as a GeoNetwork's roads.
#pragma once
#include <vector>

#include "zwr-build/drawing.h"

namespace zwr::build::osmnet {

// Appends every line's links to `roads` and its shape nodes to the
// drawing's nodes; counts them and measures the drawing in `report`.
void makeLinks(Drawing& d, const std::vector<Line>& lines, std::vector<GeoRoad>* roads,
               OsmNetworkReport* report);

}  // namespace zwr::build::osmnet
