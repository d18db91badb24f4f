// OpenStreetMap import, the network: from the ways as read to junctions,
// places on the road, links with their true lengths and shape nodes.
//
// Steps, for the road kinds kept:
//  1. the largest strongly connected part of the graph of every OSM node
//     (one-way segments one way) is kept; the rest is dropped;
//  2. each place becomes a node on the nearest point of the nearest segment
//     of the kept part (no detour link);
//  3. ends of ways, nodes shared by ways and places are the nodes kept; a
//     chain is the run of segments of one way between two of them;
//  4. kept nodes tied by chains shorter than `shortMetres` (the nodes of one
//     crossing, roundabout or interchange) are merged, but only groups in
//     which every way in already led to every way out: the merged node
//     allows no move that was not there before (no U-turn at a dual
//     carriageway, no one-way entered the wrong way), and only where the
//     length inside is kept: each member gets a radius that the links at it
//     pay, fitted so that every move through the group pays about what it
//     drove inside;
//  5. hectometres are rounded from the cumulative length along each way at
//     every kept point, so neither junctions nor shape nodes add up rounding
//     errors along a road, and no link gets 0 hm;
//  6. the hectometres are then fitted to the routes between places (see
//     hmfit.h): each place pair's exact distance over the kept roads against
//     the planner's sum of hectometres;
//  7. a merged group is drawn at the point of its ways from which its links
//     stray least (placed again after the fit where a line the fit left
//     short of room would be drawn closer from another point, the fit then
//     made again); shape nodes are chosen by one priority queue over all
//     chains, the drawn piece farthest from the ways first, until the node
//     budget is spent.
//
// This file runs the stages (named with the values they hand on in
// osmnet.h) in order and says what they did.
#include "zwr-build/build.h"
#include "zwr-build/links.h"
#include "zwr-build/netfit.h"
#include "zwr-build/osmnet.h"
#include "zwr-build/parts.h"
#include "zwr-build/shapes.h"

namespace zwr::build {

using namespace osmnet;

namespace {

const char* rankNames[] = {"motorways",       "trunk roads",    "primary roads",
                           "secondary roads", "tertiary roads", "minor roads"};

// The length of every way, found for the ways in parts on several threads,
// then added up in the order of the ways (the same sum on any number of
// threads).
double metresRead(const OsmRoads& roads) {
    std::vector<double> metres(roads.ways.size(), 0.0);
    const size_t parts = partsFor(roads.ways.size(), 4096);
    inParts(parts, [&](size_t part) {
        for (size_t wi = partBegin(roads.ways.size(), part, parts);
             wi < partBegin(roads.ways.size(), part + 1, parts); ++wi) {
            const OsmWay& w = roads.ways[wi];
            for (size_t i = 0; i + 1 < w.nodes.size(); ++i)
                metres[wi] += greatCircleMetres(roads.where[w.nodes[i]], roads.where[w.nodes[i + 1]]);
        }
    });
    double sum = 0;
    for (double m : metres)
        sum += m;
    return sum;
}

// The attempt with the most kinds of road whose network fits within the
// node budget: the lowest kind left out, one after another, while it does
// not. With many more road nodes than the file holds, the network may need
// too many nodes with every kind of road: the attempt without the lowest
// kind is then made at the same time, on a thread of its own, so that
// dropping that kind costs no more time. (An attempt is made from what was
// read alone: both give what they would one after the other.) Returns -1
// with `error` when not even the highest kind fits.
int chooseAttempt(const OsmRoads& roads, const std::vector<GeoNode>& places, const OsmNetworkOptions& options,
                  const Say& say, Attempt* chosen, OsmNetworkReport* report, std::string* error) {
    int maxRank = 0, minRank = 5;
    for (const OsmWay& w : roads.ways) {
        maxRank = std::max(maxRank, w.rank);
        minRank = std::min(minRank, w.rank);
    }
    Attempt& at = *chosen;
    std::vector<std::pair<int, std::string>> needed;  // rank, nodes with it
    Attempt ahead;
    int aheadRank = -1;
    for (;; --maxRank) {
        if (aheadRank == maxRank) {
            at = std::move(ahead);
            ahead = Attempt{};
            aheadRank = -1;
        } else if (maxRank > minRank && roads.where.size() > manyRoadNodes) {
            at = Attempt{};
            ahead = Attempt{};
            inParts(2, [&](size_t part) {
                (part == 0 ? at : ahead) =
                    buildAttempt(roads, places, options, part == 0 ? maxRank : maxRank - 1);
            });
            aheadRank = maxRank - 1;
        } else {
            at = Attempt{};
            at = buildAttempt(roads, places, options, maxRank);
        }
        if (at.nodeCount() <= static_cast<size_t>(options.maxNodes)) {
            ahead = Attempt{};  // not needed: its memory is given back
            break;
        }
        // (An attempt cut short gives the least it would need.)
        const std::string count = (at.grouped() ? "" : "at least ") + std::to_string(at.nodeCount());
        needed.push_back({maxRank, count});
        say("with " + std::string(rankNames[maxRank]) + " the network needs " + count + " nodes, more than " +
            std::to_string(options.maxNodes));
        if (maxRank <= minRank) {
            if (error)
                *error = "--max-nodes " + std::to_string(options.maxNodes) + " is too small: the " +
                         rankNames[minRank] + " alone need " + count + " nodes (junctions and places)";
            return -1;
        }
    }
    for (const auto& [rank, count] : needed) {
        const std::string s =
            std::string(rankNames[rank]) + " left out (with them the network needed " + count + " nodes)";
        report->droppedKinds.push_back(s);
        say(s);
    }
    return 0;
}

// What the chosen attempt left out and merged.
void noteAttempt(const Attempt& at, const OsmNetworkOptions& options, const Say& say,
                 OsmNetworkReport* report) {
    if (at.droppedNodes > 0)
        say(std::to_string(at.droppedNodes) + " of " + std::to_string(at.nodesOfWays) +
            " road nodes left out: outside the largest part in which every node reaches every other");
    for (const std::string& p : at.roads.placesLeftOut)
        say("place " + p + " left out: no road of the kept part within " +
            std::to_string(static_cast<long>(options.placeLimitMetres)) + " m");
    report->placesCutOff.clear();
    for (size_t k = 0; k < at.roads.placesCutOff.size(); ++k)
        report->placesCutOff.push_back(at.roads.placesCutOff[k] + " (" + at.roads.cutOffWhy[k] + ")");
    for (const std::string& p : report->placesCutOff)
        say("place " + p + " left out, with no other road of the kept part within " +
            std::to_string(static_cast<long>(options.placeLimitMetres)) + " m");
    for (const std::string& p : at.roads.placeDistances)
        say("place " + p);
    report->placesLeftOut = at.roads.placesLeftOut;
    report->placesFar = at.roads.placesFar;
    report->placesMoved = at.roads.placesMoved;
    for (const std::string& p : at.roads.placesShared)
        say("place " + p + " left out: it lies on the same point of the road as another place");
    if (at.groups.clusters > 0)
        say(std::to_string(at.groups.mergedNodes) + " junction nodes merged into " +
            std::to_string(at.groups.clusters) + " (crossings, roundabouts and interchanges)");
}

}  // namespace

std::vector<GeoNode> osmnet::networkNodes(
    const Attempt& at, const std::vector<GeoNode>& places,
    const std::vector<std::pair<uint32_t, std::string>>& junctionNames) {
    std::vector<GeoNode> nodes;
    for (const auto& m : at.groups.members) {
        GeoNode g;
        double lat = 0, lon = 0;
        for (uint32_t i : m)
            lat += at.roads.where[i].lat, lon += at.roads.where[i].lon;
        g.at = GeoPoint{lat / static_cast<double>(m.size()), lon / static_cast<double>(m.size())};
        g.sourceId = m.size() == 1 ? at.roads.ids[m.front()] : 0;  // a merged junction is no one OSM node
        for (uint32_t i : m)
            if (at.roads.placeAt[i] != none) {
                const GeoNode& p = places[at.roads.placeAt[i]];
                g.name = p.name;
                g.extra = p.extra;
                g.place = true;
                g.at = at.roads.where[i];
            }
        nodes.push_back(std::move(g));
    }
    for (const auto& [node, name] : junctionNames) {
        if (!at.groups.kept || !at.groups.kept->has(node))
            continue;
        GeoNode& g = nodes[at.groups.finalNode[node]];
        if (g.name.empty()) {
            std::string clean = name;
            for (char& c : clean)
                if (c == '~' || c == '+' || c == '*' || c == ':')
                    c = '-';
            g.name = "~" + clean;
        }
    }
    return nodes;
}

int makeOsmNetwork(const OsmRoads& roads, const std::vector<GeoNode>& places,
                   const OsmNetworkOptions& options, GeoNetwork* network, OsmNetworkReport* report,
                   const std::function<void(const std::string&)>& note, std::string* error) {
    const Say say = [&](const std::string& s) {
        if (note)
            note(s);
    };
    report->metresRead += metresRead(roads);
    Attempt at;
    if (chooseAttempt(roads, places, options, say, &at, report, error) != 0)
        return -1;
    noteAttempt(at, options, say, report);

    // The exact distances between places, which the hectometres are fitted
    // to, depend on the kept roads alone: they are found on threads of their
    // own while the strokes and the drawing are made (neither changes `at`).
    Background<std::vector<FitPair>> truthsFound(
        [&] { return placeDistances(at, FitOptions{}.radiusMetres); });
    network->nodes = networkNodes(at, places, roads.junctionNames);
    network->roads.clear();
    for (const GeoNode& g : network->nodes)
        (g.place ? report->places : report->junctions) += 1;

    Strokes strokes = makeStrokes(at);
    report->metresKept += strokes.metresKept;
    std::vector<Line>& lines = strokes.lines;
    Drawing drawing(at, strokes, &network->nodes);
    placeGroups(drawing);
    Room room(drawing);
    fitAndPlace(
        drawing, room, lines, [&] { return truthsFound.get(); }, say);
    const std::vector<uint32_t> lacking = linesLacking(drawing, room);
    setExtents(drawing);
    keepLongPieces(at, lines, say);
    if (strokes.loops > 0)
        say(std::to_string(strokes.loops) +
            " stretches inside merged junctions or back to their own start left out");
    chooseShapes(drawing, lacking, options.maxNodes, lines, say);
    makeLinks(drawing, lines, &network->roads, report);
    return 0;
}

}  // namespace zwr::build
