/*
 * Builds small road networks for the description tests, writes each into its own temporary
 * directory with the data writers, changes into that directory and loads it. SetUp must run before
 * any load: it selects a headless VGA screen, checks the layout the tests' fixed text rows expect,
 * resets the distance divisor and allocates the description table. load changes the current
 * directory; TearDown unloads the network, frees the table, changes back to the saved directory
 * and deletes the directories of a passing run. screenText and expectRows read back what the panel
 * shows and what the table holds.
 */
#include "description/fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <sstream>

#include "description/description.h"
#include "names/nameindex.h"
#include "network/network.h"
#include "platform/display.h"
#include "screen/graphics.h"
#include "screen/layout.h"

namespace zwr {

std::string makeTestDirectory(const char* tag) {
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern is copied into a writable,
    // NUL-terminated buffer.
    std::string pattern = std::string(ZWR_TEST_TMP) + "/description-" + tag + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // On failure the empty string is returned; load reports it through EXPECT_FALSE.
    if (mkdtemp(buffer.data()) == nullptr)
        return "";
    return buffer.data();
}

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

SettingsRecord sixtySettings() {
    SettingsRecord s = defaultSettings();
    // All 16 classes get the same speed, so at 60 km/h a 10 hm link takes 1 minute and a 15 hm
    // link 1.5 minutes.
    for (int c = 0; c < 16; c++) {
        s.speed[c] = 60;
        s.weight[c] = 100;
    }
    s.routeCriterion = 0;
    return s;
}

DataSet trunkDataSet() {
    DataSet d;
    d.settings = sixtySettings();
    d.nodes = {
        {100, 500, "Amsterdam", {}},            // 0
        {200, 500, "+Abcoude", {}},             // 1
        {300, 500, "*Breukelen", {}},           // 2
        {400, 500, "", {}},                     // 3 junction
        {400, 400, "Vinkeveen~Waverveen", {}},  // 4
        {300, 400, "", {}},                     // 5 junction
        {200, 400, "Utrecht", {}},              // 6
        {900, 900, "Texel", {}},                // 7, no roads
    };
    // Road endpoints are indices into nodes above, by the numbers in their trailing comments.
    d.roads = {
        {0, 1, 1, 30, "A2;E25"},
        {1, 2, 1, 40, "A2(Utrecht)"},
        {2, 3, 1, 50, "A2"},
        {3, 4, 1, 20, "N201"},
        {4, 5, 1, 15, "N201"},
        {5, 6, 1, 10, ""},
        {6, 0, 1, 20, "A10", true, false},
    };
    return d;
}

DataSet chainDataSet(int count, uint16_t hectometres, const std::vector<std::string>& names) {
    DataSet d;
    d.settings = sixtySettings();
    for (int i = 0; i < count; i++) {
        d.nodes.push_back(
            {static_cast<uint16_t>(100 + i), 100, i < static_cast<int>(names.size()) ? names[i] : "", {}});
        // Link i joins node i-1 to node i, so count nodes give count-1 links; nodes without a name
        // in names become junctions.
        if (i > 0)
            d.roads.push_back({static_cast<uint32_t>(i - 1), static_cast<uint32_t>(i), 1, hectometres, "A1"});
    }
    return d;
}

void DescriptionTest::SetUp() {
    char cwd[4096];
    // The directory is saved because load changes into the test directory, and TearDown must
    // change back.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    startDirectory = cwd;
    setenv("ZWR_DISPLAY", "headless", 1);
    setenv("ZWR_ADAPTER", "vga", 1);
    ASSERT_NE(setVideoMode(modeHighestGraphics), 0);
    VideoConfig config{};
    getVideoConfig(&config);
    fillScreenLayout(config);
    // The tests read totals from text row 28 and rows from 6 to 26, which holds only when the
    // status row is 29.
    ASSERT_EQ(screenLayout.statusRow, 29);
    distanceDivisor = 1.0;
    // The zeroed table is kept in table as well, so it is still freed after a test sets
    // descriptionTable to nullptr.
    table = static_cast<DescriptionRow*>(std::calloc(descriptionTableRows, sizeof(DescriptionRow)));
    descriptionTable = table;
}

void DescriptionTest::TearDown() {
    // The network is unloaded only when a load ran.
    if (loaded)
        loadNetworkData(0);
    loaded = false;
    descriptionTable = nullptr;
    std::free(table);
    if (!startDirectory.empty()) {
        EXPECT_EQ(chdir(startDirectory.c_str()), 0);
    }
    // ZWR_KEEP_TEST_TMP keeps the data directories for a look by hand.
    if (!HasFailure() && std::getenv("ZWR_KEEP_TEST_TMP") == nullptr) {
        std::error_code ignored;
        for (const std::string& dir : directories)
            std::filesystem::remove_all(dir, ignored);
    }
}

std::string DescriptionTest::load(const DataSet& data, const char* tag) {
    std::string dir = makeTestDirectory(tag);
    EXPECT_FALSE(dir.empty());
    directories.push_back(dir);
    std::string error;
    EXPECT_EQ(writeDataSet(dir, data, nullptr, &error), 0) << error;
    EXPECT_EQ(chdir(dir.c_str()), 0);
    EXPECT_NE(loadNetworkData(31), -1);
    loaded = true;
    return dir;
}

NodeId DescriptionTest::place(const char* text) {
    NodeId node = nodeOfPlaceText(text);
    EXPECT_NE(node, noNode) << text;
    return node;
}

std::string DescriptionTest::screenText(int row, int from, int to) {
    char line[128];
    displayTextRow(static_cast<int16_t>(row), line, sizeof line);
    std::string text(line);
    // Short lines are padded with spaces up to column to, so substr always has the full range.
    if (text.size() < static_cast<size_t>(to + 1))
        text.resize(to + 1, ' ');
    return text.substr(from, to - from + 1);
}

void expectRows(const std::vector<ExpectedRow>& expected, int16_t rows) {
    // ASSERT returns on a wrong count before the loop could read table rows that were never built.
    ASSERT_EQ(rows, static_cast<int16_t>(expected.size()));
    for (size_t i = 0; i < expected.size(); i++) {
        const DescriptionRow& row = descriptionTable[i];
        EXPECT_STREQ(row.location, expected[i].location) << "row " << i;
        EXPECT_STREQ(row.road, expected[i].road) << "row " << i;
        // The fields are widened to unsigned so that gtest shows them as numbers.
        EXPECT_EQ(unsigned{row.legMinutes}, expected[i].minutes) << "row " << i;
        EXPECT_EQ(unsigned{row.legDistance}, expected[i].distance) << "row " << i;
    }
}

}  // namespace zwr
