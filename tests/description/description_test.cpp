// The description table built from routes on small fixture networks, and what
// the panel shows of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "description/description.h"
#include "description/divisor.h"
#include "description/fixture.h"
#include "network/network.h"
#include "network/search.h"

namespace zwr {

namespace {

TEST(CompareTokens, AbsentTextsAndByteOrder) {
    const char* a2 = "A2";
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {nullptr, nullptr, 0}, {a2, "A2", 0},     {nullptr, "A2", -1}, {"A2", nullptr, 1},
        {"A2", "A20", -1},     {"N201", "A2", 1}, {"", nullptr, 1},
    };
    for (const Case& c : cases) {
        int result = compareTokens(c.a, c.b);
        int sign = result < 0 ? -1 : result > 0 ? 1 : 0;
        EXPECT_EQ(sign, c.sign) << (c.a ? c.a : "(none)") << " vs " << (c.b ? c.b : "(none)");
    }
}

// Rows of the trunk route Amsterdam -> Utrecht (see trunkDataSet) in each
// description mode. "A2;E25", "A2(Utrecht)" and "A2" are one road; the junction
// where the N201 begins gets a row of its own with location " ", and so does
// the junction where the named road ends on a road without a name.
// The divisor is a whole decimal number that keeps every 16-bit distance
// showable: from 1 (the longest route, 6553.5 km, still fits the tenths) to
// 65535 (beyond it every route shows 0.0).
TEST(DistanceDivisor, OnlyNumbersTheOutputCanShow) {
    const struct {
        const char* text;
        bool taken;
        double value;
    } cases[] = {
        {"1", true, 1.0},           {"2", true, 2.0},          {"1.609", true, 1.609},
        {"1e1", true, 10.0},        {"65535", true, 65535.0},  {"1.0", true, 1.0},
        {"0", false, 0},            {"-2", false, 0},          {"-0", false, 0},
        {"abc", false, 0},          {"", false, 0},            {"0.5", false, 0},
        {"1e-9", false, 0},         {"65535.5", false, 0},     {"1e999", false, 0},
        {"inf", false, 0},          {"nan", false, 0},         {"0x10", false, 0},
        {"2.5km", false, 0},        {" 2", false, 0},          {"2 ", false, 0},
        {"3e", false, 0},
    };
    for (const auto& c : cases) {
        double value = -1.0;
        EXPECT_EQ(distanceDivisorOfText(c.text, &value), c.taken) << c.text;
        EXPECT_EQ(value, c.taken ? c.value : -1.0) << c.text;
        // A divisor taken never caps the longest distance the data can hold.
        if (c.taken) {
            EXPECT_LT(65535 / value + 0.5, 65536.0) << c.text;
        }
    }
    EXPECT_FALSE(distanceDivisorOfText(nullptr, nullptr));
}

TEST_F(DescriptionTest, TrunkRouteRowsInEachMode) {
    load(trunkDataSet(), "modes");
    NodeId from = place("Amsterdam");
    NodeId to = place("Utrecht");

    struct ModeCase {
        int16_t mode;
        std::vector<ExpectedRow> rows;
    } cases[] = {
        {0,
         {{"Amsterdam", "A2", 3, 30},
          {"Abcoude", "A2", 4, 40},
          {"Breukelen", "A2", 5, 50},
          {" ", "N201", 2, 20},
          {"Vinkeveen", "N201", 2, 15},
          {" ", " ", 1, 10},
          {"Utrecht", "", 0, 0}}},
        {1,
         {{"Amsterdam", "A2", 12, 120},
          {" ", "N201", 2, 20},
          {"Vinkeveen", "N201", 2, 15},
          {" ", " ", 1, 10},
          {"Utrecht", "", 0, 0}}},
        {2,
         {{"Amsterdam", "A2", 7, 70},
          {"Breukelen", "A2", 5, 50},
          {" ", "N201", 2, 20},
          {"Vinkeveen", "N201", 2, 15},
          {" ", " ", 1, 10},
          {"Utrecht", "", 0, 0}}},
    };
    int16_t modeZeroRows = 0;
    for (const ModeCase& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        int16_t rows = buildDescription(from, to, c.mode);
        expectRows(c.rows, rows);
        // The totals cover the whole route: 165 hm, 16.5 minutes truncated.
        EXPECT_EQ(routeMinutes, 16);
        EXPECT_EQ(routeDistance, 165);
        if (c.mode == 0)
            modeZeroRows = rows;
        else
            EXPECT_GE(modeZeroRows, rows);
    }
}

// The way back may take the one-way A10, which the way out may not: one road
// without places between, so two rows, the first carrying the whole leg.
TEST_F(DescriptionTest, OneWayRoadIsTakenOnlyInItsDirection) {
    load(trunkDataSet(), "oneway");
    int16_t rows = buildDescription(place("Utrecht"), place("Amsterdam"), 2);
    expectRows({{"Utrecht", "A10", 2, 20}, {"Amsterdam", "", 0, 0}}, rows);
    EXPECT_EQ(routeMinutes, 2);
    EXPECT_EQ(routeDistance, 20);
}

TEST_F(DescriptionTest, NoRowsWithoutTwoDifferentPlacesOrRoute) {
    load(trunkDataSet(), "norows");
    NodeId amsterdam = place("Amsterdam");
    NodeId utrecht = place("Utrecht");
    NodeId texel = place("Texel");
    ASSERT_EQ(buildDescription(amsterdam, utrecht, 2), 6);
    std::string shownRow = screenText(6);
    std::string shownTotals = screenText(28);

    // Neither the table, the totals nor the panel change, and a missing place
    // starts no search (the tree of Utrecht stays).
    EXPECT_EQ(buildDescription(amsterdam, amsterdam, 2), 0);
    EXPECT_EQ(buildDescription(noNode, noNode, 2), 0);
    EXPECT_EQ(buildDescription(noNode, amsterdam, 2), 0);
    EXPECT_EQ(buildDescription(amsterdam, noNode, 2), 0);
    EXPECT_EQ(getSearchRoot(), utrecht);
    EXPECT_EQ(buildDescription(amsterdam, texel, 2), 0);

    EXPECT_STREQ(descriptionTable[0].location, "Amsterdam");
    EXPECT_EQ(+descriptionTable[0].legDistance, 70);
    EXPECT_STREQ(descriptionTable[5].location, "Utrecht");
    EXPECT_EQ(routeMinutes, 16);
    EXPECT_EQ(routeDistance, 165);
    EXPECT_EQ(screenText(6), shownRow);
    EXPECT_EQ(screenText(28), shownTotals);
}

// A place that the mode leaves out still names the row that a road change
// makes there.
TEST_F(DescriptionTest, SuppressedPlaceNamesARoadChange) {
    DataSet d = chainDataSet(4, 10, {"Aap", "+Mies", "*Wim", "Noot"});
    d.roads[1].name = "N2";
    d.roads[2].name = "N2";
    load(d, "suppressed");
    int16_t rows = buildDescription(place("Aap"), place("Noot"), 1);
    expectRows({{"Aap", "A1", 1, 10}, {"Mies", "N2", 2, 20}, {"Noot", "", 0, 0}}, rows);
}

// Without a table (no start-up) nothing is built and nothing is printed of rows.
TEST_F(DescriptionTest, NoTableNoRows) {
    load(trunkDataSet(), "notable");
    descriptionTable = nullptr;
    EXPECT_EQ(buildDescription(place("Amsterdam"), place("Utrecht"), 2), 0);
    drawDescriptionRow(0, 0, false);
    EXPECT_EQ(screenText(6), std::string(39, ' '));
}

// The panel after a trip: rows from text row 6 in the long form, the
// destination in the short form, the totals on the "Totaal" line.
TEST_F(DescriptionTest, PanelShowsRowsAndTotals) {
    load(trunkDataSet(), "panel");
    ASSERT_EQ(buildDescription(place("Amsterdam"), place("Utrecht"), 0), 7);
    const char* expected[] = {
        "Amsterdam               A2      3   3.0", "Abcoude                 A2      4   4.0",
        "Breukelen               A2      5   5.0", "                        N201    2   2.0",
        "Vinkeveen               N201    2   1.5", "                                1   1.0",
        "Utrecht                                ", "                                       ",
    };
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(screenText(6 + i), expected[i]) << "text row " << 6 + i;
    EXPECT_EQ(screenText(28, 28, 39), "  0:16  16.5");
}

// A leg of 15 hm at 60 km/h: the row rounds 1.5 minutes to 2, the total
// truncates to 1.
TEST_F(DescriptionTest, LegMinutesRoundWhileTotalTruncates) {
    load(chainDataSet(2, 15, {"Aap", "Noot"}), "rounding");
    int16_t rows = buildDescription(place("Aap"), place("Noot"), 2);
    expectRows({{"Aap", "A1", 2, 15}, {"Noot", "", 0, 0}}, rows);
    EXPECT_EQ(routeMinutes, 1);
    EXPECT_EQ(screenText(6), "Aap                     A1      2   1.5");
    EXPECT_EQ(screenText(28, 28, 39), "  0:01   1.5");
}

// A class whose speed in the settings is 0 is driven at 1 km/h, in the rows as
// in the total: 15 hm take 90 minutes.
TEST_F(DescriptionTest, SpeedZeroCountsAsOneInRowsAndTotal) {
    DataSet data = chainDataSet(2, 15, {"Aap", "Noot"});
    data.settings.speed[1] = 0;
    load(data, "speed-zero");
    int16_t rows = buildDescription(place("Aap"), place("Noot"), 2);
    expectRows({{"Aap", "A1", 90, 15}, {"Noot", "", 0, 0}}, rows);
    EXPECT_EQ(routeMinutes, 90);
}

TEST_F(DescriptionTest, DivisorScalesShownDistances) {
    load(chainDataSet(2, 25, {"Aap", "Noot"}), "divisor");
    distanceDivisor = 2.0;
    ASSERT_EQ(buildDescription(place("Aap"), place("Noot"), 2), 2);
    EXPECT_EQ(+descriptionTable[0].legDistance, 25);  // the table keeps hectometres
    EXPECT_EQ(screenText(6), "Aap                     A1      3   1.3");
    EXPECT_EQ(screenText(28, 28, 39), "  0:02   1.3");

    struct Case {
        double divisor;
        uint16_t hectometres;
        uint16_t tenths;
    } cases[] = {
        {1.0, 0, 0},         {1.0, 12345, 12345}, {2.0, 25, 13}, {2.0, 24, 12},
        {0.5, 40000, 65535}, {-1.0, 10, 0},       {3.0, 10, 3},
    };
    for (const Case& c : cases) {
        distanceDivisor = c.divisor;
        EXPECT_EQ(shownDistance(c.hectometres), c.tenths) << c.divisor << " " << c.hectometres;
    }
}

// 12345 tenths on screen: whole kilometres, rounded (the printout keeps tenths).
TEST_F(DescriptionTest, LongTotalShowsWholeKilometres) {
    std::vector<std::string> names(16);
    names[0] = "Den Helder";
    names[15] = "Maastricht";
    load(chainDataSet(16, 823, names), "longtotal");
    ASSERT_EQ(buildDescription(place("Den"), place("Maas"), 2), 2);
    EXPECT_EQ(routeDistance, 12345);
    EXPECT_EQ(+descriptionTable[0].legDistance, 12345);
    EXPECT_EQ(screenText(28, 35, 39), " 1235");
    // 9999 tenths is still shown with its tenth.
    routeDistance = 9999;
    drawRouteTotals();
    EXPECT_EQ(screenText(28, 35, 39), "999.9");
}

// A description longer than the window scrolls while it builds: the window
// (text rows 6 to 26) ends up showing the last 21 rows, the destination in the
// short form on the bottom line.
TEST_F(DescriptionTest, LongDescriptionScrollsWhileBuilding) {
    std::vector<std::string> names;
    for (int i = 0; i < 30; i++)
        names.push_back("Dorp " + std::to_string(100 + i));
    load(chainDataSet(30, 7, names), "scroll");
    ASSERT_EQ(buildDescription(place("Dorp 100"), place("Dorp 129"), 2), 30);
    for (int line = 0; line < 20; line++) {
        std::string expected = "Dorp " + std::to_string(109 + line) + "                A1      1   0.7";
        EXPECT_EQ(screenText(6 + line), expected) << "text row " << 6 + line;
    }
    EXPECT_EQ(screenText(26), "Dorp 129                               ");
}

// After 249 rows the description stops: the 249th row is the last one, the
// totals still cover the whole route.
TEST_F(DescriptionTest, RowLimitEndsTheDescription) {
    std::vector<std::string> names;
    for (int i = 0; i < 260; i++)
        names.push_back("Plaats " + std::to_string(1000 + i));
    load(chainDataSet(260, 2, names), "limit");
    int16_t rows = buildDescription(place("Plaats 1000"), place("Plaats 1259"), 0);
    ASSERT_EQ(rows, maxDescriptionRows);
    for (int i = 0; i < rows - 1; i++) {
        ASSERT_EQ(+descriptionTable[i].legDistance, 2) << "row " << i;
        ASSERT_STREQ(descriptionTable[i].road, "A1") << "row " << i;
    }
    const DescriptionRow& last = descriptionTable[rows - 1];
    EXPECT_STREQ(last.location, "Plaats 1248");
    EXPECT_STREQ(last.road, "");
    EXPECT_EQ(+last.legMinutes, 0);
    EXPECT_EQ(+last.legDistance, 0);
    EXPECT_EQ(routeDistance, 518);
    EXPECT_EQ(screenText(26), "Plaats 1248                            ");
    EXPECT_EQ(screenText(25), "Plaats 1247             A1      0   0.2");
}

// Names longer than the row's fields are cut; a name of markers only has no
// token and shows like a junction.
TEST_F(DescriptionTest, LongNamesAreCutAndMarkerOnlyNamesShowBlank) {
    DataSet d = chainDataSet(3, 10, {"Langeplaatsnaam Voorbeelden", "+*~", "Eind"});
    d.roads[0].name = "Provinciale weg 1234 oud;N999";
    d.roads[1].name = "(Provinciale weg 1234 oud)";
    load(d, "cut");
    int16_t rows = buildDescription(place("Lange"), place("Eind"), 0);
    expectRows({{"Langeplaatsnaam Voorbeeld", "Provinciale weg 1234", 1, 10},
                {" ", "Provinciale weg 1234", 1, 10},
                {"Eind", "", 0, 0}},
               rows);
}

// When the walk cannot go on (labels that no link satisfies), the description
// ends at the node where it stopped instead of following a link that is not
// there.
TEST_F(DescriptionTest, WalkThatLosesTheRouteEndsThere) {
    load(trunkDataSet(), "lost");
    NodeId from = place("Amsterdam");
    NodeId to = place("Utrecht");
    ASSERT_EQ(findRoute(from, to), 0);
    NodeId vinkeveen = place("Vinkeveen");
    labels[vinkeveen] = static_cast<NodeLabel>(labels[vinkeveen] + (3 << 2));
    int16_t rows = buildDescription(from, to, 2);
    expectRows({{"Amsterdam", "A2", 7, 70}, {"Breukelen", "A2", 5, 50}, {" ", "", 0, 0}}, rows);
}

}  // namespace

}  // namespace zwr
