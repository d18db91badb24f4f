// The OSM network's stages, in the order makeOsmNetwork (osmnet.cpp) runs
// them, each taking and returning plain values:
//
//   roads read (OsmRoads)
//   -> kept ways of the kinds an attempt keeps            keptWays           (attempt.cpp)
//   -> the largest strongly connected part (StrongPart)    largestStrongPart  (strongpart.cpp)
//   -> places put on the roads (RoadsWithPlaces)           putPlacesOnRoads   (placeonroad.cpp)
//   -> kept nodes and the chains between them (KeptChains) findChains         (chains.cpp)
//   -> junction groups, merged, with radii (JunctionGroups) groupJunctions    (junctions.cpp)
//   => one Attempt per choice of road kinds, within the node budget (attempt.cpp)
//   -> the network's nodes (GeoNode per group)             networkNodes       (osmnet.cpp)
//   -> strokes: lines with carried hectometres (Strokes)   makeStrokes        (strokes.cpp)
//   -> the drawn points of merged groups                   placeGroups        (groupplace.cpp)
//   -> the hectometre fit, groups placed again (FitReport) fitAndPlace        (netfit.cpp)
//   -> shape nodes within the budget (Line::keep, value)   chooseShapes       (shapes.cpp)
//   -> the network handed to the writers (GeoNetwork)      makeLinks          (links.cpp)
// The drawing's measures (how far a drawn piece strays from its way) are in
// drawing.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zwr-build/build.h"
#include "zwr-build/netvalues.h"

namespace zwr::build::osmnet {

// The ways of kinds up to `maxRank`, as read.
std::vector<KeptWay> keptWays(const OsmRoads& roads, int maxRank);

// The plane that the place grid and the merged groups' spans are measured
// in: around the mean latitude of every node read.
Plane roadsPlane(const OsmRoads& roads);

// The kept ways with every place on the nearest point of the nearest segment
// of the largest strongly connected part: a place within a metre of a way's
// node takes that node, the others become nodes of their own (working nodes
// numbered on after the read ones) splitting the segment.
struct RoadsWithPlaces {
    std::vector<KeptWay> ways;                       // places inserted
    std::vector<std::vector<uint32_t>> placedNodes;  // the node lists of ways with places put on them
    NodeValues<GeoPoint> where;
    NodeValues<int64_t> ids;                 // OSM id per working node, 0 for places on a segment
    PlaceAt placeAt;                         // per working node: index into the places, or none
    std::vector<bool> inMain;                // per working node: in the largest strongly connected part
    std::vector<std::string> placesLeftOut;  // no road near enough
    // Only roads of the dropped pieces or roads closed to cars near enough,
    // and why each fell out ("its road is closed to cars").
    std::vector<std::string> placesCutOff, cutOffWhy;
    std::vector<std::string> placesShared;  // on the same point as another place
    // Places put more than `farMetres` from their point: "Name (1.4 km from
    // its point, on N7)"; places whose nearest road of the kinds read fell
    // out of the kept part, put on another: "Name (its own road is closed
    // to cars, put 300 m from its point on N7)"; every place's distance, for
    // the notes.
    std::vector<std::string> placesFar, placesMoved, placeDistances;
};
// Places put farther than this from their point are named in the summary.
inline constexpr double farMetres = 1000.0;
// The cells of a grid around the places that the kept ways' segments pass,
// and the roads closed to cars of the kinds kept (`maxRank`) with theirs
// (they tell why a place beside them is cut off): the heaviest part of
// putting places on roads, and one that needs no strongly connected part,
// so that it is found while that is.
struct PlaceCells;
struct PlaceCellsDeleter {
    void operator()(PlaceCells* cells) const;
};
using WaysNearPlaces = std::unique_ptr<PlaceCells, PlaceCellsDeleter>;
WaysNearPlaces waysNearPlaces(const OsmRoads& roads, const std::vector<KeptWay>& ways,
                              const std::vector<GeoNode>& places, const Plane& grid, double limitMetres,
                              int maxRank);
// (`near`: of the same ways, places, grid and limit.)
RoadsWithPlaces putPlacesOnRoads(const OsmRoads& roads, std::vector<KeptWay> ways, std::vector<bool> inMain,
                                 const std::vector<GeoNode>& places, WaysNearPlaces near, double limitMetres);
// (The same with the cells found first.)
RoadsWithPlaces putPlacesOnRoads(const OsmRoads& roads, std::vector<KeptWay> ways, std::vector<bool> inMain,
                                 const std::vector<GeoNode>& places, const Plane& grid, double limitMetres,
                                 int maxRank = 5);

// The kept nodes (ends of runs of kept segments, nodes passed more than
// once, places) and the chains between them, way after way.
struct KeptChains {
    std::vector<bool> kept;  // per working node
    std::vector<Chain> chains;
};
KeptChains findChains(const RoadsWithPlaces& roads);

// The network's nodes as groups of kept nodes: the nodes of one crossing,
// roundabout or interchange merged where that adds no move, with the radius
// each member adds to the links at it.
struct JunctionGroups {
    std::vector<std::vector<uint32_t>> members;  // per network node: its working nodes, ascending
    ByKept<uint32_t> finalNode;                  // per kept node: its node of the network
    std::shared_ptr<const KeptIndex> kept;       // which working nodes are kept
    // Per kept node: the metres a route pays for it where it enters or
    // leaves a merged group there (0 outside groups), so that a route
    // through a group pays about the length of the way it takes inside.
    ByKept<double> radius;
    size_t mergedNodes = 0, clusters = 0;
};
// (The radii are found only where the groups and `forcedPieces` more nodes
// fit within `maxNodes`: an attempt past the budget is only counted.)
JunctionGroups groupJunctions(const RoadsWithPlaces& roads, const KeptChains& chains, const Plane& grid,
                              long maxNodes, size_t forcedPieces);

// The fewest groups the junctions can make (of the nodes that short chains
// tie together, those farther apart than a group may span are in groups of
// their own): found without grouping, so that an attempt sure to need more
// nodes than the budget is not grouped at all.
// (Where the parts the short chains tie are more than `past`, their number
// is returned: the nodes within them are not counted.)
size_t leastJunctionGroups(const RoadsWithPlaces& roads, const KeptChains& chains, const Plane& grid,
                           size_t past = SIZE_MAX);

// Everything decided for one choice of road kinds, before the network's
// links and shape nodes.
struct Attempt {
    RoadsWithPlaces roads;
    std::vector<Chain> chains;
    JunctionGroups groups;
    size_t forcedPieces = 0;  // extra nodes for links longer than the file holds
    size_t droppedNodes = 0;  // nodes outside the largest strongly connected part
    size_t nodesOfWays = 0;
    // Where even the fewest groups and the forced pieces are more than the
    // budget: that many, and no groups made (an attempt only counted).
    size_t leastNodes = 0;
    bool grouped() const { return leastNodes == 0; }
    size_t nodeCount() const { return grouped() ? groups.members.size() + forcedPieces : leastNodes; }
};
Attempt buildAttempt(const OsmRoads& roads, const std::vector<GeoNode>& places,
                     const OsmNetworkOptions& options, int maxRank);

// The network's nodes: one per junction group, at its members' centre, or
// at the place among them (with the place's names); a motorway junction's
// name names its node where no place does.
std::vector<GeoNode> networkNodes(const Attempt& at, const std::vector<GeoNode>& places,
                                  const std::vector<std::pair<uint32_t, std::string>>& junctionNames);

// A chain between two different network nodes (or longer than a link may
// be), as the network draws and counts it.
struct Line {
    uint32_t chain;
    std::vector<double> cum;   // metres from the chain's start, per point
    std::vector<double> pos;   // position along the stroke, per point
    std::vector<bool> keep;    // per point: a node of the network (the ends, shape nodes)
    long first = 0, last = 0;  // values at the chain's first and last point
    size_t interior = 0;       // points kept between the ends
    std::vector<long> value;   // per kept point: its value
};

// The hectometres are carried along strokes: chains that continue one
// another (the next chain of the same way, else the straightest chain on at
// the same node, the same road name first). A kept point's value is its
// distance from the stroke's start, rounded, and a link gets the difference
// of its ends' values (`first`, `last`).
struct Strokes {
    std::vector<Line> lines;
    std::vector<uint32_t> lineOf;  // per chain: its line, or none
    size_t loops = 0;              // chains left out: inside a merged group, or back to their start
    double metresKept = 0;         // the lines' length
};
Strokes makeStrokes(const Attempt& at);

}  // namespace zwr::build::osmnet
