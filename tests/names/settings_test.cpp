// The settings file "params.ra": reading, writing back, and writes that fail
// without losing the old file.
#include <array>
#include <string>

#include <gtest/gtest.h>

#include "names/nameindex.h"
#include "names/settings.h"
#include "names_support.h"
#include "rawriters/rawriters.h"

namespace zwr {

using namespace namestest;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempDir();
        std::snprintf(dataDirectory, sizeof dataDirectory, "%s", dir.string().c_str());
        table.fill(RoadClassSettings{});
        roadClassTable = table.data();
        timeRate = distanceRate = routeCriterion = 0;
    }
    void TearDown() override {
        roadClassTable = nullptr;
        std::snprintf(dataDirectory, sizeof dataDirectory, ".");
        std::filesystem::remove_all(dir);
    }

    static SettingsRecord sample() {
        SettingsRecord record{};
        for (int c = 0; c < 16; ++c) {
            record.speed[c] = static_cast<uint8_t>(120 - 5 * c);
            record.weight[c] = static_cast<uint8_t>(10 + c);
            record.costFactor[c] = static_cast<uint16_t>(0x1234 + 0x0101 * c);
        }
        record.timeRate = 0xBEEF;
        record.distanceRate = 0x0102;
        record.routeCriterion = 2;
        return record;
    }
    std::string writeSample() {
        std::string error;
        EXPECT_EQ(writeSettingsFile((dir / "params.ra").string(), sample(), &error), 0) << error;
        return readAll(dir / "params.ra");
    }

    std::filesystem::path dir;
    std::array<RoadClassSettings, 16> table;
};

}  // namespace

TEST_F(SettingsTest, ReadsTheSeventyBytes) {
    std::string bytes = writeSample();
    ASSERT_EQ(bytes.size(), 70u);
    ASSERT_EQ(readSettings(), 0);
    SettingsRecord record = sample();
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(roadClassTable[c].speed, record.speed[c]);
        EXPECT_EQ(roadClassTable[c].weight, record.weight[c]);
        EXPECT_EQ(roadClassTable[c].costFactor, record.costFactor[c]);
    }
    EXPECT_EQ(timeRate, 0xBEEF);
    EXPECT_EQ(distanceRate, 0x0102);
    EXPECT_EQ(routeCriterion, 2);
}

TEST_F(SettingsTest, LongerFileReadsAndShortFileFails) {
    std::string bytes = writeSample();
    writeAll(dir / "params.ra", bytes + "trailing bytes");
    EXPECT_EQ(readSettings(), 0);
    EXPECT_EQ(routeCriterion, 2);

    // 69 bytes: the last word is missing; the two before it are set.
    timeRate = distanceRate = routeCriterion = 0;
    writeAll(dir / "params.ra", bytes.substr(0, 69));
    EXPECT_EQ(readSettings(), -1);
    EXPECT_EQ(timeRate, 0xBEEF);
    EXPECT_EQ(distanceRate, 0x0102);
    EXPECT_EQ(routeCriterion, 0);

    // Only 10 entries and a half: those 10 stay in the table.
    table.fill(RoadClassSettings{});
    writeAll(dir / "params.ra", bytes.substr(0, 42));
    EXPECT_EQ(readSettings(), -1);
    EXPECT_EQ(roadClassTable[9].speed, sample().speed[9]);
    EXPECT_EQ(roadClassTable[10].speed, 0);

    std::filesystem::remove(dir / "params.ra");
    EXPECT_EQ(readSettings(), -1);
}

// The parser on bytes in memory: whole entries first, then the three words
// once all 16 entries are there; a trailing half item counts for nothing.
TEST_F(SettingsTest, ParserTakesTheWholeItemsTheBytesHold) {
    const std::string bytes = writeSample() + "more";
    const SettingsRecord record = sample();
    struct Case {
        size_t size;
        int entries, words, result;
    };
    for (const Case& c : {Case{0, 0, 0, -1}, Case{3, 0, 0, -1}, Case{4, 1, 0, -1}, Case{42, 10, 0, -1},
                          Case{63, 15, 0, -1}, Case{64, 16, 0, -1}, Case{65, 16, 0, -1}, Case{66, 16, 1, -1},
                          Case{69, 16, 2, -1}, Case{70, 16, 3, 0}, Case{74, 16, 3, 0}}) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        ParsedSettings parsed;
        parsed.entryCount = 99;  // whatever it held before is replaced
        EXPECT_EQ(parseSettings(reinterpret_cast<const uint8_t*>(bytes.data()), c.size, &parsed), c.result);
        EXPECT_EQ(parsed.entryCount, c.entries);
        EXPECT_EQ(parsed.wordCount, c.words);
        for (int e = 0; e < c.entries; ++e) {
            EXPECT_EQ(parsed.entries[e].speed, record.speed[e]);
            EXPECT_EQ(parsed.entries[e].weight, record.weight[e]);
            EXPECT_EQ(parsed.entries[e].costFactor, record.costFactor[e]);
        }
        EXPECT_EQ(parsed.timeRate, c.words >= 1 ? record.timeRate : 0);
        EXPECT_EQ(parsed.distanceRate, c.words >= 2 ? record.distanceRate : 0);
        EXPECT_EQ(parsed.routeCriterion, c.words >= 3 ? record.routeCriterion : 0);
    }
    ParsedSettings none;
    EXPECT_EQ(parseSettings(nullptr, 70, &none), -1);
    EXPECT_EQ(none.entryCount, 0);
}

// A "params.ra" that opens but cannot be read sets nothing.
TEST_F(SettingsTest, UnreadableFileSetsNothing) {
    std::filesystem::create_directory(dir / "params.ra");
    timeRate = 5;
    EXPECT_EQ(readSettings(), -1);
    EXPECT_EQ(timeRate, 5);
    EXPECT_EQ(roadClassTable[0].speed, 0);
}

// No temporary of the writers stays beside "params.ra".
bool anyTemporary(const std::filesystem::path& dir) {
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string() != "params.ra")
            return true;
    return false;
}

TEST_F(SettingsTest, ReadThenWriteGivesTheSameBytesAndStoresNewFactors) {
    std::string bytes = writeSample();
    ASSERT_EQ(readSettings(), 0);
    ASSERT_EQ(writeSettings(), 0);
    EXPECT_EQ(readAll(dir / "params.ra"), bytes);
    EXPECT_FALSE(anyTemporary(dir));

    // Recomputed cost factors are stored; the rest is written as read.
    for (int c = 1; c < 16; ++c)
        roadClassTable[c].costFactor = static_cast<uint16_t>(1000 + c);
    ASSERT_EQ(writeSettings(), 0);
    std::string written = readAll(dir / "params.ra");
    ASSERT_EQ(written.size(), 70u);
    for (int c = 0; c < 16; ++c) {
        uint16_t expected = c == 0 ? sample().costFactor[0] : static_cast<uint16_t>(1000 + c);
        EXPECT_EQ(word(written, 4 * c + 2), expected);
        EXPECT_EQ(written.substr(4 * c, 2), bytes.substr(4 * c, 2));
    }
    EXPECT_EQ(written.substr(64), bytes.substr(64));
}

TEST_F(SettingsTest, FailedWritesKeepTheOldFile) {
    std::string bytes = writeSample();
    ASSERT_EQ(readSettings(), 0);
    roadClassTable[3].costFactor = 7;

    // "params.ra" cannot be replaced (a directory with a file in it has its
    // name); no temporary file stays behind.
    std::filesystem::remove(dir / "params.ra");
    std::filesystem::create_directories(dir / "params.ra" / "x");
    EXPECT_EQ(writeSettings(), -1);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "params.ra"));
    for (const auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string(), "params.ra");
    std::filesystem::remove_all(dir / "params.ra");

    // The directory is gone: no temporary can be made.
    std::snprintf(dataDirectory, sizeof dataDirectory, "%s", (dir / "gone").string().c_str());
    EXPECT_EQ(writeSettings(), -1);
    std::snprintf(dataDirectory, sizeof dataDirectory, "%s", dir.string().c_str());

    // No table, nothing written.
    roadClassTable = nullptr;
    EXPECT_EQ(writeSettings(), -1);
    EXPECT_EQ(readSettings(), -1);
    EXPECT_FALSE(std::filesystem::exists(dir / "params.ra"));
}

// What a failed read names: the file and what was wrong with it.
TEST_F(SettingsTest, AFailedReadSaysWhatWasWrong) {
    EXPECT_EQ(readSettings(), -1);
    EXPECT_NE(std::string(settingsProblem()).find("params.ra is missing"), std::string::npos);
    writeAll(dir / "params.ra", "");
    EXPECT_EQ(readSettings(), -1);
    EXPECT_NE(std::string(settingsProblem()).find("params.ra is too short (0 of 70 bytes)"), std::string::npos);
    writeSample();
    EXPECT_EQ(readSettings(), 0);
    EXPECT_STREQ(settingsProblem(), "");
}

// The planner's end-of-run write: only its cost factors, onto the file as
// it is now; a file another program changed meanwhile is left alone.
TEST_F(SettingsTest, SavingTheFactorsKeepsWhatOthersWrote) {
    const std::string bytes = writeSample();
    ASSERT_EQ(readSettings(), 0);
    // Nothing computed: nothing to write, the file is not touched.
    const auto stamp = std::filesystem::last_write_time(dir / "params.ra");
    EXPECT_EQ(saveCostFactors(), 0);
    EXPECT_EQ(std::filesystem::last_write_time(dir / "params.ra"), stamp);

    // New factors over the file as it is: only the factor bytes change, and
    // bytes after the record stay.
    writeAll(dir / "params.ra", bytes + "tail");
    for (int c = 1; c < 16; ++c)
        roadClassTable[c].costFactor = static_cast<uint16_t>(2000 + c);
    EXPECT_EQ(saveCostFactors(), 0);
    std::string written = readAll(dir / "params.ra");
    ASSERT_EQ(written.size(), 74u);
    EXPECT_EQ(word(written, 4 * 5 + 2), 2005);
    EXPECT_EQ(written.substr(70), "tail");
    EXPECT_FALSE(anyTemporary(dir));

    // Another writer changed a speed meanwhile: its change stays, and so do
    // the factors in the file.
    std::string other = written;
    other[4 * 2] = 33;
    writeAll(dir / "params.ra", other);
    for (int c = 1; c < 16; ++c)
        roadClassTable[c].costFactor = static_cast<uint16_t>(3000 + c);
    EXPECT_EQ(saveCostFactors(), 1);
    EXPECT_EQ(readAll(dir / "params.ra"), other);

    // ... or made it short: left alone too.
    writeAll(dir / "params.ra", other.substr(0, 10));
    EXPECT_EQ(saveCostFactors(), 1);
    EXPECT_EQ(readAll(dir / "params.ra"), other.substr(0, 10));
}

}  // namespace zwr
