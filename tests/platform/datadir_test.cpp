// The data directory's search and the seeding of the user's copy: the order
// of the places, a copy that is complete or absent, and what the search says
// when it finds nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/datadir.h"

namespace zwr {

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A temporary root with an installed set, an empty working directory and a
// home; the environment and working directory are restored afterwards.
class DataDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::path(ZWR_TEST_TMP) / ("datadir-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "installed");
        fs::create_directories(root / "work");
        fs::create_directories(root / "home");
        writeFile(root / "installed" / "zevdata.ra", "network");
        writeFile(root / "installed" / "params.ra", "settings");
        writeFile(root / "installed" / "SOURCES.md", "sources");
        fs::permissions(root / "installed" / "params.ra",
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        saved = fs::current_path();
        fs::current_path(root / "work");
        for (const char* name : {"HOME", "XDG_DATA_HOME", "ZWR_DATA"}) {
            const char* v = std::getenv(name);
            env.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        setenv("HOME", (root / "home").c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        unsetenv("ZWR_DATA");
    }
    void TearDown() override {
        fs::current_path(saved);
        for (const auto& [name, value] : env) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        fs::remove_all(root);
    }
    fs::path user() const { return root / "home" / ".local" / "share" / "zwr" / "nl"; }
    std::string installed() const { return (root / "installed").string(); }

    fs::path root;
    fs::path saved;
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
};

}  // namespace

TEST_F(DataDirTest, FirstUseCopiesTheInstalledSetWhole) {
    const DataDirectoryChoice first = osFindDataDirectory(nullptr, installed());
    EXPECT_EQ(first.path, user().string());
    EXPECT_TRUE(first.seeded);
    EXPECT_EQ(first.error, "");
    EXPECT_EQ(readFile(user() / "zevdata.ra"), "network");
    EXPECT_EQ(readFile(user() / "SOURCES.md"), "sources");
    // The copy of a read-only file can be written by its owner.
    EXPECT_NE(fs::status(user() / "params.ra").permissions() & fs::perms::owner_write, fs::perms::none);
    // Nothing but the copy beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(user().parent_path()), fs::directory_iterator()), 1);

    // The second time the copy is used as it is.
    writeFile(user() / "params.ra", "changed");
    const DataDirectoryChoice second = osFindDataDirectory(nullptr, installed());
    EXPECT_EQ(second.path, user().string());
    EXPECT_FALSE(second.seeded);
    EXPECT_EQ(readFile(user() / "params.ra"), "changed");
}

TEST_F(DataDirTest, PlacesInOrder) {
    // XDG_DATA_HOME, when absolute, moves the user's copy; a relative one is ignored.
    setenv("XDG_DATA_HOME", "relative/dir", 1);
    EXPECT_EQ(osFindDataDirectory(nullptr, installed()).path, user().string());
    setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
    EXPECT_EQ(osFindDataDirectory(nullptr, installed()).path, (root / "xdg" / "zwr" / "nl").string());

    // $ZWR_DATA before the user's copy, whether or not it holds data.
    setenv("ZWR_DATA", (root / "nowhere").c_str(), 1);
    DataDirectoryChoice env = osFindDataDirectory(nullptr, installed());
    EXPECT_EQ(env.path, (root / "nowhere").string());
    EXPECT_NE(env.tried.find("($ZWR_DATA)"), std::string::npos) << env.tried;

    // The current directory with zevdata.ra before $ZWR_DATA.
    writeFile(root / "work" / "zevdata.ra", "here");
    EXPECT_EQ(osFindDataDirectory(nullptr, installed()).path, ".");

    // --data before everything.
    EXPECT_EQ(osFindDataDirectory("/some/dir", installed()).path, "/some/dir");
}

TEST_F(DataDirTest, NothingFoundNamesThePlacesAndLeavesNothing) {
    const DataDirectoryChoice none = osFindDataDirectory(nullptr, (root / "no-installed-set").string());
    EXPECT_EQ(none.path, "");
    EXPECT_NE(none.tried.find((root / "work").string() + " (current directory)"), std::string::npos)
        << none.tried;
    EXPECT_NE(none.tried.find(user().string()), std::string::npos) << none.tried;
    EXPECT_NE(none.tried.find("no installed data set"), std::string::npos) << none.tried;
    EXPECT_FALSE(fs::exists(root / "home" / ".local"));

    unsetenv("HOME");
    EXPECT_NE(osFindDataDirectory(nullptr, installed()).tried.find("neither $XDG_DATA_HOME nor $HOME"),
              std::string::npos);
}

TEST_F(DataDirTest, AFailedCopyLeavesNoPartOfIt) {
    // The user's directory is taken by files that are not data: the copy
    // cannot be renamed over it, and its temporary directory goes again.
    fs::create_directories(user());
    writeFile(user() / "notes.txt", "mine");
    const DataDirectoryChoice taken = osFindDataDirectory(nullptr, installed());
    EXPECT_EQ(taken.path, "");
    EXPECT_NE(taken.error.find("cannot rename"), std::string::npos) << taken.error;
    EXPECT_EQ(std::distance(fs::directory_iterator(user().parent_path()), fs::directory_iterator()), 1);
    EXPECT_EQ(readFile(user() / "notes.txt"), "mine");
    fs::remove_all(user().parent_path());

    // Its parent cannot be made: a file stands in the way.
    fs::create_directories(root / "home" / ".local" / "share");
    writeFile(root / "home" / ".local" / "share" / "zwr", "a file");
    const DataDirectoryChoice blocked = osFindDataDirectory(nullptr, installed());
    EXPECT_EQ(blocked.path, "");
    EXPECT_NE(blocked.error.find("cannot create"), std::string::npos) << blocked.error;

    // Only the source's files are copied (a directory in it is skipped); a
    // source that cannot be read fails the copy and leaves nothing.
    std::string error;
    fs::create_directory(root / "installed" / "subdir");
    EXPECT_EQ(osSeedDataDirectory(installed(), (root / "copy").string(), &error), 0) << error;
    EXPECT_FALSE(fs::exists(root / "copy" / "subdir"));
    EXPECT_EQ(osSeedDataDirectory((root / "missing").string(), (root / "copy2").string(), &error), -1);
    EXPECT_FALSE(fs::exists(root / "copy2"));
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()),
              4);  // installed work home copy
}

}  // namespace zwr
