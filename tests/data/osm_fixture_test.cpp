// Small OpenStreetMap extracts written here, each showing one rule of the
// import: junction merging that adds no move, roundabouts, named motorway
// exits, places on the road, same-named places, short links that stay.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <queue>
#include <sstream>

#include "data/data_support.h"
#include "zwr-build/build.h"

namespace zwr {

using namespace datatest;

namespace {

// An extract in OSM XML, positions in metres east and north of 52 N 5 E.
class Extract {
public:
    void node(int64_t id, double east, double north, std::map<std::string, std::string> tags = {}) {
        const double lat = 52.0 + north / 111195.0;
        const double lon = 5.0 + east / (111195.0 * std::cos(52.0 * M_PI / 180.0));
        std::ostringstream s;
        s.precision(10);
        s << "  <node id=\"" << id << "\" version=\"1\" lat=\"" << lat << "\" lon=\"" << lon << "\"";
        if (tags.empty()) {
            s << "/>\n";
        } else {
            s << ">\n" << tagText(tags) << "  </node>\n";
        }
        nodes_ += s.str();
    }
    void way(int64_t id, std::vector<int64_t> refs, std::map<std::string, std::string> tags) {
        std::ostringstream s;
        s << "  <way id=\"" << id << "\" version=\"1\">\n";
        for (int64_t r : refs)
            s << "    <nd ref=\"" << r << "\"/>\n";
        s << tagText(tags) << "  </way>\n";
        ways_ += s.str();
    }
    std::string write(const std::string& dir) const {
        const std::string path = dir + "/extract.osm";
        writeText(path, "<?xml version='1.0' encoding='UTF-8'?>\n<osm version=\"0.6\">\n" + nodes_ + ways_ +
                            "</osm>\n");
        return path;
    }

private:
    static std::string tagText(const std::map<std::string, std::string>& tags) {
        std::string s;
        for (const auto& [k, v] : tags)
            s += "    <tag k=\"" + k + "\" v=\"" + v + "\"/>\n";
        return s;
    }
    std::string nodes_, ways_;
};

struct Built {
    int status = -1;
    std::string error;
    build::BuildResult result;
    std::string notes;
    // Data-set node of an OSM node, or -1.
    int nodeOf(int64_t osmId) const {
        for (size_t i = 0; i < result.sourceIdOfNode.size(); ++i)
            if (result.sourceIdOfNode[i] == osmId)
                return static_cast<int>(i);
        return -1;
    }
    int named(const std::string& name) const {
        for (size_t i = 0; i < result.data.nodes.size(); ++i)
            if (result.data.nodes[i].name == name)
                return static_cast<int>(i);
        return -1;
    }
    // Shortest distance in hectometres over the data set's links, or -1.
    long hm(int from, int to) const {
        std::vector<long> dist(result.data.nodes.size(), -1);
        using Item = std::pair<long, int>;
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
        dist[from] = 0;
        heap.push({0, from});
        while (!heap.empty()) {
            auto [d, n] = heap.top();
            heap.pop();
            if (d > dist[n])
                continue;
            for (const DataSetRoad& r : result.data.roads) {
                int next = -1;
                if (static_cast<int>(r.a) == n && r.forward)
                    next = static_cast<int>(r.b);
                else if (static_cast<int>(r.b) == n && r.backward)
                    next = static_cast<int>(r.a);
                if (next < 0)
                    continue;
                const long nd = d + std::max<long>(1, r.distance);
                if (dist[next] < 0 || nd < dist[next]) {
                    dist[next] = nd;
                    heap.push({nd, next});
                }
            }
        }
        return dist[to];
    }
};

Built build(const Extract& e, long maxNodes = 65535) {
    const std::string dir = makeTempDir("osm-fixture");
    build::BuildOptions o;
    o.osm = e.write(dir);
    o.maxNodes = maxNodes;
    Built b;
    o.note = [&](const std::string& n) {
        b.notes += n + "\n";
    };
    b.status = build::buildDataSet(o, &b.result, &b.error);
    removeDir(dir);
    return b;
}

const std::map<std::string, std::string> primary = {{"highway", "primary"}};
const std::map<std::string, std::string> village(const char* name) {
    return {{"place", "village"}, {"name", name}};
}

// A dual carriageway (northbound east, southbound west, 20 m apart, joined
// at their north ends and by a one-way loop at their south ends) crossed by
// a road. With a two-way crossing the four
// nodes become one and the turn back through it stays possible; with a
// crossing one-way from west to east, turning back there would be a move
// that the roads do not have: the nodes stay and the way back goes round
// the north end.
Extract dualCarriageway(bool crossingOneWay) {
    Extract e;
    e.node(1, 10, -1000);  // northbound from the south
    e.node(2, 10, 0);
    e.node(3, 10, 1000);
    e.node(4, -10, 1000);  // southbound
    e.node(5, -10, 0);
    e.node(6, -10, -1000);
    e.node(7, -1000, 0);  // the crossing road
    e.node(8, 1000, 0);
    e.node(9, 1000, 30, village("Oost"));
    e.way(10, {1, 2, 3}, {{"highway", "primary"}, {"oneway", "yes"}});
    e.way(11, {4, 5, 6}, {{"highway", "primary"}, {"oneway", "yes"}});
    e.way(12, {3, 4}, primary);
    e.node(20, 0, -2000);  // a loop from the southbound back into the northbound
    e.way(15, {6, 20, 1}, {{"highway", "tertiary"}, {"oneway", "yes"}, {"name", "lus"}});
    std::map<std::string, std::string> crossing = {{"highway", "secondary"}};
    if (crossingOneWay)
        crossing["oneway"] = "yes";
    e.way(13, {7, 5, 2, 8}, crossing);
    if (crossingOneWay)
        e.way(14, {8, 7}, {{"highway", "tertiary"}, {"oneway", "yes"}, {"name", "back"}});
    return e;
}

TEST(OsmFixture, DualCarriagewayCrossingMergesOnlyWithoutAnInventedUTurn) {
    struct Case {
        bool oneWay;
        long hmBack;  // from the south end northbound to the south end southbound
        bool merged;
    };
    for (const Case c : {Case{false, 20, true}, Case{true, 40, false}}) {
        SCOPED_TRACE(c.oneWay ? "one-way crossing" : "two-way crossing");
        const Built b = build(dualCarriageway(c.oneWay));
        ASSERT_EQ(b.status, 0) << b.error;
        EXPECT_EQ(b.nodeOf(2) < 0 && b.nodeOf(5) < 0, c.merged) << b.notes;
        const int south = b.nodeOf(1), back = b.nodeOf(6);
        ASSERT_GE(south, 0);
        ASSERT_GE(back, 0);
        EXPECT_EQ(b.hm(south, back), c.hmBack);
    }
}

TEST(OsmFixture, RoundaboutBecomesOneNodeAndKeepsItsArms) {
    Extract e;
    std::vector<int64_t> ring;
    for (int k = 0; k < 8; ++k) {
        const double a = -k * M_PI / 4;  // clockwise in the node order
        e.node(100 + k, 20 * std::cos(a), 20 * std::sin(a));
        ring.push_back(100 + k);
    }
    ring.push_back(100);
    e.way(1, ring, {{"highway", "secondary"}, {"junction", "roundabout"}});
    const double arms[4][2] = {{520, 0}, {0, -520}, {-520, 0}, {0, 520}};
    for (int k = 0; k < 4; ++k) {
        e.node(200 + k, arms[k][0], arms[k][1]);
        e.way(10 + k, {100 + 2 * k, 200 + k}, primary);
    }
    e.node(300, 540, 10, village("Rond"));
    const Built b = build(e);
    ASSERT_EQ(b.status, 0) << b.error;
    for (int k = 0; k < 8; ++k) {
        EXPECT_LT(b.nodeOf(100 + k), 0) << "ring node " << k << " kept on its own";
    }
    // Every arm end reaches every other through the one node and pays the
    // way driven round the ring (clockwise only: a quarter, half or three
    // quarters of it) on average over all moves, within 50 m. A single move
    // may be off by the rounding of both arms carried along their roads (up
    // to 1 hm each) besides the ring's share.
    const double chord = 2 * 20 * std::sin(M_PI / 8);
    double paid = 0, driven = 0;
    for (int from = 0; from < 4; ++from) {
        for (int to = 0; to < 4; ++to) {
            if (from != to) {
                const double metres = 1000 + chord * 2 * ((to - from + 4) % 4);
                const long hm = b.hm(b.nodeOf(200 + from), b.nodeOf(200 + to));
                EXPECT_NEAR(hm * 100.0, metres, 200.0) << from << " -> " << to;
                paid += hm * 100.0;
                driven += metres;
            }
        }
    }
    EXPECT_NEAR(paid / 12, driven / 12, 50.0);
}

TEST(OsmFixture, MotorwayJunctionNodesNameTheirJunctions) {
    Extract e;
    // An eastbound carriageway with an exit and an interchange; a loop ramp
    // back so that everything is strongly connected.
    e.node(1, -3000, 0);
    e.node(2, -1000, 0, {{"highway", "motorway_junction"}, {"ref", "12"}, {"name", "Bunnik"}});
    e.node(3, 1000, 0, {{"highway", "motorway_junction"}, {"name", "Knooppunt Hoevelaken"}});
    e.node(4, 3000, 0);
    e.node(5, -500, -500);
    e.node(6, 1500, -500);
    e.node(7, 3000, -1000);
    e.node(8, -3000, -1000);
    e.way(1, {1, 2, 3, 4}, {{"highway", "motorway"}, {"ref", "A12"}});
    e.way(2, {2, 5}, {{"highway", "motorway_link"}});
    e.way(3, {3, 6}, {{"highway", "motorway_link"}});
    e.way(4, {4, 7, 8, 1}, {{"highway", "primary"}, {"oneway", "yes"}});
    e.way(5, {5, 6}, {{"highway", "primary"}, {"oneway", "yes"}});
    e.way(6, {6, 7}, {{"highway", "primary"}, {"oneway", "yes"}});
    e.node(9, -3000, -1020, village("Bunnik"));
    const Built b = build(e);
    ASSERT_EQ(b.status, 0) << b.error;
    const int exit = b.nodeOf(2), interchange = b.nodeOf(3);
    ASSERT_GE(exit, 0);
    ASSERT_GE(interchange, 0);
    // The '~' keeps the names out of place entry and away from the markers.
    EXPECT_EQ(b.result.data.nodes[exit].name, "~Afrit 12 Bunnik");
    EXPECT_EQ(b.result.data.nodes[interchange].name, "~Knooppunt Hoevelaken");
}

// A place beside a one-way ramp that leads into a dead end (which can be
// reached but not left) is put on the road that can be left.
TEST(OsmFixture, PlaceBesideAOneWayRampGoesOnTheKeptRoad) {
    Extract e;
    e.node(1, 0, 0);
    e.node(2, 1000, 0);
    e.node(3, 1000, 1000);
    e.node(4, 0, 1000);
    e.way(1, {2, 3, 4, 1}, primary);
    e.node(5, 500, 0);
    e.node(6, 500, 400);  // the ramp's dead end
    e.way(2, {5, 6}, {{"highway", "motorway_link"}});
    e.way(3, {1, 5, 2}, primary);
    e.node(7, 520, 350, village("Oprit"));
    const Built b = build(e);
    ASSERT_EQ(b.status, 0) << b.error;
    EXPECT_NE(b.notes.find("outside the largest part"), std::string::npos) << b.notes;
    EXPECT_LT(b.nodeOf(6), 0);
    const int place = b.named("+Oprit");
    ASSERT_GE(place, 0);
    const int corner = b.nodeOf(3);
    ASSERT_GE(corner, 0);
    EXPECT_GT(b.hm(place, corner), 0);
    EXPECT_GT(b.hm(corner, place), 0);
}

// A place whose only road nearby lies in a piece that is dropped (here an
// island's road, not connected to the mainland) is named as such, in the
// notes and in the summary, apart from a place with no road near at all.
TEST(OsmFixture, PlacesLeftOutWithTheirDroppedRoadsAreNamed) {
    Extract e;
    e.node(1, 0, 0);
    e.node(2, 1000, 0);
    e.node(3, 1000, 1000);
    e.way(1, {1, 2, 3, 1}, primary);
    e.node(4, 500, 20, village("Wal"));
    e.node(5, 20000, 0);
    e.node(6, 21000, 0);
    e.way(2, {5, 6}, primary);
    e.node(7, 20500, 40, village("Eiland"));
    e.node(8, -20000, 0, village("Ver"));
    const Built b = build(e);
    ASSERT_EQ(b.status, 0) << b.error;
    EXPECT_GE(b.named("+Wal"), 0);
    EXPECT_LT(b.named("+Eiland"), 0);
    EXPECT_NE(b.notes.find("place +Eiland left out: its roads are not connected both ways with the rest"),
              std::string::npos)
        << b.notes;
    EXPECT_NE(b.notes.find("place +Ver left out: no road of the kept part within 5000 m"), std::string::npos)
        << b.notes;
    EXPECT_NE(b.result.summary.find("places left out with roads not connected to the rest: +Eiland"),
              std::string::npos)
        << b.result.summary;
    EXPECT_NE(b.result.summary.find("places left out with no road within 5000 m: +Ver"), std::string::npos)
        << b.result.summary;
}

TEST(OsmFixture, SameNamedPlacesTakeTheNearestLargerPlace) {
    Extract e;
    e.node(1, -5000, 0);
    e.node(2, 5000, 0);
    e.way(1, {1, 2}, primary);
    e.node(3, -4000, 50, village("Hengelo"));
    e.node(4, -3000, 60, {{"place", "town"}, {"name", "Zutphen"}});
    e.node(5, 4000, 40, village("Hengelo"));
    e.node(6, 3000, 30, {{"place", "city"}, {"name", "Enschede"}, {"alt_name", "Enschee;Eanske"}});
    const Built b = build(e);
    ASSERT_EQ(b.status, 0) << b.error;
    const int west = b.named("+Hengelo (Zutphen)"), east = b.named("+Hengelo (Enschede)");
    ASSERT_GE(west, 0) << b.notes;
    ASSERT_GE(east, 0);
    for (int n : {west, east}) {
        const auto& extra = b.result.data.nodes[n].extraNames;
        EXPECT_NE(std::find(extra.begin(), extra.end(), "Hengelo"), extra.end());
    }
    const int city = b.named("Enschede");
    ASSERT_GE(city, 0);
    const auto& extra = b.result.data.nodes[city].extraNames;
    EXPECT_NE(std::find(extra.begin(), extra.end(), "Eanske"), extra.end());
    EXPECT_NE(std::find(extra.begin(), extra.end(), "Enschee"), extra.end());
}

// A one-way street with a two-way side street at each end of a 30 m stretch:
// merging the two junctions would let the side streets reach each other
// against the one-way, so the 30 m link stays (1 hm) and is reported.
TEST(OsmFixture, ARealShortLinkBetweenTwoJunctionsStaysAndIsReported) {
    Extract e;
    e.node(1, -500, 0);
    e.node(2, 0, 0);
    e.node(3, 30, 0);
    e.node(4, 530, 0);
    e.node(5, 0, 500);
    e.node(6, 30, -500);
    e.way(1, {1, 2, 3, 4}, {{"highway", "secondary"}, {"oneway", "yes"}});
    e.way(2, {2, 5}, primary);
    e.way(3, {3, 6}, primary);
    e.way(4, {4, 6, 1}, {{"highway", "tertiary"}, {"name", "back"}});
    e.way(5, {5, 1}, {{"highway", "tertiary"}, {"name", "back"}});
    e.node(7, -530, 0, village("Kort"));
    const Built b = build(e);
    ASSERT_EQ(b.status, 0) << b.error;
    const int a = b.nodeOf(2), c = b.nodeOf(3);
    ASSERT_GE(a, 0) << b.notes;
    ASSERT_GE(c, 0);
    EXPECT_NE(a, c);
    EXPECT_EQ(b.hm(a, c), 1);
    EXPECT_NE(b.notes.find("1 links shorter than 100 m stay"), std::string::npos) << b.notes;
}

TEST(OsmFixture, NoPlacesOrTooFewNodesAreErrors) {
    Extract e;
    e.node(1, 0, 0);
    e.node(2, 1000, 0);
    e.way(1, {1, 2}, primary);
    Built b = build(e);
    EXPECT_NE(b.status, 0);
    EXPECT_NE(b.error.find("no places"), std::string::npos) << b.error;
    e.node(3, 500, 10, village("Klein"));  // midway: no end is near enough to take it
    b = build(e, 2);
    EXPECT_NE(b.status, 0);
    EXPECT_NE(b.error.find("--max-nodes 2 is too small"), std::string::npos) << b.error;
    b = build(e, 3);
    EXPECT_EQ(b.status, 0) << b.error;
}

// Of two pieces not connected with each other the larger is kept, whether
// or not the node with the most roads out lies in it: a star of four roads
// (its centre has the most) beside a ring of eight nodes, which is larger,
// and beside a ring of three, which is smaller.
TEST(OsmFixture, TheLargerOfTwoPiecesIsKeptWhereverItsBusiestNodeLies) {
    for (const int ringNodes : {8, 3}) {
        SCOPED_TRACE("a ring of " + std::to_string(ringNodes) + " nodes");
        const bool ringKept = ringNodes > 5;
        Extract e;
        e.node(100, 0, 0);
        const double spokes[4][2] = {{2000, 0}, {-2000, 0}, {0, 2000}, {0, -2000}};
        for (int k = 0; k < 4; ++k) {
            e.node(101 + k, spokes[k][0], spokes[k][1]);
            e.way(100 + k, {100, 101 + k}, primary);
        }
        e.node(110, 1000, 30, village("Ster"));
        std::vector<int64_t> ring;
        for (int k = 0; k < ringNodes; ++k) {
            const double angle = 2 * M_PI * k / ringNodes;
            e.node(1 + k, 20000 + 2000 * std::cos(angle), 2000 * std::sin(angle));
            ring.push_back(1 + k);
        }
        ring.push_back(1);
        e.way(1, ring, primary);
        e.node(120, 22000, 30, village("Ring"));
        const Built b = build(e);
        ASSERT_EQ(b.status, 0) << b.error;
        const std::string dropped = std::to_string(ringKept ? 5 : ringNodes) + " of " +
                                    std::to_string(5 + ringNodes) + " road nodes left out";
        EXPECT_NE(b.notes.find(dropped), std::string::npos) << b.notes;
        EXPECT_EQ(b.named("+Ring") >= 0, ringKept) << b.notes;
        EXPECT_EQ(b.named("+Ster") >= 0, !ringKept) << b.notes;
        EXPECT_EQ(b.nodeOf(100) >= 0, !ringKept);
        EXPECT_EQ(b.nodeOf(1) >= 0, ringKept);
    }
}

}  // namespace

}  // namespace zwr
