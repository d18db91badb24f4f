// The OSM network's stages (tools/zwr-build/osmnet.h) one by one, each
// through the values it hands on, on small roads laid out here in metres: a
// roundabout, a dual carriageway, a road crossed by side roads, a winding
// chain with more bends than the node budget holds. (The whole import is
// tested against independent references in osm_test.cpp, osm_truth_test.cpp
// and osm_drawn_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <queue>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "zwr-build/build.h"
#include "zwr-build/hmfit.h"
#include "zwr-build/osmnet.h"
#include "zwr-build/parts.h"
#include "zwr-build/shapes.h"

namespace zwr {

using namespace build;
using namespace build::osmnet;

namespace {

// Roads laid out in metres east (x) and north (y) of a point in the
// Netherlands.
struct Layout {
    OsmRoads roads;
    std::vector<GeoNode> places;

    static GeoPoint at(double x, double y) {
        const double lat0 = 52.0, lon0 = 5.0, perDegree = 6371008.8 * M_PI / 180.0;
        return GeoPoint{lat0 + y / perDegree, lon0 + x / (perDegree * std::cos(lat0 * M_PI / 180.0))};
    }
    uint32_t node(double x, double y) {
        roads.where.push_back(at(x, y));
        roads.ids.push_back(static_cast<int64_t>(roads.ids.size()) + 1000);
        roads.readNodes = roads.ids.size();
        return static_cast<uint32_t>(roads.where.size() - 1);
    }
    // A way through `nodes`; one way in their order where `oneway`.
    void way(std::vector<uint32_t> nodes, bool oneway = false, int rank = 3, const std::string& name = "") {
        OsmWay w;
        w.id = static_cast<int64_t>(roads.ways.size()) + 1;
        w.rank = rank;
        w.roadClass = static_cast<uint8_t>(rank);
        w.backward = !oneway;
        w.name = name;
        w.nodes = std::move(nodes);
        roads.ways.push_back(std::move(w));
    }
    // A two-way road from node `from` to a new node at (x, y).
    uint32_t spur(uint32_t from, double x, double y) {
        const uint32_t end = node(x, y);
        way({from, end});
        return end;
    }
    void place(const std::string& name, double x, double y) {
        GeoNode g;
        g.at = at(x, y);
        g.name = name;
        g.place = true;
        places.push_back(g);
    }
};

// The stages up to the junction groups, as buildAttempt runs them.
Attempt attemptOf(const Layout& l, long maxNodes = 65535) {
    OsmNetworkOptions o;
    o.maxNodes = maxNodes;
    return buildAttempt(l.roads, l.places, o, 5);
}

// A roundabout of radius 15 m (one way, counter-clockwise) with four
// two-way roads of 400 m out of it.
struct Roundabout : Layout {
    std::vector<uint32_t> ring, ends;
    Roundabout() {
        for (int k = 0; k < 4; ++k)
            ring.push_back(node(15 * std::cos(k * M_PI / 2), 15 * std::sin(k * M_PI / 2)));
        way({ring[0], ring[1], ring[2], ring[3], ring[0]}, true);
        for (int k = 0; k < 4; ++k)
            ends.push_back(spur(ring[k], 400 * std::cos(k * M_PI / 2), 400 * std::sin(k * M_PI / 2)));
    }
};

TEST(OsmStages, StrongPartDropsWhatCannotBeLeftOrReached) {
    Roundabout r;
    // A one-way road out of the roundabout's east end that leads nowhere
    // back, and a piece of road apart from the rest.
    const uint32_t dead = r.node(400, 300);
    r.way({r.ends[0], dead}, true);
    const uint32_t a = r.node(2000, 0), b = r.node(2100, 0);
    r.way({a, b});
    const StrongPart part = largestStrongPart(r.roads, 5);
    EXPECT_EQ(part.nodesOfWays, r.roads.where.size());
    EXPECT_EQ(part.droppedNodes, 3u);
    for (uint32_t v = 0; v < r.roads.where.size(); ++v)
        EXPECT_EQ(part.inMain[v], v != dead && v != a && v != b) << v;
    // Of the kinds up to rank 2 there are no ways at all.
    EXPECT_EQ(largestStrongPart(r.roads, 2).nodesOfWays, 0u);
}

TEST(OsmStages, PlacesGoOnTheNearestPointOfTheKeptPart) {
    Roundabout r;
    const uint32_t a = r.node(6000, 0), b = r.node(6300, 0);
    r.way({a, b}, true);             // a one-way piece alone: not in the largest part
    r.place("Beside", 200, 30);      // beside the east road, between its nodes
    r.place("AtTheEnd", -400.3, 0);  // within a metre of the west road's end
    r.place("SamePoint", 200, -30);  // on the same point of the road as Beside
    r.place("FarAway", 0, 9000);     // no road within 5 km
    r.place("CutOff", 6150, 20);     // only the dropped piece is near
    StrongPart part = largestStrongPart(r.roads, 5);
    const RoadsWithPlaces p = putPlacesOnRoads(r.roads, keptWays(r.roads, 5), std::move(part.inMain),
                                               r.places, roadsPlane(r.roads), 5000);
    // Beside became a node of its own splitting the east road.
    ASSERT_EQ(p.where.size(), r.roads.where.size() + 1);
    const uint32_t beside = static_cast<uint32_t>(r.roads.where.size());
    EXPECT_EQ(p.placeAt[beside], 0u);
    EXPECT_EQ(p.ids[beside], 0);
    EXPECT_NEAR(greatCircleMetres(p.where[beside], Layout::at(200, 0)), 0, 0.01);
    ASSERT_EQ(p.placedNodes.size(), 1u);
    EXPECT_EQ(p.placedNodes[0], (std::vector<uint32_t>{r.ring[0], beside, r.ends[0]}));
    // AtTheEnd took the west road's end node.
    EXPECT_EQ(p.placeAt[r.ends[2]], 1u);
    EXPECT_EQ(p.placesShared, (std::vector<std::string>{"SamePoint (at Beside)"}));
    EXPECT_EQ(p.placesLeftOut, (std::vector<std::string>{"FarAway"}));
    EXPECT_EQ(p.placesCutOff, (std::vector<std::string>{"CutOff"}));
}

TEST(OsmStages, ChainsEndAtCrossingsWayEndsAndPlaces) {
    // A straight road of 1 km crossed at 300 m by a second road, and a place
    // at 700 m.
    Layout l;
    const uint32_t w0 = l.node(0, 0), w1 = l.node(150, 0), w2 = l.node(300, 0), w3 = l.node(500, 0),
                   w4 = l.node(1000, 0);
    l.way({w0, w1, w2, w3, w4});
    const uint32_t s = l.node(300, -400), n = l.node(300, 400);
    l.way({s, w2, n});
    l.place("P", 700, 10);
    StrongPart part = largestStrongPart(l.roads, 5);
    const RoadsWithPlaces p = putPlacesOnRoads(l.roads, keptWays(l.roads, 5), std::move(part.inMain),
                                               l.places, roadsPlane(l.roads), 5000);
    const KeptChains k = findChains(p);
    const uint32_t place = static_cast<uint32_t>(l.roads.where.size());
    std::set<uint32_t> kept;
    for (uint32_t v = 0; v < k.kept.size(); ++v)
        if (k.kept[v])
            kept.insert(v);
    EXPECT_EQ(kept, (std::set<uint32_t>{w0, w2, w4, s, n, place}));
    struct Expected {
        uint32_t from, to;
        double metres;
    };
    const Expected expected[] = {
        {w0, w2, 300}, {w2, place, 400}, {place, w4, 300}, {s, w2, 400}, {w2, n, 400}};
    ASSERT_EQ(k.chains.size(), std::size(expected));
    for (size_t c = 0; c < k.chains.size(); ++c) {
        EXPECT_EQ(k.chains[c].from, expected[c].from) << c;
        EXPECT_EQ(k.chains[c].to, expected[c].to) << c;
        EXPECT_NEAR(k.chains[c].metres, expected[c].metres, 0.5) << c;
    }
    // The chains of one way's run share its run number; the other way's differ.
    EXPECT_EQ(k.chains[0].run, k.chains[2].run);
    EXPECT_NE(k.chains[0].run, k.chains[3].run);
}

TEST(OsmStages, ARoundaboutMergesIntoOneNodeWithRadii) {
    const Roundabout r;
    const Attempt at = attemptOf(r);
    const JunctionGroups& g = at.groups;
    EXPECT_EQ(g.clusters, 1u);
    EXPECT_EQ(g.mergedNodes, 4u);
    ASSERT_EQ(g.members.size(), 5u);  // the roundabout and the four road ends
    const uint32_t node = g.finalNode[r.ring[0]];
    std::vector<uint32_t> ring = r.ring;
    std::sort(ring.begin(), ring.end());
    EXPECT_EQ(g.members[node], ring);
    for (uint32_t v : r.ring)
        EXPECT_EQ(g.finalNode[v], node);
    // A move through pays r(in) + r(out) for about the 24 to 71 m driven
    // on the ring (a quarter to three quarters of it): the radii lie between.
    for (uint32_t v : r.ring) {
        EXPECT_GT(g.radius[v], 5.0) << v;
        EXPECT_LT(g.radius[v], 45.0) << v;
    }
    EXPECT_EQ(g.radius[r.ends[0]], 0.0);
}

// A dual carriageway: a northbound and a southbound road 20 m apart, joined
// at both ends by roads round, and at the middle by a crossing of the
// median from the southbound side (b) to the northbound (a), where a side
// road leaves westward at b.
struct DualCarriageway : Layout {
    uint32_t a = 0, b = 0;
    explicit DualCarriageway(bool crossingBothWays) {
        const uint32_t ns = node(10, -600), na = node(10, 0), nn = node(10, 600);
        const uint32_t sn = node(-10, 600), sb = node(-10, 0), ss = node(-10, -600);
        a = na, b = sb;
        way({ns, na, nn}, true);  // northbound
        way({sn, sb, ss}, true);  // southbound
        const uint32_t north = node(0, 900), south = node(0, -900);
        way({nn, north, sn});  // round at the north end
        way({ss, south, ns});  // and at the south end
        way({sb, na}, !crossingBothWays);
        spur(sb, -500, 0);
    }
};

TEST(OsmStages, ADualCarriagewayMergesOnlyWhereNoMoveIsAdded) {
    // Crossing the median one way: merged, the northbound road would lead
    // out into the side road, which no driver can.
    const Attempt oneWay = attemptOf(DualCarriageway(false));
    const DualCarriageway d(false);
    EXPECT_NE(oneWay.groups.finalNode[d.a], oneWay.groups.finalNode[d.b]);
    EXPECT_EQ(oneWay.groups.clusters, 0u);
    // Crossing both ways every way in already leads to every way out.
    const Attempt bothWays = attemptOf(DualCarriageway(true));
    EXPECT_EQ(bothWays.groups.finalNode[d.a], bothWays.groups.finalNode[d.b]);
    EXPECT_EQ(bothWays.groups.clusters, 1u);
}

// A straight road of 500 m with a side road of 400 m every 50 m: the short
// chains tie its eleven nodes together, but no group may span them all.
struct SideStreets : Layout {
    SideStreets() {
        std::vector<uint32_t> road;
        for (int k = 0; k <= 10; ++k)
            road.push_back(node(50.0 * k, 0));
        way(road);
        for (uint32_t v : road)
            spur(v, 50.0 * (v - road.front()), 400);
    }
};

TEST(OsmStages, AnAttemptPastTheBudgetIsOnlyCounted) {
    // The fewest groups never exceed the groups: the roundabout's ring is
    // one group; across the median crossed one way the short chain ties two
    // nodes that do not merge; of the road with side streets the nodes 150 m
    // apart (0, 150, 300 and 450 m) cannot share a group, and the side
    // streets' ends are apart.
    const Roundabout r;
    const DualCarriageway oneWay(false), bothWays(true);
    const SideStreets streets;
    const std::pair<const Layout*, size_t> cases[] = {{&r, 5}, {&oneWay, 6}, {&bothWays, 6}, {&streets, 15}};
    for (const auto& [l, fewest] : cases) {
        StrongPart part = largestStrongPart(l->roads, 5);
        const RoadsWithPlaces p = putPlacesOnRoads(l->roads, keptWays(l->roads, 5), std::move(part.inMain),
                                                   l->places, roadsPlane(l->roads), 5000);
        const size_t least = leastJunctionGroups(p, findChains(p), roadsPlane(l->roads));
        EXPECT_EQ(least, fewest);
        EXPECT_LE(least, attemptOf(*l).groups.members.size());
    }
    EXPECT_EQ(attemptOf(oneWay).groups.members.size(), 7u);
    // Past the budget even at the fewest: not grouped, the fewest counted.
    const Attempt over = attemptOf(r, 3);
    EXPECT_FALSE(over.grouped());
    EXPECT_EQ(over.nodeCount(), 5u);
    EXPECT_TRUE(over.groups.members.empty());
    // The fewest within the budget, the groups past it: grouped and counted,
    // without radii.
    const size_t groups = attemptOf(oneWay).groups.members.size();
    const Attempt counted = attemptOf(oneWay, static_cast<long>(groups) - 1);
    EXPECT_TRUE(counted.grouped());
    EXPECT_EQ(counted.nodeCount(), groups);
    EXPECT_TRUE(counted.groups.radius.empty());
    const Attempt within = attemptOf(r, 5);
    EXPECT_GT(within.groups.radius[r.ring[0]], 0.0);
}

TEST(OsmStages, StrokesCarryTheHectometresAlongARoad) {
    // A straight road of ten stretches of 149 m, a side road at every node
    // between: rounded on its own each stretch would count 1 hm (1,000 m in
    // all); carried along the road they count what the road is long.
    Layout l;
    std::vector<uint32_t> road;
    for (int k = 0; k <= 10; ++k)
        road.push_back(l.node(149.0 * k, 0));
    l.way(road, false, 3, "N1");
    for (int k = 1; k < 10; ++k)
        l.spur(road[static_cast<size_t>(k)], 149.0 * k, 300 * (k % 2 ? 1 : -1));
    const Attempt at = attemptOf(l);
    const Strokes s = makeStrokes(at);
    EXPECT_EQ(s.loops, 0u);
    long along = 0;
    size_t roadLines = 0;
    for (const Line& line : s.lines)
        if (at.chains[line.chain].way == 0) {
            ++roadLines;
            EXPECT_GE(std::labs(line.last - line.first), 1);
            along += std::labs(line.last - line.first);
        }
    EXPECT_EQ(roadLines, 10u);
    EXPECT_EQ(along, 15);  // 1,490 m
    EXPECT_NEAR(s.metresKept, 1490 + 9 * 300, 1.0);
}

// A winding road of 3 km between two places: a zigzag of 20 bends 60 m off
// its straight line, 150 m apart (its hectometres hold a shape node at
// every bend).
Layout windingRoad() {
    Layout l;
    std::vector<uint32_t> road;
    for (int k = 0; k <= 20; ++k)
        road.push_back(l.node(150.0 * k, k % 2 ? 60 : 0));
    l.way(road);
    l.place("West", 0, -10);
    l.place("East", 3000, -10);
    return l;
}

TEST(OsmStages, ShapeNodesStayWithinTheBudgetAndKeepTheHectometres) {
    const Layout l = windingRoad();
    size_t unlimitedNodes = 0;
    long unlimitedHm = 0;
    double previousError = 0;
    for (long budget : {65535L, 12L, 4L, 2L}) {
        SCOPED_TRACE("--max-nodes " + std::to_string(budget));
        OsmNetworkOptions o;
        o.maxNodes = budget;
        GeoNetwork net;
        OsmNetworkReport report;
        std::string error;
        ASSERT_EQ(makeOsmNetwork(l.roads, l.places, o, &net, &report, nullptr, &error), 0) << error;
        EXPECT_EQ(report.places, 2u);
        EXPECT_LE(net.nodes.size(), static_cast<size_t>(budget));
        // The links run from West to East one after another; their
        // hectometres add up to the same whatever the budget (shape nodes
        // share a chain's hectometres, never change them), within what a
        // route of that length is allowed.
        long hm = 0;
        double metres = 0;
        for (const GeoRoad& r : net.roads)
            hm += r.hm, metres += r.metres;
        EXPECT_NEAR(metres, 20 * std::hypot(150.0, 60.0), 1.0);
        EXPECT_LE(std::fabs(100.0 * static_cast<double>(hm) - metres), allowedMetres(metres));
        if (budget == 65535) {
            unlimitedNodes = net.nodes.size();
            unlimitedHm = hm;
            // Room enough: a shape node at every bend, the road drawn as it is.
            EXPECT_EQ(report.shapes, 19u);
            EXPECT_LT(report.shapeErrorMax, 1.0);
        } else {
            EXPECT_EQ(net.nodes.size(), std::min<size_t>(unlimitedNodes, static_cast<size_t>(budget)));
            EXPECT_EQ(hm, unlimitedHm);
            // The fewer shape nodes, the farther the drawing strays.
            EXPECT_GE(report.shapeErrorMax, previousError);
        }
        previousError = report.shapeErrorMax;
    }
    EXPECT_GT(unlimitedNodes, 12u);
}

// Work shared in chunks taken as threads come free: every item once, on a
// thread of the parts asked for, whatever the sizes.
TEST(OsmStages, WorkInChunksDoesEveryItemOnce) {
    const struct {
        size_t parts, items, chunk;
    } cases[] = {{8, 1000, 1}, {8, 1000, 64}, {3, 10, 64}, {1, 5, 2}, {4, 0, 8}, {8, 7, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.parts) + " parts, " + std::to_string(c.items) + " items, chunks of " +
                     std::to_string(c.chunk));
        std::vector<int> done(c.items, 0);
        std::vector<size_t> partOf(c.items, SIZE_MAX);
        inChunks(c.parts, c.items, c.chunk, [&](size_t i, size_t part) {
            ++done[i];
            partOf[i] = part;
        });
        for (size_t i = 0; i < c.items; ++i) {
            EXPECT_EQ(done[i], 1) << i;
            EXPECT_LT(partOf[i], c.parts) << i;
        }
    }
}

// Six winding roads out of one place, each with bends of its own height
// and length of its own: their candidates for shape nodes interleave.
Layout windingRoads() {
    Layout l;
    const uint32_t west = l.node(0, 0);
    for (int r = 0; r < 6; ++r) {
        const double length = 300.0 + 400.0 * r, base = 300.0 * (r + 1);
        const int bends = 12 + 3 * r;
        std::vector<uint32_t> road = {west};
        for (int k = 1; k <= bends + 1; ++k)
            road.push_back(l.node(length * k / (bends + 1), base + (k % 2 && k <= bends ? 40.0 + 10.0 * r : 0)));
        l.way(road);
        l.place("End " + std::to_string(r), length, base + 10);
    }
    l.place("West", 0, -10);
    return l;
}

// The shape nodes one queue over every line takes: its largest candidate
// first, the two pieces it leaves put back, until the budget is spent (the
// reference the stage's merge of the lines' own queues is held to). Returns
// the kept points of every line and what is said of the bends left.
struct ShapesTaken {
    std::vector<std::vector<bool>> keep;
    std::string said;
};
ShapesTaken oneQueue(const Drawing& d, std::vector<Line> lines, long maxNodes) {
    struct Candidate {
        double error;
        uint32_t line, i, j, k;
        bool operator<(const Candidate& o) const {
            if (error != o.error)
                return error < o.error;
            return std::tie(o.line, o.i) < std::tie(line, i);
        }
    };
    auto room = [&](uint32_t li) {
        return static_cast<long>(lines[li].interior) + 2 <= std::labs(lines[li].last - lines[li].first);
    };
    std::priority_queue<Candidate> queue;
    auto split = [&](uint32_t li, uint32_t i, uint32_t j) {
        if (!room(li) || j - i < 2)
            return;
        const double error = d.pieceError(lines[li], i, j);
        if (error < shapeMinMetres)
            return;
        const auto [k, after] = d.splitOf(lines[li], i, j, error);
        if (shapeHelps(error, after))
            queue.push(Candidate{error, li, i, j, k});
    };
    for (uint32_t li = 0; li < lines.size(); ++li)
        for (uint32_t k = 1, prev = 0; k < lines[li].keep.size(); ++k)
            if (lines[li].keep[k])
                split(li, prev, k), prev = k;
    long budget = maxNodes - static_cast<long>(d.nodes.size());
    while (!queue.empty() && budget > 0) {
        const Candidate c = queue.top();
        queue.pop();
        if (!room(c.line))
            continue;
        lines[c.line].keep[c.k] = true;
        ++lines[c.line].interior;
        --budget;
        split(c.line, c.i, c.k);
        split(c.line, c.k, c.j);
    }
    while (!queue.empty() && !room(queue.top().line))
        queue.pop();
    ShapesTaken taken;
    for (const Line& l : lines)
        taken.keep.push_back(l.keep);
    if (!queue.empty())
        taken.said = std::to_string(queue.size()) + " bends still drawn straight (largest " +
                     std::to_string(std::lround(queue.top().error)) + " m";
    return taken;
}

TEST(OsmStages, ShapeNodesAreTakenInTheOrderOfOneQueueOverAllLines) {
    const Layout l = windingRoads();
    const Attempt at = attemptOf(l);
    for (long extra : {0L, 1L, 5L, 17L, 40L, 73L, 200L}) {
        SCOPED_TRACE("shape nodes in the budget: " + std::to_string(extra));
        std::vector<GeoNode> nodes = networkNodes(at, l.places, {});
        Strokes strokes = makeStrokes(at);
        ASSERT_EQ(strokes.lines.size(), 6u);
        Drawing d(at, strokes, &nodes);
        placeGroups(d);
        const long maxNodes = static_cast<long>(nodes.size()) + extra;
        const ShapesTaken expected = oneQueue(d, strokes.lines, maxNodes);
        std::string said;
        chooseShapes(d, {}, maxNodes, strokes.lines, [&](const std::string& s) { said += s; });
        size_t taken = 0;
        for (size_t li = 0; li < strokes.lines.size(); ++li) {
            EXPECT_EQ(strokes.lines[li].keep, expected.keep[li]) << "line " << li;
            taken += static_cast<size_t>(std::count(strokes.lines[li].keep.begin() + 1,
                                                    strokes.lines[li].keep.end() - 1, true));
        }
        // The budget binds below 110 shape nodes.
        EXPECT_EQ(taken, std::min<size_t>(static_cast<size_t>(extra), 110));
        if (expected.said.empty())
            EXPECT_EQ(said.find("bends still drawn straight"), std::string::npos) << said;
        else
            EXPECT_NE(said.find(expected.said), std::string::npos) << said << "\nexpected: " << expected.said;
    }
}

}  // namespace

}  // namespace zwr
