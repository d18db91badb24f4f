// Shared set-up of the description tests: fixture networks written with the
// data writers into a fresh directory, loaded like the planner loads them, and
// a headless panel to draw on.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rawriters/rawriters.h"
#include "types.h"

namespace zwr {

struct DescriptionRow;

// A fresh directory below the test area, unique to this call.
std::string makeTestDirectory(const char* tag);
// Reads a whole file; empty when it cannot be read.
std::string readWholeFile(const std::string& path);

// Settings with every road class at 60 km/h and weight 100, route by time: a
// leg of h hectometres then takes h / 10 minutes.
SettingsRecord sixtySettings();

// The trunk route, west to east (distances in hectometres, all class 1):
//
//   Amsterdam --A2;E25 30-- +Abcoude --A2(Utrecht) 40-- *Breukelen --A2 50-- (o)
//                                                                             |
//   Utrecht -- (no name) 10 -- (o) --N201 15-- Vinkeveen~Waverveen --N201 20--+
//      |
//      +========== A10 20, one-way: Utrecht -> Amsterdam only ===========> Amsterdam
//
// (o) are junctions without a name. Driving Amsterdam -> Utrecht may not use
// the one-way A10; Utrecht -> Amsterdam does (one road, no places between).
// An isolated place "Texel" has no roads at all.
DataSet trunkDataSet();

// A chain of `count` nodes along one road "A1", each link `hectometres` long;
// node i is named by nameOf(i) ("" for a junction).
DataSet chainDataSet(int count, uint16_t hectometres, const std::vector<std::string>& names);

class DescriptionTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the data set into a fresh directory, makes it the current
    // directory and loads all data parts. Returns the directory.
    std::string load(const DataSet& data, const char* tag);
    // The node of the first place that begins with text (fails the test when none).
    NodeId place(const char* text);
    // Columns from..to (inclusive) of a text row of the headless screen.
    std::string screenText(int row, int from = 1, int to = 39);

    std::string startDirectory;
    std::vector<std::string>
        directories;  // removed after a test that passed (unless ZWR_KEEP_TEST_TMP is set)
    bool loaded = false;
    DescriptionRow* table = nullptr;
};

// What a row of the description must hold.
struct ExpectedRow {
    const char* location;
    const char* road;
    unsigned minutes;
    unsigned distance;
};
void expectRows(const std::vector<ExpectedRow>& expected, int16_t rows);

}  // namespace zwr
