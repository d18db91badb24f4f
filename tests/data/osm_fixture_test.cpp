// Small OpenStreetMap extracts written here, each showing one rule of the
// import: junction merging that adds no move, roundabouts, named motorway
// exits, places on the road, same-named places, short links that stay; and
// the driver's rules (access, one-way, barriers, car ferries, turn
// restrictions, places whose roads fell out), each against the exact
// shortest path of osm_truth, which reads the same rules apart from the
// importer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <queue>
#include <sstream>
#include <tuple>

#include "data/data_support.h"
#include "data/osm_truth.h"
#include "zwr-build/build.h"
#include "zwr-build/osmrules.h"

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
    // A relation of members (type 'n' or 'w', id, role).
    void relation(int64_t id, std::vector<std::tuple<char, int64_t, std::string>> members,
                  std::map<std::string, std::string> tags) {
        std::ostringstream s;
        s << "  <relation id=\"" << id << "\" version=\"1\">\n";
        for (const auto& [type, ref, role] : members)
            s << "    <member type=\"" << (type == 'n' ? "node" : "way") << "\" ref=\"" << ref << "\" role=\"" << role
              << "\"/>\n";
        s << tagText(tags) << "  </relation>\n";
        relations_ += s.str();
    }
    std::string write(const std::string& dir) const {
        const std::string path = dir + "/extract.osm";
        writeText(path, "<?xml version='1.0' encoding='UTF-8'?>\n<osm version=\"0.6\">\n" + nodes_ + ways_ +
                            relations_ + "</osm>\n");
        return path;
    }

private:
    static std::string tagText(const std::map<std::string, std::string>& tags) {
        std::string s;
        for (const auto& [k, v] : tags)
            s += "    <tag k=\"" + k + "\" v=\"" + v + "\"/>\n";
        return s;
    }
    std::string nodes_, ways_, relations_;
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

// (`truth`, when given, receives the exact shortest paths of the same file.)
Built build(const Extract& e, long maxNodes = 65535, osmtruth::Truth* truth = nullptr) {
    const std::string dir = makeTempDir("osm-fixture");
    build::BuildOptions o;
    o.osm = e.write(dir);
    o.maxNodes = maxNodes;
    Built b;
    o.note = [&](const std::string& n) {
        b.notes += n + "\n";
    };
    b.status = build::buildDataSet(o, &b.result, &b.error);
    if (truth) {
        std::string error;
        EXPECT_EQ(osmtruth::readTruth(o.osm, osmtruth::Options{}, truth, &error), 0) << error;
    }
    removeDir(dir);
    return b;
}

// The truth's metres from place `from` to place `to` (by name), or -1
// where it has no path.
double truthMetres(const osmtruth::Truth& t, const std::string& from, const std::string& to) {
    size_t f = t.places.size(), g = t.places.size();
    for (size_t i = 0; i < t.places.size(); ++i) {
        f = t.places[i].name == from ? i : f;
        g = t.places[i].name == to ? i : g;
    }
    if (f == t.places.size() || g == t.places.size())
        return -1;
    const double m = t.distancesFrom(f)[g];
    return m == osmtruth::unreachable ? -1 : m;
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
    EXPECT_NE(b.notes.find("place +Eiland (its road is not connected both ways with the rest) left out"),
              std::string::npos)
        << b.notes;
    EXPECT_NE(b.notes.find("place +Ver left out: no road of the kept part within 5000 m"), std::string::npos)
        << b.notes;
    EXPECT_NE(b.result.summary.find("places left out whose roads fell out of the kept part: +Eiland (its road "
                                    "is not connected both ways with the rest)"),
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

// ---- the driver's rules ---------------------------------------------------------------------------

using Tags = std::map<std::string, std::string>;

// Two places 1.8 km apart on a road (the way tested, through node 5 in its
// middle, which may carry a barrier's tags) beside a detour of 8 km: the
// planner's route and the truth's take the road where a car may use it
// that way, and the detour where not.
Extract roadOrDetour(const Tags& way, const Tags& middle) {
    Extract e;
    e.node(1, 0, 0);
    e.node(5, 1000, 0, middle);
    e.node(2, 2000, 0);
    e.node(3, 0, 3000);
    e.node(4, 2000, 3000);
    e.way(10, {1, 5, 2}, way);
    e.way(11, {1, 3, 4, 2}, primary);
    e.node(20, 100, -10, village("Links"));
    e.node(21, 1900, -10, village("Rechts"));
    return e;
}

TEST(OsmRules, AccessOneWayBarriersAndFerriesDecideWhichWayACarTakes) {
    const Tags road = {{"highway", "secondary"}};
    auto with = [](Tags base, const Tags& more) {
        base.insert(more.begin(), more.end());
        return base;
    };
    const Tags ferry = {{"route", "ferry"}};
    struct Case {
        const char* what;
        Tags way, middle;
        bool east, west;  // a car may take the road from Links to Rechts, and back
    } cases[] = {
        {"no tags", road, {}, true, true},
        // The most specific tag decides.
        {"motor_vehicle=no, motorcar=yes", with(road, {{"motor_vehicle", "no"}, {"motorcar", "yes"}}), {}, true, true},
        {"motorcar=no", with(road, {{"motorcar", "no"}}), {}, false, false},
        {"access=no, motor_vehicle=destination", with(road, {{"access", "no"}, {"motor_vehicle", "destination"}}),
         {}, true, true},
        {"vehicle=private, access=yes", with(road, {{"vehicle", "private"}, {"access", "yes"}}), {}, false, false},
        {"motorcar=unknown, access=no: the value not in the table is passed over",
         with(road, {{"motorcar", "unknown"}, {"access", "no"}}), {}, false, false},
        {"access=customers", with(road, {{"access", "customers"}}), {}, true, true},
        {"access=delivery", with(road, {{"access", "delivery"}}), {}, true, true},
        {"access=permissive", with(road, {{"access", "permissive"}}), {}, true, true},
        {"access=designated", with(road, {{"access", "designated"}}), {}, true, true},
        {"access=private", with(road, {{"access", "private"}}), {}, false, false},
        {"access=agricultural", with(road, {{"access", "agricultural"}}), {}, false, false},
        {"access=forestry", with(road, {{"access", "forestry"}}), {}, false, false},
        {"access=emergency", with(road, {{"access", "emergency"}}), {}, false, false},
        {"access=psv", with(road, {{"access", "psv"}}), {}, false, false},
        {"access=bus", with(road, {{"access", "bus"}}), {}, false, false},
        {"access=military", with(road, {{"access", "military"}}), {}, false, false},
        // One-way for cars.
        {"oneway=yes", with(road, {{"oneway", "yes"}}), {}, true, false},
        {"oneway=-1", with(road, {{"oneway", "-1"}}), {}, false, true},
        {"oneway=yes, oneway:motorcar=no", with(road, {{"oneway", "yes"}, {"oneway:motorcar", "no"}}), {}, true,
         true},
        {"oneway:motorcar=yes", with(road, {{"oneway:motorcar", "yes"}}), {}, true, false},
        {"oneway=reversible", with(road, {{"oneway", "reversible"}}), {}, false, false},
        {"oneway=alternating", with(road, {{"oneway", "alternating"}}), {}, true, true},
        // Barriers on the road's middle node.
        {"bollard", road, {{"barrier", "bollard"}}, false, false},
        {"bollard, motorcar=yes", road, {{"barrier", "bollard"}, {"motorcar", "yes"}}, true, true},
        {"block", road, {{"barrier", "block"}}, false, false},
        {"cycle_barrier", road, {{"barrier", "cycle_barrier"}}, false, false},
        {"gate", road, {{"barrier", "gate"}}, true, true},
        {"gate, access=private", road, {{"barrier", "gate"}, {"access", "private"}}, false, false},
        {"lift_gate, motor_vehicle=no", road, {{"barrier", "lift_gate"}, {"motor_vehicle", "no"}}, false, false},
        // Ferries.
        {"ferry with cars", with(ferry, {{"motorcar", "yes"}, {"name", "Pont Oost"}}), {}, true, true},
        {"ferry with motor_vehicle=yes", with(ferry, {{"motor_vehicle", "yes"}}), {}, true, true},
        {"ferry without car tags", with(ferry, {{"foot", "yes"}, {"bicycle", "yes"}}), {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        osmtruth::Truth truth;
        const Built b = build(roadOrDetour(c.way, c.middle), 65535, &truth);
        ASSERT_EQ(b.status, 0) << b.error;
        const int links = b.named("+Links"), rechts = b.named("+Rechts");
        ASSERT_GE(links, 0);
        ASSERT_GE(rechts, 0);
        const double east = truthMetres(truth, "Links", "Rechts"), west = truthMetres(truth, "Rechts", "Links");
        // The road's way is 1.8 km, the detour's over 8 km.
        EXPECT_EQ(east < 3000, c.east) << east;
        EXPECT_EQ(west < 3000, c.west) << west;
        EXPECT_NEAR(b.hm(links, rechts) * 100.0, east, 150.0) << b.notes;
        EXPECT_NEAR(b.hm(rechts, links) * 100.0, west, 150.0) << b.notes;
    }
}

// Its crossing time, where given, becomes the ferry class's speed: 2 km in
// 15 minutes, 8 km/h (the links hold only hectometres and a class).
TEST(OsmRules, ACarFerryIsALinkOfItsOwnClassNamedByTheFerry) {
    for (const bool named : {true, false}) {
        Tags ferry = {{"route", "ferry"}, {"motorcar", "yes"}};
        if (named) {
            ferry["name"] = "Pont Oost";
            ferry["duration"] = "00:15";
        }
        const Built b = build(roadOrDetour(ferry, {}));
        ASSERT_EQ(b.status, 0) << b.error;
        size_t ferries = 0;
        for (const DataSetRoad& r : b.result.data.roads)
            if (r.roadClass == roadclass::ferry) {
                ++ferries;
                EXPECT_EQ(r.name, named ? "Pont Oost" : "Veerpont");
            }
        EXPECT_GT(ferries, 0u);
        EXPECT_NE(b.result.summary.find("1 car ferries"), std::string::npos) << b.result.summary;
        EXPECT_EQ(b.result.data.settings.speed[roadclass::ferry],
                  named ? 8 : defaultSettings().speed[roadclass::ferry]);
    }
}

// The access table, the one-way tags and the barrier kinds stand in
// zwr-build --help (made from the same tables) and in its man page.
TEST(OsmRules, TheManPageGivesTheTablesTheBuilderUses) {
    const std::string man = readBytes(std::string(ZWR_SOURCE_DIR) + "/packaging/man/zwr-build.1");
    const size_t from = man.find(".SH DRIVER'S RULES");
    ASSERT_NE(from, std::string::npos);
    const std::string section = man.substr(from, man.find("\n.SH ", from + 1) - from);
    // roff writes a hyphen as "\-".
    auto roff = [](std::string v) {
        for (size_t at = v.find('-'); at != std::string::npos; at = v.find('-', at + 2))
            v.replace(at, 1, "\\-");
        return v;
    };
    for (const build::CarAccess a : {build::CarAccess::yes, build::CarAccess::no})
        for (const std::string& v : build::carAccessValues(a))
            EXPECT_NE(section.find(roff(v)), std::string::npos) << v;
    for (const std::string& kind : build::stoppingBarrierKinds())
        EXPECT_NE(section.find(roff(kind)), std::string::npos) << kind;
    const std::string help = build::driversRulesHelp();
    for (const char* word : {"oneway:motorcar", "reversible", "alternating", "Veerpont", "except"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
        EXPECT_NE(section.find(roff(word)), std::string::npos) << word;
    }
}

// A crossing of four two-way arms of 1 km (north, east, south, west of
// node 1, each with a node 30 m out, as arms have) with a ring joining their
// ends, a place on each arm: each restriction from the south arm changes
// the planner's route as the truth's. (A restriction's pieces of road
// repeat the first segment of each arm, one way each; a place beside that
// segment goes on all of them, see below.)
// (`firstNode`: where each arm's node lies, as a share of its length.)
Extract crossing(const std::vector<std::tuple<char, int64_t, std::string>>& members, const Tags& tags,
                 double firstNode = 0.03) {
    Extract e;
    e.node(1, 0, 0);
    const double ends[4][2] = {{0, 1000}, {1000, 0}, {0, -1000}, {-1000, 0}};
    const char* names[4] = {"Noord", "Oost", "Zuid", "West"};
    for (int k = 0; k < 4; ++k) {
        e.node(2 + k, ends[k][0], ends[k][1]);
        e.node(6 + k, ends[k][0] * firstNode, ends[k][1] * firstNode);
        e.way(10 + k, {1, 6 + k, 2 + k}, primary);
        e.node(20 + k, ends[k][0] / 2 + 10, ends[k][1] / 2 + 10, village(names[k]));
    }
    e.way(20, {2, 3, 4, 5, 2}, {{"highway", "tertiary"}});
    if (!members.empty())
        e.relation(100, members, tags);
    return e;
}

TEST(OsmRules, TurnRestrictionsBindTheTurnsTheyName) {
    using M = std::vector<std::tuple<char, int64_t, std::string>>;
    auto rule = [](const char* value) { return Tags{{"type", "restriction"}, {"restriction", value}}; };
    const M southToWest = {{'w', 12, "from"}, {'n', 1, "via"}, {'w', 13, "to"}};
    const M southToNorth = {{'w', 12, "from"}, {'n', 1, "via"}, {'w', 10, "to"}};
    const M southToEast = {{'w', 12, "from"}, {'n', 1, "via"}, {'w', 11, "to"}};
    struct Case {
        const char* what;
        M members;
        Tags tags;
        const char* to;  // the place beyond the turn, from Zuid
        bool bound;      // the turn's route is longer than the unrestricted one (by a turn back 30 m out at least)
        const char* counted;
    } cases[] = {
        {"no_left_turn", southToWest, rule("no_left_turn"), "West", true, "1 turn restrictions"},
        {"no_right_turn", southToEast, rule("no_right_turn"), "Oost", true, "1 turn restrictions"},
        {"no_straight_on", southToNorth, rule("no_straight_on"), "Noord", true, "1 turn restrictions"},
        {"only_straight_on, turning left", southToNorth, rule("only_straight_on"), "West", true,
         "1 turn restrictions"},
        {"only_straight_on, going straight", southToNorth, rule("only_straight_on"), "Noord", false,
         "1 turn restrictions"},
        {"only_left_turn, turning right", southToWest, rule("only_left_turn"), "Oost", true, "1 turn restrictions"},
        {"no_entry from two ways", {{'w', 12, "from"}, {'w', 11, "from"}, {'n', 1, "via"}, {'w', 13, "to"}},
         rule("no_entry"), "West", true, "1 turn restrictions"},
        {"no_exit onto two ways", {{'w', 12, "from"}, {'n', 1, "via"}, {'w', 13, "to"}, {'w', 10, "to"}},
         rule("no_exit"), "Noord", true, "1 turn restrictions"},
        {"restriction:motorcar", southToWest, {{"type", "restriction"}, {"restriction:motorcar", "no_left_turn"}},
         "West", true, "1 turn restrictions"},
        {"except=motorcar", southToWest,
         {{"type", "restriction"}, {"restriction", "no_left_turn"}, {"except", "psv;motorcar"}}, "West", false,
         "0 turn restrictions"},
        {"via a way: counted, left out", {{'w', 12, "from"}, {'w', 10, "via"}, {'w', 20, "to"}},
         rule("no_left_turn"), "West", false, "1 with a via way"},
        {"roads not read", {{'w', 99, "from"}, {'n', 1, "via"}, {'w', 13, "to"}}, rule("no_left_turn"), "West",
         false, "1 whose roads were not read"},
    };
    osmtruth::Truth free;
    const Built plain = build(crossing({}, {}), 65535, &free);
    ASSERT_EQ(plain.status, 0) << plain.error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        osmtruth::Truth truth;
        const Built b = build(crossing(c.members, c.tags), 65535, &truth);
        ASSERT_EQ(b.status, 0) << b.error;
        EXPECT_NE(b.result.summary.find(c.counted), std::string::npos) << b.result.summary;
        const double unrestricted = truthMetres(free, "Zuid", c.to), metres = truthMetres(truth, "Zuid", c.to);
        ASSERT_GT(metres, 0);
        // (Turning back at the arm's next node, 30 m out, is no turn the
        // restriction names, for the truth as for the planner.)
        EXPECT_EQ(metres > unrestricted + 50, c.bound) << metres << " against " << unrestricted;
        // Every pair of places routes as the truth.
        for (const char* from : {"Noord", "Oost", "Zuid", "West"})
            for (const char* to : {"Noord", "Oost", "Zuid", "West"}) {
                if (!std::strcmp(from, to))
                    continue;
                const int f = b.named(std::string("+") + from), t = b.named(std::string("+") + to);
                ASSERT_GE(f, 0);
                ASSERT_GE(t, 0);
                EXPECT_NEAR(b.hm(f, t) * 100.0, truthMetres(truth, from, to), 150.0) << from << " -> " << to;
            }
    }
}

// A place beside the first segment of an arm, 28 m from a restricted via
// node (beyond the 25 m over which a place joins a junction), where the
// restriction's pieces of road repeat that segment (one way each): the
// place is reached and left in both directions as on the road, the routes
// between it and every other place those of the truth. The arms' first
// nodes lie 300 m out (turning back 30 m out would make every detour too
// small to see). Cases:
// beside the arm the restriction starts from, where a turn back is allowed
// (its way keeps the segment, moved to the node's copy) and where it is not
// (the segment becomes a piece out and a piece in); beside an arm turned
// onto.
TEST(OsmRules, APlaceBesideARestrictedJunctionIsReachedBothWays) {
    using M = std::vector<std::tuple<char, int64_t, std::string>>;
    struct Case {
        const char* what;
        M members;
        const char* restriction;
        double east, north;  // the place, metres from the via node
    } cases[] = {
        {"only_straight_on, beside the arm it starts from", {{'w', 12, "from"}, {'n', 1, "via"}, {'w', 10, "to"}},
         "only_straight_on", 5, -28},
        {"no_left_turn, beside the arm it starts from", {{'w', 12, "from"}, {'n', 1, "via"}, {'w', 13, "to"}},
         "no_left_turn", 5, -28},
        {"only_straight_on, beside the arm it goes onto", {{'w', 12, "from"}, {'n', 1, "via"}, {'w', 10, "to"}},
         "only_straight_on", 5, 28},
        {"no_left_turn, beside an arm turned onto", {{'w', 12, "from"}, {'n', 1, "via"}, {'w', 13, "to"}},
         "no_left_turn", 28, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Extract e = crossing(c.members, {{"type", "restriction"}, {"restriction", c.restriction}}, 0.3);
        e.node(30, c.east, c.north, village("Hoek"));
        osmtruth::Truth truth;
        const Built b = build(e, 65535, &truth);
        ASSERT_EQ(b.status, 0) << b.error;
        EXPECT_NE(b.result.summary.find("1 turn restrictions"), std::string::npos) << b.result.summary;
        const int hoek = b.named("+Hoek");
        ASSERT_GE(hoek, 0) << b.notes;
        for (const char* other : {"Noord", "Oost", "Zuid", "West"}) {
            const int o = b.named(std::string("+") + other);
            ASSERT_GE(o, 0);
            EXPECT_NEAR(b.hm(hoek, o) * 100.0, truthMetres(truth, "Hoek", other), 150.0) << "Hoek -> " << other;
            EXPECT_NEAR(b.hm(o, hoek) * 100.0, truthMetres(truth, other, "Hoek"), 150.0) << other << " -> Hoek";
        }
    }
}

// A U-turn restriction on a dual carriageway: the south arm's two one-way
// carriageways meet at the crossing; turning back there is forbidden.
TEST(OsmRules, ANoUTurnRestrictionBindsOnlyTheTurnBack) {
    double free = 0;
    for (const bool restricted : {false, true}) {
        Extract e;
        e.node(1, 0, 0);
        e.node(2, 0, 1000);
        e.node(3, 1000, 0);
        e.node(4, 15, -1000);   // northbound carriageway's south end
        e.node(5, -15, -1000);  // southbound's
        e.node(6, 15, -30);
        e.node(7, -15, -30);
        e.node(8, 0, 30);
        e.node(9, 30, 0);
        e.way(10, {1, 8, 2}, primary);
        e.way(11, {1, 9, 3}, primary);
        e.way(12, {4, 6, 1}, {{"highway", "primary"}, {"oneway", "yes"}});
        e.way(13, {1, 7, 5}, {{"highway", "primary"}, {"oneway", "yes"}});
        e.way(14, {5, 4}, {{"highway", "primary"}});
        e.way(15, {2, 3}, {{"highway", "tertiary"}});
        e.node(20, 25, -500, village("Op"));
        e.node(21, -25, -500, village("Neer"));
        e.node(22, 10, 500, village("Noord"));
        if (restricted)
            e.relation(100, {{'w', 12, "from"}, {'n', 1, "via"}, {'w', 13, "to"}},
                       {{"type", "restriction"}, {"restriction", "no_u_turn"}});
        osmtruth::Truth truth;
        const Built b = build(e, 65535, &truth);
        ASSERT_EQ(b.status, 0) << b.error;
        const double back = truthMetres(truth, "Op", "Neer");
        // (Bound: turning back 30 m on, at the next node, instead.)
        if (!restricted)
            free = back;
        EXPECT_EQ(back > free + 50, restricted) << back << " against " << free;
        const int op = b.named("+Op"), neer = b.named("+Neer"), noord = b.named("+Noord");
        EXPECT_NEAR(b.hm(op, neer) * 100.0, back, 150.0) << b.notes;
        EXPECT_NEAR(b.hm(op, noord) * 100.0, truthMetres(truth, "Op", "Noord"), 150.0);
    }
}

// A town whose only road in carries motor_vehicle=no with motorcar=yes is
// reached at its true distance; with motorcar=no it is named as cut off by
// access, with where it was put instead; a place far from every road is
// named with its distance; -v gives every place's distance.
TEST(OsmRules, NoPlaceIsMovedSilently) {
    struct Case {
        const char* what;
        const char* motorcar;  // on the town's road in
        Tags middle;           // on its middle node
        const char* why;       // "" where the town is reached
    } cases[] = {
        {"motor_vehicle=no, motorcar=yes", "yes", {}, ""},
        {"motor_vehicle=no, motorcar=no", "no", {}, "its road is closed to cars"},
        {"a bollard on the road in", "yes", {{"barrier", "bollard"}}, "its road is cut off by a barrier"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Extract e;
        e.node(1, 0, 0);
        e.node(2, 4000, 0);
        e.node(3, 4000, 4000);
        e.way(1, {1, 2, 3, 1}, primary);
        e.node(4, 500, 20, village("Stad"));
        e.node(8, 4000, 4500, c.middle);
        e.node(5, 4000, 5500);  // the town's road in, 1.5 km
        e.way(2, {3, 8, 5}, {{"highway", "primary"}, {"motor_vehicle", "no"}, {"motorcar", c.motorcar}});
        e.node(6, 4020, 5450, village("Dorp"));
        e.node(7, 2000, -1800, village("Ver"));
        osmtruth::Truth truth;
        const Built b = build(e, 65535, &truth);
        ASSERT_EQ(b.status, 0) << b.error;
        const int stad = b.named("+Stad"), dorp = b.named("+Dorp");
        ASSERT_GE(stad, 0);
        if (!*c.why) {
            ASSERT_GE(dorp, 0);
            EXPECT_NEAR(b.hm(stad, dorp) * 100.0, truthMetres(truth, "Stad", "Dorp"), 150.0);
            EXPECT_EQ(b.result.summary.find("Dorp"), std::string::npos) << b.result.summary;
        } else {
            // Put on the nearest kept road (the ring 1.4 km away, or the
            // road's stretch before the bollard), and named there with the
            // reason.
            EXPECT_NE(b.result.summary.find("places whose own road fell out of the kept part, put on another: +Dorp "
                                            "(" + std::string(c.why) + "; put "),
                      std::string::npos)
                << b.result.summary;
        }
        EXPECT_NE(b.result.summary.find("places put more than 1 km from their point: +Ver (1.8 km from its point, on "
                                        "a road without a name)"),
                  std::string::npos)
            << b.result.summary;
        EXPECT_NE(b.notes.find("place +Stad: 20 m from its point, on a road without a name"), std::string::npos)
            << b.notes;
    }
}

}  // namespace

}  // namespace zwr
