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

TEST_F(SettingsTest, ReadThenWriteGivesTheSameBytesAndStoresNewFactors) {
    std::string bytes = writeSample();
    ASSERT_EQ(readSettings(), 0);
    ASSERT_EQ(writeSettings(), 0);
    EXPECT_EQ(readAll(dir / "params.ra"), bytes);
    EXPECT_FALSE(std::filesystem::exists(dir / "params.ra.tmp"));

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

    // The temporary file cannot be created.
    std::filesystem::create_directory(dir / "params.ra.tmp");
    EXPECT_EQ(writeSettings(), -1);
    EXPECT_EQ(readAll(dir / "params.ra"), bytes);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "params.ra.tmp"));
    std::filesystem::remove(dir / "params.ra.tmp");

    // "params.ra" cannot be replaced; no temporary file stays behind.
    std::filesystem::remove(dir / "params.ra");
    std::filesystem::create_directory(dir / "params.ra");
    EXPECT_EQ(writeSettings(), -1);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "params.ra"));
    EXPECT_FALSE(std::filesystem::exists(dir / "params.ra.tmp"));

    // No table, nothing written.
    std::filesystem::remove(dir / "params.ra");
    roadClassTable = nullptr;
    EXPECT_EQ(writeSettings(), -1);
    EXPECT_EQ(readSettings(), -1);
    EXPECT_FALSE(std::filesystem::exists(dir / "params.ra"));
}

}  // namespace zwr
