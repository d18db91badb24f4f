// The OSM network's hectometre stage (netfit.cpp): the exact distances
// between places, and the fit of the links' hectometres to them.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "zwr-build/drawing.h"
#include "zwr-build/hmfit.h"

namespace zwr::build::osmnet {

using Say = std::function<void(const std::string&)>;

// The exact distances between places over the kept roads (every chain at
// its own length, merged groups not yet merged), within `radius`: what the
// hectometres are fitted to.
std::vector<FitPair> placeDistances(const Attempt& at, double radius);

// The lines' hectometres (`Line::last`) fitted to the place pairs'
// distances, which `takeTruths` gives when first needed; the merged groups a
// line short of room cannot be drawn within the aim from are placed again
// and the fit made again (where the drawing can be exact). Says what it did.
FitReport fitAndPlace(Drawing& d, Room& room, std::vector<Line>& lines,
                      const std::function<std::vector<FitPair>()>& takeTruths, const Say& say);

}  // namespace zwr::build::osmnet
