// OSM network stage: one attempt, the network's nodes for one choice of road
// kinds. Runs the stages from the ways read to the junction groups (see
// osmnet.h) and keeps what the network is made from.
#include "zwr-build/osmnet.h"
#include "zwr-build/parts.h"

#include <algorithm>

namespace zwr::build::osmnet {

std::vector<KeptWay> keptWays(const OsmRoads& roads, int maxRank) {
    size_t count = 0;
    for (const OsmWay& w : roads.ways)
        count += w.rank <= maxRank ? 1 : 0;
    std::vector<KeptWay> ways;
    ways.reserve(count);
    for (const OsmWay& w : roads.ways)
        if (w.rank <= maxRank)
            ways.push_back(KeptWay{w.nodes, &w.name, w.roadClass, w.forward, w.backward});
    return ways;
}

Plane roadsPlane(const OsmRoads& roads) {
    double latSum = 0;
    for (const GeoPoint& p : roads.where)
        latSum += p.lat;
    return Plane(roads.where.empty() ? 0.0 : latSum / static_cast<double>(roads.where.size()));
}

Attempt buildAttempt(const OsmRoads& roads, const std::vector<GeoNode>& places,
                     const OsmNetworkOptions& options, int maxRank) {
    Attempt at;
    std::vector<KeptWay> ways = keptWays(roads, maxRank);
    const Plane grid = roadsPlane(roads);
    // The largest strongly connected part (being found beside where it
    // could be), and the cells the ways pass near the places: side by side
    // where the roads are few, else one after the other (so that their
    // memory is not held at once).
    StrongPart part;
    WaysNearPlaces near;
    auto findPart = [&] {
        part = options.takeStrongPart && options.strongPartRank == maxRank ? options.takeStrongPart()
                                                                            : largestStrongPart(roads, maxRank);
    };
    auto cells = [&] { near = waysNearPlaces(roads, ways, places, grid, options.placeLimitMetres, maxRank); };
    if (roads.where.size() <= manyRoadNodes) {
        inParts(2, [&](size_t p) { p == 0 ? cells() : findPart(); });
    } else {
        findPart();
        cells();
    }
    at.nodesOfWays = part.nodesOfWays;
    at.droppedNodes = part.droppedNodes;
    at.roads = putPlacesOnRoads(roads, std::move(ways), std::move(part.inMain), places, std::move(near),
                                options.placeLimitMetres);
    KeptChains chains = findChains(at.roads);
    // Links longer than the file holds need nodes between.
    for (const Chain& ch : chains.chains)
        at.forcedPieces += static_cast<size_t>(ch.metres / pieceMetres);
    // An attempt sure to need more nodes than the budget is not grouped.
    // (The groups are never more than the kept nodes: where those fit, the
    // groups do, and the fewest groups need not be counted.)
    const size_t budget = static_cast<size_t>(options.maxNodes);
    const size_t keptNodes = static_cast<size_t>(std::count(chains.kept.begin(), chains.kept.end(), true));
    if (keptNodes + at.forcedPieces > budget)
        if (const size_t least =
                leastJunctionGroups(at.roads, chains, grid, budget - std::min(budget, at.forcedPieces)) +
                at.forcedPieces;
            least > budget) {
            at.leastNodes = least;
            return at;
        }
    at.groups = groupJunctions(at.roads, chains, grid, options.maxNodes, at.forcedPieces);
    at.chains = std::move(chains.chains);
    // (Which nodes are in the part is not needed after the chains.)
    std::vector<bool>().swap(at.roads.inMain);
    return at;
}

}  // namespace zwr::build::osmnet
