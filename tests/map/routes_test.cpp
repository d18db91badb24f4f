// Route slots and their leg files: storing, reusing the search tree, release,
// and the readers' handling of odd files.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fake_graphics.h"
#include "map/mapdraw.h"
#include "map/mapview.h"
#include "map/routes.h"
#include "map_fixture.h"
#include "network/network.h"
#include "network/search.h"
#include "shell/exitsignals.h"

namespace zwr {

using maptest::fileExists;
using maptest::node;
using maptest::readLeg;
using maptest::road;

namespace {

// A - B - C - D in a row, E apart; with `oneWay` a road C -> E that can only
// be driven from C.
DataSet chain(bool oneWay) {
    DataSet d;
    d.settings = defaultSettings();
    d.nodes = {node(100, 100, "Aa"), node(200, 200, "Bb"), node(300, 300, "Cc"), node(400, 400, "Dd"),
               node(500, 500, "Ee")};
    d.roads = {road(0, 1, 1, 10), road(1, 2, 1, 10), road(2, 3, 1, 10)};
    if (oneWay)
        d.roads.push_back(road(2, 4, 1, 10, true, false));
    return d;
}

class Legs : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(loaded.ok()) << loaded.error(); }
    NodeId n(size_t i) const { return loaded.id(i); }
    maptest::LoadedData loaded{chain(false), "legs"};
};

TEST_F(Legs, LegRunsFromDepartureToDestination) {
    ASSERT_EQ(linksSymmetric(), -1);
    NodeId stops[] = {n(0), n(3), noNode};
    ASSERT_EQ(storeRoute(0, stops, 14, 10), 0);
    EXPECT_EQ(readLeg("maprte00.00"), (std::vector<NodeId>{n(0), n(1), n(2), n(3)}));
    EXPECT_EQ(routeSlots[0].routeColor, 14);
    EXPECT_EQ(routeSlots[0].labelColor, 10);
    ASSERT_NE(routeSlots[0].stops, nullptr);
    EXPECT_EQ(routeSlots[0].stops[2], noNode);
    EXPECT_NE(routeSlots[0].stops, stops) << "the slot owns a copy";
}

TEST_F(Legs, TreeRootedAtDepartureIsReusedAndFileRunsBackwards) {
    ASSERT_EQ(findRoute(n(3), n(0)), 0);  // rooted at A
    NodeId stops[] = {n(0), n(3), noNode};
    ASSERT_EQ(storeRoute(0, stops, 14, 10), 0);
    EXPECT_EQ(getSearchRoot(), n(0)) << "no new search";
    EXPECT_EQ(readLeg("maprte00.00"), (std::vector<NodeId>{n(3), n(2), n(1), n(0)}));
}

TEST_F(Legs, SameStopTwiceWritesOneNode) {
    findRoute(n(2), n(2));  // as the description does: the tree is rooted at the stop
    NodeId stops[] = {n(2), n(2), noNode};
    ASSERT_EQ(storeRoute(1, stops, 14, 10), 0);
    EXPECT_EQ(readLeg("maprte01.00"), (std::vector<NodeId>{n(2)}));
}

TEST_F(Legs, UnreachableLegGetsNoFileAndLaterLegsKeepTheirNumbers) {
    // A file of the unreachable leg's name, left behind by an interrupted run,
    // must not be taken for this trip's route.
    {
        std::FILE* stale = std::fopen("maprte02.00", "wb");
        ASSERT_NE(stale, nullptr);
        const uint16_t old[2] = {n(0), n(1)};
        std::fwrite(old, sizeof old, 1, stale);
        std::fclose(stale);
    }
    NodeId stops[] = {n(0), n(4), n(1), n(3), noNode};
    ASSERT_EQ(storeRoute(2, stops, 14, 10), 0);
    ASSERT_NE(routeSlots[2].stops, nullptr);
    EXPECT_FALSE(fileExists("maprte02.00"));
    EXPECT_FALSE(fileExists("maprte02.01"));
    EXPECT_EQ(readLeg("maprte02.02"), (std::vector<NodeId>{n(1), n(2), n(3)}));
    EXPECT_EQ(releaseRoute(2), 0);
    EXPECT_FALSE(fileExists("maprte02.02"));
}

TEST_F(Legs, TakenSlotIsRefusedAndKeepsItsFiles) {
    NodeId first[] = {n(0), n(1), noNode};
    NodeId second[] = {n(2), n(3), noNode};
    ASSERT_EQ(storeRoute(0, first, 14, 10), 0);
    EXPECT_EQ(storeRoute(0, second, 12, 11), -1);
    EXPECT_EQ(readLeg("maprte00.00"), (std::vector<NodeId>{n(0), n(1)}));
    EXPECT_EQ(routeSlots[0].stops[0], n(0));
    EXPECT_EQ(routeSlots[0].routeColor, 14);
}

TEST_F(Legs, BadRequestsStoreNothing) {
    NodeId stops[] = {n(0), n(1), noNode};
    NodeId empty[] = {noNode};
    EXPECT_EQ(storeRoute(-1, stops, 14, 10), -1);
    EXPECT_EQ(storeRoute(4, stops, 14, 10), -1);
    EXPECT_EQ(storeRoute(0, nullptr, 14, 10), -1);
    EXPECT_EQ(storeRoute(0, empty, 14, 10), -1);
    EXPECT_EQ(routeSlots[0].stops, nullptr);
    EXPECT_FALSE(fileExists("maprte00.00"));
    EXPECT_EQ(releaseRoute(4), -1);
    EXPECT_EQ(releaseRoute(-1), -1);
}

TEST_F(Legs, ReleaseDeletesTheLegFilesOnly) {
    NodeId stops[] = {n(0), n(2), n(3), noNode};
    ASSERT_EQ(storeRoute(3, stops, 14, 10), 0);
    ASSERT_TRUE(fileExists("maprte03.00"));
    ASSERT_TRUE(fileExists("maprte03.01"));
    { std::ofstream("maprte03.02") << "xx"; }  // not a leg of this route
    EXPECT_EQ(releaseRoute(3), 0);
    EXPECT_EQ(routeSlots[3].stops, nullptr);
    EXPECT_FALSE(fileExists("maprte03.00"));
    EXPECT_FALSE(fileExists("maprte03.01"));
    EXPECT_TRUE(fileExists("maprte03.02"));
    EXPECT_EQ(releaseRoute(3), 0) << "a free slot";
    EXPECT_TRUE(fileExists("maprte03.02"));
    // The slot can be used again.
    EXPECT_EQ(storeRoute(3, stops, 14, 10), 0);
}

TEST_F(Legs, NotLoadedStoresNothing) {
    loadNetworkData(4);  // links and search state unloaded
    NodeId stops[] = {n(0), n(1), noNode};
    EXPECT_EQ(storeRoute(0, stops, 14, 10), -1);
    EXPECT_EQ(routeSlots[0].stops, nullptr);
}

TEST_F(Legs, WalkStopsWhereNoNextNodeFits) {
    ASSERT_EQ(findRoute(n(0), n(3)), 0);
    EXPECT_EQ(nextRouteNode(n(0)), n(1));
    EXPECT_EQ(nextRouteNode(n(3)), noNode) << "the root";
    EXPECT_EQ(nextRouteNode(4000), noNode) << "no such node";
    std::FILE* f = std::fopen("walk.bin", "wb");
    ASSERT_NE(f, nullptr);
    writeLegFile(n(0), n(4), f);  // E is not on the tree: the walk ends at the root
    std::fclose(f);
    EXPECT_EQ(readLeg("walk.bin"), (std::vector<NodeId>{n(0), n(1), n(2), n(3)}));
}

// A leg file that storeRoute did not write (changed behind its back, or
// gone): the map draws the path computed, and the failure is known.
TEST_F(Legs, AFileNotAsWrittenIsNotDrawn) {
    NodeId stops[] = {n(0), n(3), noNode};
    ASSERT_EQ(storeRoute(0, stops, 14, 10), 0);
    EXPECT_FALSE(routeLegsFailed());
    const std::vector<NodeId> computed{n(0), n(1), n(2), n(3)};
    {
        std::ofstream out("maprte00.00", std::ios::binary | std::ios::trunc);
        const unsigned char bytes[] = {static_cast<unsigned char>(n(4)), 0};
        out.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    std::vector<NodeId> got;
    ASSERT_TRUE(readLegFile(0, 0, &got));
    EXPECT_EQ(got, computed);
    EXPECT_TRUE(routeLegsFailed());

    std::remove("maprte00.00");
    got.clear();
    ASSERT_TRUE(readLegFile(0, 0, &got));
    EXPECT_EQ(got, computed);
    EXPECT_EQ(releaseRoute(0), 0);

    // Stored again where the file can be written and read back: no failure.
    ASSERT_EQ(storeRoute(0, stops, 14, 10), 0);
    ASSERT_TRUE(readLegFile(0, 0, &got));
    EXPECT_EQ(got, computed);
    EXPECT_FALSE(routeLegsFailed());
}

// The reader of a slot set up by hand (not by storeRoute) takes the file as
// it is, skipping what it cannot draw.
TEST_F(Legs, ReadersSkipNodeNumbersOutsideTheNetworkAndOddBytes) {
    NodeId* stops = static_cast<NodeId*>(std::malloc(3 * sizeof(NodeId)));
    stops[0] = n(0), stops[1] = n(3), stops[2] = noNode;
    routeSlots[0] = {stops, 14, 10};
    {
        std::ofstream out("maprte00.00", std::ios::binary | std::ios::trunc);
        const unsigned char bytes[] = {static_cast<unsigned char>(n(1)), 0, 0x60, 0xEA,  // 60000
                                       static_cast<unsigned char>(n(2)), 0, 0xFF, 0xFF,  // 65535
                                       static_cast<unsigned char>(n(3)), 0, 0x01};       // odd byte
        out.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    std::vector<NodeId> got;
    ASSERT_TRUE(readLegFile(0, 0, &got));
    EXPECT_EQ(got, (std::vector<NodeId>{n(1), n(2), n(3)}));

    // The window spans B to D only; the drawing joins B-C and C-D.
    fakegfx::useAdapter("vga");
    maptest::MapFractions fr = maptest::mapFractions(640, 480, 30, 16);
    ASSERT_EQ(prepareMapView(fr.left, fr.top, fr.right, fr.bottom), 0);
    EXPECT_EQ(mapView.window[0], 180);
    EXPECT_EQ(mapView.window[2], 422);
    fakegfx::reset();
    drawLegFile(0, 0);
    EXPECT_EQ(fakegfx::count(fakegfx::Op::line), 10);
}

TEST(MapFiles, PathsJoinWithSlashAndLongPathsAreRefused) {
    std::filesystem::path dir = maptest::makeTempDir("paths");
    { std::ofstream(dir / "bound.ra") << "x"; }
    std::FILE* f = openMapFile(dir.c_str(), "bound.ra", "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(openMapFile(dir.c_str(), "missing.ra", "rb"), nullptr);
    std::string longDir = dir.string() + "/" + std::string(300 - dir.string().size(), 'd');
    EXPECT_EQ(openMapFile(longDir.c_str(), "bound.ra", "wb"), nullptr);
    std::filesystem::remove_all(dir);

    char name[32];
    legFileName(0, 0, name, sizeof name);
    EXPECT_STREQ(name, "maprte00.00");
    legFileName(3, 12, name, sizeof name);
    EXPECT_STREQ(name, "maprte03.12");
}

class OneWayLegs : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(loaded.ok()) << loaded.error(); }
    maptest::LoadedData loaded{chain(true), "oneway"};
};

TEST_F(OneWayLegs, WithOneWayLinksEveryLegIsSearchedTowardItsEnd) {
    ASSERT_EQ(linksSymmetric(), 0);
    ASSERT_EQ(findRoute(loaded.id(3), loaded.id(0)), 0);  // rooted at A
    NodeId stops[] = {loaded.id(0), loaded.id(3), noNode};
    ASSERT_EQ(storeRoute(0, stops, 14, 10), 0);
    EXPECT_EQ(getSearchRoot(), loaded.id(3));
    EXPECT_EQ(readLeg("maprte00.00"),
              (std::vector<NodeId>{loaded.id(0), loaded.id(1), loaded.id(2), loaded.id(3)}));
    // C -> E may be driven, E -> C not.
    NodeId there[] = {loaded.id(2), loaded.id(4), noNode};
    NodeId back[] = {loaded.id(4), loaded.id(2), noNode};
    ASSERT_EQ(storeRoute(1, there, 14, 10), 0);
    ASSERT_EQ(storeRoute(2, back, 14, 10), 0);
    EXPECT_EQ(readLeg("maprte01.00"), (std::vector<NodeId>{loaded.id(2), loaded.id(4)}));
    EXPECT_FALSE(fileExists("maprte02.00"));
}

}  // namespace

}  // namespace zwr

namespace zwr {

// The leg files go to a directory of the planner's own, which goes with
// the planner at a normal end and at SIGTERM, SIGINT and SIGHUP: each case
// runs in a child process that stores a route and then ends.
class PrivateLegs : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(loaded.ok()) << loaded.error(); }
    NodeId n(size_t i) const { return loaded.id(i); }
    maptest::LoadedData loaded{chain(false), "private-legs"};
};

TEST_F(PrivateLegs, AreRemovedAtEveryWayOut) {
    const std::filesystem::path runtime = maptest::makeTempDir("runtime");
    struct Case {
        const char* name;
        int signal;  // 0: a normal exit
    };
    for (const Case& c : {Case{"exit", 0}, Case{"SIGTERM", SIGTERM}, Case{"SIGINT", SIGINT},
                          Case{"SIGHUP", SIGHUP}}) {
        SCOPED_TRACE(c.name);
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            routeDirectory[0] = '\0';
            installExitSignalHandlers();
            NodeId stops[] = {n(0), n(3), noNode};
            if (storeRoute(0, stops, 14, 10) != 0 || routeDirectory[0] == '\0')
                _exit(20);
            // The leg is in the runtime directory, not beside the data.
            if (std::string(routeDirectory).rfind(runtime.string() + "/zwr-legs-", 0) != 0 ||
                !fileExists(std::string(routeDirectory) + "/maprte00.00") || fileExists("maprte00.00"))
                _exit(21);
            if (c.signal != 0)
                raise(c.signal);
            std::exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (c.signal == 0) {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0);
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), c.signal) << "ended by its signal, as without the handler";
        }
        EXPECT_TRUE(std::filesystem::is_empty(runtime)) << "the planner's leg directory is left";
    }

    // SIGKILL leaves the directory; the next planner removes it (its process
    // runs no more), and keeps the one of a planner that still runs.
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::filesystem::path left = runtime / ("zwr-legs-" + std::to_string(gone) + "-AbCdEf");
    const std::filesystem::path running = runtime / ("zwr-legs-" + std::to_string(getppid()) + "-GhIjKl");
    std::filesystem::create_directories(left);
    std::filesystem::create_directories(running);
    { std::ofstream(left / "maprte00.00") << "xx"; }
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        routeDirectory[0] = '\0';
        NodeId stops[] = {n(0), n(3), noNode};
        _exit(storeRoute(0, stops, 14, 10) == 0 ? 0 : 20);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_TRUE(std::filesystem::exists(running));
    std::filesystem::remove_all(runtime);
}

}  // namespace zwr
