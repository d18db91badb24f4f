// The builder's output directory: a data set replaces an existing one whole
// (never a mix of old and new files, also when the build is killed at any
// moment or two builds run at once), keeps the user's settings and other
// files unless told otherwise, and source names lose their control
// characters.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "support/planner_run.h"
#include "zwr-build/build.h"

namespace zwr {

namespace fs = std::filesystem;

namespace {

// Every regular file of a directory with its bytes.
std::map<std::string, std::string> filesOf(const fs::path& dir) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file())
            files[e.path().filename().string()] = test::readTextFile(e.path());
    return files;
}

// Two sets that differ in every file the planner reads but the settings.
DataSet setA() {
    return test::fixtureDataSet();
}
DataSet setB() {
    DataSet d = test::fixtureDataSet();
    for (DataSetNode& n : d.nodes) {
        n.x = static_cast<uint16_t>(n.x + 7);
        if (!n.name.empty())
            n.name += "x";
    }
    for (DataSetRoad& r : d.roads) {
        r.distance = static_cast<uint16_t>(r.distance + 1);
        if (!r.name.empty())
            r.name += "x";
    }
    d.border.push_back(d.border.front());
    return d;
}

class OutputDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.path() / "a");
        fs::create_directories(dir.path() / "b");
        ASSERT_TRUE(test::writeDataSetTo(dir.path() / "a", setA()));
        ASSERT_TRUE(test::writeDataSetTo(dir.path() / "b", setB()));
        a = filesOf(dir.path() / "a");
        b = filesOf(dir.path() / "b");
        ASSERT_NE(a, b);
        ASSERT_EQ(a.at("params.ra"), b.at("params.ra"));
        out = dir.path() / "out";
        std::string error;
        ASSERT_EQ(build::writeDataDirectory(out.string(), setA(), nullptr, &error), 0) << error;
    }
    // The output holds one set whole.
    void expectWhole(const std::string& when) {
        const auto now = filesOf(out);
        EXPECT_TRUE(now == a || now == b) << when << ": a mix of the two sets, or files missing ("
                                          << now.size() << " files)";
    }
    // Runs `work` in a child process; the child's pid.
    template <typename Work>
    pid_t spawn(Work work) {
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            work();
            _exit(0);
        }
        return pid;
    }

    test::TempDir dir{"outdir"};
    fs::path out;
    std::map<std::string, std::string> a, b;
};

}  // namespace

// A builder killed at any moment (SIGKILL, no clean-up) leaves the old set or
// the new one, whole and loadable.
TEST_F(OutputDirectory, AKilledBuildLeavesOneWholeSet) {
    std::mt19937 random(27);
    for (int round = 0; round < 16; ++round) {
        const pid_t builder = spawn([&] {
            std::string error;
            for (int i = 0;; ++i)
                if (build::writeDataDirectory(out.string(), i % 2 ? setA() : setB(), nullptr, &error) != 0)
                    _exit(3);
        });
        ASSERT_GT(builder, 0);
        usleep(static_cast<useconds_t>(random() % 20000));
        kill(builder, SIGKILL);
        int status = 0;
        waitpid(builder, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the builder failed on its own: " << status;
        expectWhole("round " + std::to_string(round));
    }
}

// Two builds into one directory at once: both succeed and one set stands
// whole.
TEST_F(OutputDirectory, TwoBuildsAtOnceLeaveOneWholeSet) {
    auto builds = [&](bool second) {
        return spawn([&, second] {
            std::string error;
            for (int i = 0; i < 8; ++i)
                if (build::writeDataDirectory(out.string(), second ? setB() : setA(), nullptr, &error) != 0)
                    _exit(3);
        });
    };
    const pid_t first = builds(false);
    const pid_t second = builds(true);
    for (pid_t pid : {first, second}) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    expectWhole("after both");
    // Nothing of either build stays beside the directory.
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".out."), std::string::npos) << e.path();
}

// A rebuild keeps the user's settings and the other files of the directory;
// --reset-settings writes the defaults.
TEST_F(OutputDirectory, KeepsTheUsersSettingsAndFilesUnlessReset) {
    std::string settings = a.at("params.ra");
    settings[4] = 120;  // the motorway's speed
    ASSERT_TRUE(test::writeTextFile(out / "params.ra", settings));
    ASSERT_TRUE(test::writeTextFile(out / "notes.txt", "mine"));
    fs::create_directories(out / "sources");
    ASSERT_TRUE(test::writeTextFile(out / "sources" / "list.txt", "kept"));

    std::string error;
    ASSERT_EQ(build::writeDataDirectory(out.string(), setB(), nullptr, &error), 0) << error;
    auto now = filesOf(out);
    EXPECT_EQ(now.at("params.ra"), settings);
    EXPECT_EQ(now.at("notes.txt"), "mine");
    EXPECT_EQ(test::readTextFile(out / "sources" / "list.txt"), "kept");
    EXPECT_EQ(now.at("zevdata.ra"), b.at("zevdata.ra"));

    ASSERT_EQ(build::writeDataDirectory(out.string(), setA(), nullptr, &error, true), 0) << error;
    now = filesOf(out);
    EXPECT_EQ(now.at("params.ra"), a.at("params.ra"));
    EXPECT_EQ(now.at("notes.txt"), "mine");
    EXPECT_EQ(now.at("zevdata.ra"), a.at("zevdata.ra"));
}

// Names of every source lose their control characters (a terminal would act
// on them wherever a name is printed).
TEST(SourceNames, LoseTheirControlCharacters) {
    test::TempDir dir("names");
    std::string row = "1\tAms\x1b[2Jterdam\tAmsterdam\t\t52.37\t4.89\tP\tPPLC\tNL\t\t07\t\t\t\t800000\t\t\t"
                      "Europe/Amsterdam\t2020-01-01\n";
    ASSERT_TRUE(test::writeTextFile(dir.path() / "cities.txt", row));
    std::vector<build::Place> places;
    std::string error;
    ASSERT_EQ(build::readGeoNames((dir.path() / "cities.txt").string(), "NL", &places, &error), 0) << error;
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places[0].name, "Ams[2Jterdam");

    ASSERT_TRUE(test::writeTextFile(dir.path() / "names.txt", "Ams\x07terdam | Amster\xc2\x9b" "dam | A\x1b" "dam\n"));
    std::vector<build::NameRule> rules;
    std::vector<build::Place> added;
    ASSERT_EQ(build::readNameRules((dir.path() / "names.txt").string(), &rules, &added, &error), 0) << error;
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].from, "Amsterdam");
    EXPECT_EQ(rules[0].to, "Amsterdam");
    EXPECT_EQ(rules[0].extra, std::vector<std::string>{"Adam"});
}

}  // namespace zwr
