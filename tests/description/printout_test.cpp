// The printed route description: the exact bytes sent to the printer.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "description/description.h"
#include "description/fixture.h"
#include "description/printout.h"

namespace zwr {

namespace {

std::string captured;

int capture(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    captured += buffer;
    return n;
}

const std::string rule(63, '-');

// Prints through the printer port into a file and returns what arrived.
std::string printToFile(const std::string& dir, NodeId from, NodeId to, int16_t rows) {
    std::string path = dir + "/printer.out";
    std::remove(path.c_str());  // the port appends to its file
    setenv("ZWR_PRINTER", path.c_str(), 1);
    printDescription(from, to, rows);
    unsetenv("ZWR_PRINTER");
    return readWholeFile(path);
}

// Utrecht -> Amsterdam takes the one-way A10: a description of two rows.
TEST_F(DescriptionTest, TwoRowPrintoutBytes) {
    std::string dir = load(trunkDataSet(), "print2");
    NodeId from = place("Utrecht");
    NodeId to = place("Amsterdam");
    int16_t rows = buildDescription(from, to, 2);
    ASSERT_EQ(rows, 2);

    const std::string golden =
        "\n\r\n\r"
        " Zwervik Routeplanner\n\r"
        "\n\r\n\r\n\r"
        " Van  : Utrecht\n\r"
        " Naar : Amsterdam\n\r"
        "---------------------------------------------------------------\n\r"
        " Locatie                   Weg                   Tijd Afstand\n\r"
        "---------------------------------------------------------------\n\r"
        " Utrecht                   A10                      2      2.0\n\r"
        " Amsterdam                                          0      0.0\n\r"
        "---------------------------------------------------------------\n\r"
        " Totaal                                          0:02      2.0\n\r"
        "\n\r\n\r\n\r"
        " Met ZWR komt u altijd goed aan.\n\r"
        "\f";
    EXPECT_EQ(printToFile(dir, from, to, rows), golden);
}

// Full texts on paper: a location of 25 and a road of 20 characters fill
// their columns; the total keeps its tenth beyond 1000 km.
TEST_F(DescriptionTest, PrintoutKeepsFullTextsAndTenths) {
    std::vector<std::string> names(16);
    names[0] = "Langeplaatsnaam Voorbeeld";
    names[15] = "Maastricht";
    DataSet d = chainDataSet(16, 823, names);
    for (auto& road : d.roads)
        road.name = "Provinciale weg 1234";
    load(d, "printlong");
    NodeId from = place("Lange");
    NodeId to = place("Maas");
    int16_t rows = buildDescription(from, to, 2);
    ASSERT_EQ(rows, 2);

    captured.clear();
    writeDescriptionText(capture, "\n\r", true, from, to, rows);
    char minutes[8];
    std::snprintf(minutes, sizeof minutes, "%5u", static_cast<unsigned>(descriptionTable[0].legMinutes));
    std::string firstRow =
        " Langeplaatsnaam Voorbeeld Provinciale weg 1234 " + std::string(minutes) + "   1234.5\n\r";
    EXPECT_NE(captured.find(firstRow), std::string::npos) << captured;
    std::string total = rule + "\n\r Totaal" + std::string(41, ' ') + "20:34   1234.5\n\r";
    EXPECT_NE(captured.find(total), std::string::npos) << captured;
    EXPECT_EQ(captured.back(), '\f');
    // The screen rounds the same total to whole kilometres.
    EXPECT_EQ(screenText(28, 35, 39), " 1235");
}

// The printout of no rows (a trip without route) still has its frame, and a
// row count larger than the table is bounded by it.
TEST_F(DescriptionTest, PrintoutOfNoRows) {
    load(trunkDataSet(), "print0");
    routeMinutes = 0;
    routeDistance = 0;
    captured.clear();
    writeDescriptionText(capture, "\n", false, place("Amsterdam"), place("Texel"), 0);
    std::string expectedEnd = " Locatie                   Weg                   Tijd Afstand\n" + rule +
                              "\n" + rule + "\n Totaal" + std::string(42, ' ') +
                              "0:00      0.0\n\n\n\n Met ZWR komt u altijd goed aan.\n";
    ASSERT_GE(captured.size(), expectedEnd.size());
    EXPECT_EQ(captured.substr(captured.size() - expectedEnd.size()), expectedEnd);
    EXPECT_EQ(captured.find('\r'), std::string::npos);
    EXPECT_EQ(captured.find('\f'), std::string::npos);
}

// The heading and the job's title name the places as the description's rows
// do: without the name list's markers (+ village, * town, ~ junction) and cut
// to the 25 characters of the location column.
TEST_F(DescriptionTest, PrintoutNamesPlacesWithoutMarkers) {
    std::vector<std::string> names(6);
    names[0] = "+Sint Odili\x89nberg";
    names[2] = "~Knooppunt Ridderkerk";
    names[5] = "*Langeplaatsnaam Voorbeeldstad";  // 30 characters after the marker
    load(chainDataSet(6, 40, names), "printmarkers");
    const NodeId from = place("+Sint");
    const NodeId to = place("*Lange");
    const int16_t rows = buildDescription(from, to, 0);
    ASSERT_GE(rows, 2);
    EXPECT_STREQ(descriptionTable[0].location, "Sint Odili\x89nberg");
    EXPECT_STREQ(descriptionTable[rows - 1].location, "Langeplaatsnaam Voorbeeld");

    captured.clear();
    writeDescriptionText(capture, "\n", false, from, to, rows);
    EXPECT_NE(captured.find(" Van  : Sint Odili\x89nberg\n"), std::string::npos) << captured;
    EXPECT_NE(captured.find(" Naar : Langeplaatsnaam Voorbeeld\n"), std::string::npos) << captured;
    EXPECT_NE(captured.find(" Knooppunt Ridderkerk"), std::string::npos) << captured;
    EXPECT_EQ(captured.find('+'), std::string::npos) << captured;
    EXPECT_EQ(captured.find('*'), std::string::npos) << captured;
    EXPECT_EQ(captured.find('~'), std::string::npos) << captured;

    EXPECT_EQ(printJobTitle(from, to),
              "ZWR route Sint Odili\xC3\xABnberg \xE2\x80\x93 Langeplaatsnaam Voorbeeld");
}

}  // namespace

}  // namespace zwr
