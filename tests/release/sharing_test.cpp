// One data directory shared by several programs at once: settings writers
// that follow one another (one of them killed at random moments), planners
// that each draw their own route, and a data directory that cannot be used.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/planner_run.h"

namespace zwr {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

std::string tool(const char* name) {
    return (fs::path(test::plannerPath()).parent_path() / name).string();
}

// Runs a program with arguments (no key script, no data of its own).
test::RunResult runTool(const fs::path& dir, const std::string& program, std::vector<std::string> args) {
    test::RunOptions o;
    o.program = program;
    o.args = std::move(args);
    o.keys.reset();
    return test::runPlanner(dir, o);
}

// A writer's log: per round the value it wrote, its exit status, and whether
// it was killed (SIGKILL at a random moment).
struct Round {
    int value = 0;
    int status = 0;
    bool killed = false;
};
std::vector<Round> readLog(const fs::path& path) {
    std::vector<Round> rounds;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        Round r;
        std::string mark;
        words >> r.value >> r.status >> mark;
        r.killed = mark == "killed";
        rounds.push_back(r);
    }
    return rounds;
}

// The writer: zwr-settings --speed CLASS=V for ROUNDS rounds; with KILL set,
// every other round is killed after a random few milliseconds.
const char writerScript[] = R"sh(
tool=$1; data=$2; class=$3; rounds=$4; kill=$5; log=$6
for i in $(seq 1 "$rounds"); do
  v=$(( i % 250 + 1 ))
  if [ "$kill" = 1 ] && [ $(( i % 2 )) = 0 ]; then
    "$tool" --data "$data" --speed "$class=$v" >/dev/null 2>&1 & p=$!
    sleep "0.00$(( RANDOM % 10 ))"
    kill -9 "$p" 2>/dev/null
    wait "$p"; s=$?
    if [ "$s" = 137 ]; then echo "$v $s killed"; else echo "$v $s"; fi >> "$log"
  else
    "$tool" --data "$data" --speed "$class=$v" >/dev/null 2>&1; echo "$v $?" >> "$log"
  fi
done
)sh";

}  // namespace

// Two zwr-settings processes change one params.ra for many rounds, one of
// them killed at random moments, while a reader reads it: the file is never
// short or empty, and every status 0 tells of a value that was kept (each
// writer's last success stands, as the other changes another class).
TEST(SharedDirectory, SettingsWritersFollowOneAnother) {
    test::TempDir dir("shared-settings");
    ASSERT_TRUE(test::writeFixture(dir.path()));
    const fs::path script = dir.path() / "writer.sh";
    ASSERT_TRUE(test::writeTextFile(script, writerScript));
    const fs::path settings = dir.path() / "params.ra";
    const int rounds = 40;

    std::atomic<bool> writing{true};
    std::atomic<int> reads{0};
    std::atomic<int> shortReads{0};
    std::thread reader([&] {
        while (writing) {
            const std::string bytes = test::readTextFile(settings);
            ++reads;
            if (bytes.size() != 70)
                ++shortReads;
        }
    });
    auto writer = [&](int roadClass, bool kill) {
        test::RunOptions o;
        o.program = "/bin/bash";
        o.args = {script.string(), tool("zwr-settings"), dir.path().string(), std::to_string(roadClass),
                  std::to_string(rounds), kill ? "1" : "0",
                  (dir.path() / ("log" + std::to_string(roadClass))).string()};
        o.keys.reset();
        o.timeoutSeconds = 300;
        return test::runPlanner(dir.path(), o);
    };
    test::RunResult plain, killing;
    std::thread first([&] { plain = writer(1, false); });
    std::thread second([&] { killing = writer(2, true); });
    first.join();
    second.join();
    writing = false;
    reader.join();
    ASSERT_EQ(plain.exitStatus, 0) << plain.describe();
    ASSERT_EQ(killing.exitStatus, 0) << killing.describe();

    EXPECT_EQ(shortReads, 0) << "of " << reads << " reads";
    const std::string final = test::readTextFile(settings);
    ASSERT_EQ(final.size(), 70u);

    // The writer never killed: every round done, its last value kept.
    const std::vector<Round> one = readLog(dir.path() / "log1");
    ASSERT_EQ(one.size(), static_cast<size_t>(rounds));
    for (const Round& r : one)
        EXPECT_EQ(r.status, 0) << "value " << r.value;
    EXPECT_EQ(static_cast<unsigned char>(final[4 * 1]), one.back().value);

    // The killed writer: its last success stands, unless a killed round
    // after it got as far as its rename.
    const std::vector<Round> two = readLog(dir.path() / "log2");
    ASSERT_EQ(two.size(), static_cast<size_t>(rounds));
    std::vector<int> possible;
    for (const Round& r : two) {
        if (!r.killed) {
            EXPECT_EQ(r.status, 0) << "value " << r.value;
            possible = {r.value};
        } else {
            possible.push_back(r.value);
        }
    }
    EXPECT_THAT(possible, ::testing::Contains(static_cast<unsigned char>(final[4 * 2])));
    // zwr-settings reads it whole, and its next change removes what killed
    // writers left beside it.
    const test::RunResult shown =
        runTool(dir.path(), tool("zwr-settings"), {"--data", dir.path().string(), "--criterion", "distance"});
    EXPECT_EQ(shown.exitStatus, 0) << shown.describe();
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find("params.ra.tmp"), std::string::npos) << e.path();
}

// Two planners in one data directory at once, each with its own trip, draw
// exactly the screen that trip draws alone; neither leaves a leg file in the
// data directory.
TEST(SharedDirectory, PlannersDrawOnlyTheirOwnRoutes) {
    struct Trip {
        const char* name;
        const char* keys;
    };
    const Trip trips[] = {{"north", "xAmsterdam<Enter>Utrecht<Enter><snap north>"},
                          {"east", "xDorp01<Enter>Dorp30<Enter><snap east>"}};
    // Each trip alone, for the screens it must draw.
    test::TempDir alone("shared-alone");
    ASSERT_TRUE(test::writeFixture(alone.path()));
    std::string expected[2];
    for (int t = 0; t < 2; ++t) {
        test::RunOptions o;
        o.keys = std::string(trips[t].keys);
        const test::RunResult r = test::runPlanner(alone.path(), o);
        ASSERT_EQ(r.exitStatus, 10) << r.describe();
        expected[t] = test::readTextFile(alone.path() / (std::string(trips[t].name) + ".png"));
        ASSERT_FALSE(expected[t].empty());
    }
    ASSERT_NE(expected[0], expected[1]);

    test::TempDir shared("shared-planners");
    ASSERT_TRUE(test::writeFixture(shared.path()));
    for (int t = 0; t < 2; ++t)
        ASSERT_TRUE(test::writeTextFile(shared.path() / (std::string(trips[t].name) + ".keys"), trips[t].keys));
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        test::RunResult results[2];
        std::thread planners[2];
        for (int t = 0; t < 2; ++t)
            planners[t] = std::thread([&, t] {
                test::RunOptions o;
                o.keys.reset();
                o.env = {{"ZWR_KEYS", (shared.path() / (std::string(trips[t].name) + ".keys")).string()}};
                results[t] = test::runPlanner(shared.path(), o);
            });
        for (int t = 0; t < 2; ++t) {
            planners[t].join();
            ASSERT_EQ(results[t].exitStatus, 10) << results[t].describe();
            EXPECT_EQ(test::readTextFile(shared.path() / (std::string(trips[t].name) + ".png")), expected[t])
                << trips[t].name << ": not the screen of its own trip";
        }
        for (const auto& e : fs::directory_iterator(shared.path()))
            EXPECT_NE(e.path().filename().string().rfind("maprte", 0), 0u) << e.path();
    }
}

// A data directory that cannot be used (a path longer than the loaders take)
// ends the planner and zwr-route with status 2 and says why, instead of
// answering from another directory's data.
TEST(SharedDirectory, AnUnusableDataPathEndsWithStatusTwo) {
    test::TempDir dir("long-path");
    ASSERT_TRUE(test::writeFixture(dir.path()));  // data in the current directory
    const std::string longPath = "/" + std::string(299, 'd');
    const test::RunResult route = runTool(dir.path(), tool("zwr-route"), {"--data", longPath, "Amsterdam", "Utrecht"});
    EXPECT_EQ(route.exitStatus, 2) << route.describe();
    EXPECT_THAT(route.err, HasSubstr("path is too long"));
    EXPECT_EQ(route.out, "");

    test::RunOptions o;
    o.args = {"--data", longPath};
    o.keys = std::string("xAmsterdam<Enter>Utrecht<Enter>");
    const test::RunResult planner = test::runPlanner(dir.path(), o);
    EXPECT_EQ(planner.exitStatus, 2) << planner.describe();
    EXPECT_EQ(planner.out, "Het wegennetwerk kon niet geladen worden\n");
    EXPECT_THAT(planner.err, HasSubstr("path is too long"));

    // Its bytes are shown escaped, never sent to the terminal as they are.
    const test::RunResult escaped =
        runTool(dir.path(), tool("zwr-route"), {"--data", "/no/such\x1b[2J", "Amsterdam", "Utrecht"});
    EXPECT_EQ(escaped.exitStatus, 2) << escaped.describe();
    EXPECT_THAT(escaped.err, HasSubstr("/no/such\\x1b[2J"));
    EXPECT_EQ(escaped.err.find('\x1b'), std::string::npos);
}

}  // namespace zwr
