// The shell driven in-process against stand-ins of the other subsystems:
// screen layout, fatal codes, the start-up order, the clean-up of every way
// out, and the main loop's key table, checked call by call.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "description/description.h"
#include "panel/textout.h"
#include "platform/keyboard.h"
#include "screen/layout.h"
#include "shell/mainloop.h"
#include "shell/shell_fakes.h"
#include "shell/startup.h"

namespace zwr {

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            out.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        out.push_back(line);
    return out;
}

int indexOf(const std::vector<std::string>& v, const std::string& prefix, int from = 0) {
    for (int i = from; i < static_cast<int>(v.size()); ++i)
        if (v[i].rfind(prefix, 0) == 0)
            return i;
    return -1;
}

int countOf(const std::vector<std::string>& v, const std::string& prefix) {
    int n = 0;
    for (const std::string& s : v)
        if (s.rfind(prefix, 0) == 0)
            ++n;
    return n;
}

std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i)
        s += std::to_string(i) + ": " + v[i] + "\n";
    return s;
}

// The calls the shell makes after the start-up, up to the end of the process.
std::vector<std::string> afterStartUp(const std::vector<std::string>& all) {
    const int status = indexOf(all, "printAt(1,29,244,\"F7=Print");
    if (status < 0)
        return all;
    return std::vector<std::string>(all.begin() + status + 1, all.end());
}

const char statusText[] =
    "printAt(1,29,244,\"F7=Print, Tab=Lange/korte beschrijving, \x19, \x18, Esc=Einde\")[79]";

class ShellFlow : public ::testing::Test {
protected:
    void SetUp() override {
        fake::reset();
        trip = Trip{noNode, noNode, noNode, "", "", 0, 2, 0, 0, 0};
        distanceDivisor = 1.0;
        fillScreenLayout(fake::config);
    }
};

using ShellFlowDeathTest = ShellFlow;

// Runs `body` in a child process whose standard output is joined to its
// standard error, where the stand-ins write their calls; returns those lines.
#define RUN_TO_EXIT(body, status, out)                                                      \
    do {                                                                                    \
        std::string captured_;                                                              \
        EXPECT_EXIT(                                                                        \
            {                                                                               \
                fake::echo = true;                                                          \
                ::dup2(2, 1);                                                               \
                body;                                                                       \
            },                                                                              \
            ::testing::ExitedWithCode(status), ::testing::Truly([&](const std::string& s) { \
                captured_ = s;                                                              \
                return true;                                                                \
            }));                                                                            \
        out = lines(captured_);                                                             \
    } while (0)

// --- screen layout -------------------------------------------------------------

struct LayoutCase {
    const char* name;
    VideoConfig config;
    int16_t cellWidth, cellHeight, statusRow, screenWidth, panelBottom;
    double mapLeft, mapTop, mapBottom;
    int16_t frame, background, panelAttr, entryAttr;
};

TEST_F(ShellFlow, ScreenLayoutOfEachAdapter) {
    const LayoutCase cases[] = {
        {"vga",
         {640, 480, 80, 30, 16, 18},
         8,
         16,
         29,
         640,
         464,
         0.5015625,
         1.0 / 30,
         0.96875,
         15,
         8,
         0x8F,
         0xF4},
        {"ega",
         {640, 350, 80, 25, 16, 16},
         8,
         14,
         24,
         640,
         336,
         0.5015625,
         0.04,
         (24.0 / 25 * 350 + 1) / 350,
         15,
         8,
         0x8F,
         0xF4},
        {"cga", {640, 200, 80, 25, 2, 6}, 8, 8, 24, 640, 192, 0.5015625, 0.04, 0.975, 1, 0, 0x01, 0x10},
        // Four colours: the few-colour frame and attributes, but e = 1.0 at the bottom.
        {"4 colours",
         {320, 200, 40, 25, 4, 4},
         8,
         8,
         24,
         320,
         192,
         161.0 / 320,
         0.04,
         193.0 / 200,
         1,
         0,
         0x01,
         0x10},
        // Cells taken upward: 350 lines in 30 rows give 12, not 11.
        {"ceil",
         {640, 350, 80, 30, 16, 16},
         8,
         12,
         29,
         640,
         348,
         0.5015625,
         1.0 / 30,
         (29.0 / 30 * 350 + 1) / 350,
         15,
         8,
         0x8F,
         0xF4},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        screenLayout = ScreenLayout{};
        fillScreenLayout(c.config);
        const ScreenLayout& s = screenLayout;
        EXPECT_EQ(s.cellWidth, c.cellWidth);
        EXPECT_EQ(s.cellHeight, c.cellHeight);
        EXPECT_EQ(s.statusRow, c.statusRow);
        EXPECT_EQ(s.screenWidth, c.screenWidth);
        EXPECT_EQ(s.panelBottom, c.panelBottom);
        EXPECT_DOUBLE_EQ(s.mapLeft, c.mapLeft);
        EXPECT_DOUBLE_EQ(s.mapTop, c.mapTop);
        EXPECT_EQ(s.mapRight, 1.0);
        EXPECT_DOUBLE_EQ(s.mapBottom, c.mapBottom);
        EXPECT_EQ(s.frameColor, c.frame);
        EXPECT_EQ(s.backgroundColor, c.background);
        EXPECT_EQ(s.panelAttr, c.panelAttr);
        EXPECT_EQ(s.entryAttr, c.entryAttr);
        EXPECT_EQ(s.highlightAttr, c.entryAttr);
    }
    // The worked value of the 350-line adapter, to the digits given.
    fillScreenLayout(VideoConfig{640, 350, 80, 25, 16, 16});
    EXPECT_NEAR(screenLayout.mapBottom, 0.962857, 5e-7);
}

// --- fatal codes ------------------------------------------------------------------

TEST(ShellFatal, MessagesAndExitStatusOfEveryCode) {
    struct Case {
        int16_t code;
        const char* message;
        int status;
    };
    const Case cases[] = {
        {256, "Er is geen grafische kaart aanwezig", 1},
        {512, "Het wegennetwerk kon niet geladen worden", 2},
        {768, "Het wegennetwerk kon niet getekend worden", 3},
        {1024, "Er is te weinig geheugen", 4},
        {1280, "Onbekende fout", 5},
        {257, "Onbekende fout", 5},
        {0x0201, "Onbekende fout", 5},
        {-256, "Onbekende fout", 5},
        {1, "Onbekende fout", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_STREQ(fatalMessage(c.code), c.message);
        EXPECT_EQ(fatalExitStatus(c.code), c.status);
    }
    EXPECT_EQ(fatalExitStatus(0), 0);
    EXPECT_EQ(sizeof(DescriptionRow) * descriptionTableRows, 12750u);
}

TEST(ShellPrinter, ReadinessOverTheStatusBits) {
    struct Case {
        uint8_t status;
        int16_t ready;
        const char* what;
    };
    const Case cases[] = {
        {0x90, 0, "not busy and selected"},
        {0x90 | 0x01 | 0x02 | 0x04 | 0x40, 0, "ignored bits 0, 1, 2 and 6 set"},
        {0xD0, 0, "acknowledge"},
        {0x10, -1, "busy"},
        {0x80, -1, "not selected"},
        {0xB0, -1, "out of paper"},
        {0x98, -1, "I/O error"},
        {0x91, 0, "time-out bit is ignored"},
        {0x00, -1, "nothing"},
        {0xFF, -1, "everything"},
        {0x30, -1, "no port (0x30 as given by a missing printer)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(printerStatusReady(c.status), c.ready) << c.what;
}

TEST(ShellDivisor, CommandLineArgument) {
    struct Case {
        std::vector<std::string> args;
        double divisor;
    };
    const Case cases[] = {
        {{"zwr"}, 1.0},
        {{"zwr", "abc"}, 1.0},
        {{"zwr", "0"}, 1.0},
        {{"zwr", "0.0"}, 1.0},
        {{"zwr", "-0"}, 1.0},
        {{"zwr", ""}, 1.0},
        {{"zwr", "2"}, 2.0},
        {{"zwr", "  1.5"}, 1.5},
        {{"zwr", "1e1"}, 10.0},
        {{"zwr", "2.5km"}, 2.5},
        {{"zwr", "0.5", "7"}, 0.5},
        // Not a finite positive number: undivided.
        {{"zwr", "nan"}, 1.0},
        {{"zwr", "inf"}, 1.0},
        {{"zwr", "-2"}, 1.0},
        {{"zwr", "1e999"}, 1.0},
        // Decimal only: a hexadecimal number reads as its leading 0.
        {{"zwr", "0x10"}, 1.0},
        {{"zwr", "3e"}, 3.0},
        {{"zwr", ".5"}, 0.5},
        {{"zwr", "-.e1"}, 1.0},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv;
        for (const std::string& a : c.args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        EXPECT_EQ(parseDistanceDivisor(static_cast<int>(c.args.size()), argv.data()), c.divisor)
            << (c.args.size() > 1 ? c.args[1] : std::string("(none)"));
    }
}

TEST(ShellTrip, StopListLayoutAndStart) {
    // fromNode, toNode and endMarker lie one after the other: one stop list.
    EXPECT_EQ(offsetof(Trip, toNode), offsetof(Trip, fromNode) + sizeof(NodeId));
    EXPECT_EQ(offsetof(Trip, endMarker), offsetof(Trip, toNode) + sizeof(NodeId));
    EXPECT_EQ(sizeof(Trip::fromText), 60u);
    EXPECT_EQ(sizeof(Trip::toText), 60u);
}

// --- start-up ------------------------------------------------------------------------

TEST_F(ShellFlow, StartUpInItsOrder) {
    // One blank, the title in 29 columns, the banner right-aligned in 49, one blank.
    const std::string titleBar = "printAt(0,0,244,\" " + std::string("ZWR Routeplanner") +
                                 std::string(29 - 16, ' ') + std::string(49 - 34, ' ') +
                                 "Zwervik Routeplanner - 25 jaar ZWR\")[80]";
    fake::keys = {'x'};
    startUp();
    const std::vector<std::string> expected = {
        "setInputEndedHandler",
        "setVideoMode(-3)",
        "getVideoConfig",
        // drawTitleBar
        titleBar,
        "setColor(8)",
        "rectangle(fill,0,16,639,463)",
        "setColor(15)",
        "rectangle(outline,0,15,639,464)",
        "printAt(0,29,244,\" Initialisatie\")[80]",
        "showIntroPage(640,480)",
        "loadNetworkData(31)",
        "printAt(0,29,244,\" Druk op een toets om verder te gaan\")[80]",
        "readKey=120",
        titleBar,
        "setColor(8)",
        "rectangle(fill,0,16,639,463)",
        "setColor(15)",
        "rectangle(outline,0,15,639,464)",
        "printAt(0,29,244,\"\")[80]",
        "setUpMap(0.5015625,0.0333333,1.0000000,0.9687500)",
        "drawBorder",
        "putText(1,1,143,\"Van  :\")[6]",
        "putText(1,2,0,\"Naar :\")[6]",
        "putText(0,3,0,\"" + std::string(40, '\xCD') + "\")[40]",
        "putText(1,4,0,\"Locatie                 Weg  Tijd Afst.\")[39]",
        "putText(0,5,0,\"" + std::string(40, '\xC4') + "\")[40]",
        "putText(0,27,0,\"" + std::string(40, '\xC4') + "\")[40]",
        "putText(1,28,0,\"Totaal\")[6]",
        "setColor(15)",
        "rectangle(outline,0,15,0,464)",
        statusText,
    };
    EXPECT_THAT(fake::calls, ElementsAreArray(expected)) << fake::dump();
    ASSERT_NE(descriptionTable, nullptr);
    EXPECT_EQ(currentAttr, 0xF4);
}

TEST_F(ShellFlow, StatusLineAndClearedArea) {
    // CGA layout: the status line's row and the description rows' pixels follow it.
    fillScreenLayout(VideoConfig{640, 200, 80, 25, 2, 6});
    showStatusLine();
    clearDescriptionArea();
    EXPECT_THAT(
        fake::calls,
        ElementsAre("printAt(1,24,16,\"F7=Print, Tab=Lange/korte beschrijving, \x19, \x18, Esc=Einde\")[79]",
                    "setColor(0)", "rectangle(fill,1,48,319,175)"));
    // On VGA text rows 6 to 26 of the left half: pixels 96 to 431.
    fake::calls.clear();
    fillScreenLayout(VideoConfig{640, 480, 80, 30, 16, 18});
    clearDescriptionArea();
    EXPECT_THAT(fake::calls, ElementsAre("setColor(8)", "rectangle(fill,1,96,319,431)"));
}

TEST_F(ShellFlowDeathTest, StartUpFailuresEndWithTheirCodeAndCleanUp) {
    std::vector<std::string> out;

    // No graphics mode: nothing is undone, the message in the start mode.
    fake::setModeResult = 0;
    RUN_TO_EXIT(startUp(), 1, out);
    // stderr says why (in English) before the Dutch message of stdout.
    EXPECT_THAT(out, ElementsAre("setInputEndedHandler", "setVideoMode(-3)",
                                 "zwr: no graphics display: no display in this test", "printerPortFlush",
                                 "Er is geen grafische kaart aanwezig"))
        << join(out);

    // The data do not load: the text mode is restored, then the message; no unload.
    fake::reset();
    fake::loadResult = -1;
    RUN_TO_EXIT(startUp(), 2, out);
    ASSERT_GE(out.size(), 4u) << join(out);
    EXPECT_THAT(std::vector<std::string>(out.end() - 4, out.end()),
                ElementsAre("loadNetworkData(31)", "setVideoMode(-1)", "printerPortFlush",
                            "Het wegennetwerk kon niet geladen worden"))
        << join(out);
    EXPECT_EQ(indexOf(out, "showIntroPage"), indexOf(out, "loadNetworkData(31)") - 1);

    // The map cannot be set up: the data are unloaded, then the mode restored.
    fake::reset();
    fake::setUpMapResult = -1;
    fake::keys = {' '};
    RUN_TO_EXIT(startUp(), 3, out);
    ASSERT_GE(out.size(), 5u) << join(out);
    EXPECT_THAT(std::vector<std::string>(out.end() - 5, out.end()),
                ElementsAre(::testing::StartsWith("setUpMap("), "loadNetworkData(0)", "setVideoMode(-1)",
                            "printerPortFlush", "Het wegennetwerk kon niet getekend worden"))
        << join(out);
    EXPECT_EQ(indexOf(out, "shutDownMap"), -1);
    EXPECT_EQ(indexOf(out, "drawBorder"), -1);
}

TEST_F(ShellFlowDeathTest, FatalExitFallsThroughFromTheCodesState) {
    struct Case {
        int16_t code;
        int status;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0, 0, {"shutDownMap", "loadNetworkData(0)", "setVideoMode(-1)", "printerPortFlush"}},
        {1024,
         4,
         {"shutDownMap", "loadNetworkData(0)", "setVideoMode(-1)", "printerPortFlush",
          "Er is te weinig geheugen"}},
        {768,
         3,
         {"loadNetworkData(0)", "setVideoMode(-1)", "printerPortFlush",
          "Het wegennetwerk kon niet getekend worden"}},
        {512, 2, {"setVideoMode(-1)", "printerPortFlush", "Het wegennetwerk kon niet geladen worden"}},
        {256, 1, {"printerPortFlush", "Er is geen grafische kaart aanwezig"}},
        {0x0301, 5, {"printerPortFlush", "Onbekende fout"}},
        {2048, 5, {"printerPortFlush", "Onbekende fout"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::vector<std::string> out;
        RUN_TO_EXIT(fatalExit(c.code), c.status, out);
        EXPECT_THAT(out, ElementsAreArray(c.expected)) << join(out);
    }
}

TEST_F(ShellFlowDeathTest, NormalEndFreesTheTableFirst) {
    // After a full start-up the table is allocated; the normal end frees it
    // before the map is shut down, and prints nothing.
    std::vector<std::string> out;
    fake::keys = {' '};
    RUN_TO_EXIT(
        {
            startUp();
            normalExit();
        },
        0, out);
    ASSERT_GE(indexOf(out, "rectangle(outline,0,15,0,464)"), 0) << join(out);  // the start-up was complete
    const std::vector<std::string> tail(out.end() - 4, out.end());
    EXPECT_THAT(tail,
                ElementsAre("shutDownMap", "loadNetworkData(0)", "setVideoMode(-1)", "printerPortFlush"))
        << join(out);
}

TEST_F(ShellFlowDeathTest, InputEndingRunsTheNormalCleanUp) {
    std::vector<std::string> out;

    // The key script runs out at the departure field with a route shown:
    // route released, normal clean-up, a note on stderr, status 10.
    fake::keys = {' '};
    fake::edits = {{13, "Amsterdam"}, {13, "Utrecht"}};
    fake::buildRows = 3;
    RUN_TO_EXIT(mainLoop(1, nullptr), exitStatusKeysEnded, out);
    std::vector<std::string> tail = afterStartUp(out);
    int ended = indexOf(tail, "input ended");
    ASSERT_GE(ended, 0) << join(out);
    EXPECT_THAT(std::vector<std::string>(tail.begin() + ended + 1, tail.end()),
                ElementsAre("releaseRoute(0)", "shutDownMap", "loadNetworkData(0)", "setVideoMode(-1)",
                            "printerPortFlush", "zwr: key script ended"))
        << join(out);

    // The window is closed at the destination field, no route shown: as Esc J.
    fake::reset();
    fake::quitReason = keyboardWindowClosed;
    fake::keys = {' '};
    fake::edits = {{13, "Amsterdam"}};
    RUN_TO_EXIT(mainLoop(1, nullptr), 0, out);
    tail = afterStartUp(out);
    ended = indexOf(tail, "input ended");
    ASSERT_GE(ended, 0) << join(out);
    EXPECT_THAT(std::vector<std::string>(tail.begin() + ended + 1, tail.end()),
                ElementsAre("shutDownMap", "loadNetworkData(0)", "setVideoMode(-1)", "printerPortFlush"))
        << join(out);

    // The script runs out at "Druk op een toets": the data loaded so far are
    // unloaded and the mode restored; no map to shut down, no fatal message.
    fake::reset();
    RUN_TO_EXIT(startUp(), exitStatusKeysEnded, out);
    ended = indexOf(out, "input ended");
    ASSERT_GE(ended, 0) << join(out);
    EXPECT_THAT(
        std::vector<std::string>(out.begin() + ended + 1, out.end()),
        ElementsAre("loadNetworkData(0)", "setVideoMode(-1)", "printerPortFlush", "zwr: key script ended"))
        << join(out);
}

// --- trip entry ------------------------------------------------------------------------

TEST_F(ShellFlow, EmptyDestinationReturnsWithoutComputing) {
    fake::edits = {{13, "Amsterdam"}, {9, ""}, {321, ""}, {13, ""}};
    EXPECT_EQ(enterTrip(2), 13);
    EXPECT_THAT(fake::calls,
                ElementsAre("editPlaceName(8,1,29,\"\")=13", "printAt(8,1,143,\"Amsterdam\")[29]",
                            "nodeOfPlaceText(\"Amsterdam\")=9",
                            // Tab and F7 in the destination field ask again.
                            "editPlaceName(8,2,29,\"\")=9", "editPlaceName(8,2,29,\"\")=321",
                            "editPlaceName(8,2,29,\"\")=13", "printAt(8,2,143,\"\")[29]"));
    EXPECT_EQ(trip.fromNode, 9);
    EXPECT_EQ(trip.toNode, noNode);
    EXPECT_EQ(trip.routeShown, 0);
    EXPECT_STREQ(trip.fromText, "Amsterdam");

    // Enter on an empty departure: handed back, nothing else.
    fake::reset();
    trip.fromText[0] = '\0';
    fake::edits = {{13, ""}};
    EXPECT_EQ(enterTrip(2), 13);
    EXPECT_THAT(fake::calls, ElementsAre("editPlaceName(8,1,29,\"\")=13"));
}

TEST_F(ShellFlow, AcceptedDestinationComputesAndDraws) {
    fake::edits = {{13, "Amsterdam"}, {13, "Utrecht"}};
    fake::buildRows = 30;
    EXPECT_EQ(enterTrip(1), 13);
    EXPECT_THAT(fake::calls,
                ElementsAre("editPlaceName(8,1,29,\"\")=13", "printAt(8,1,143,\"Amsterdam\")[29]",
                            "nodeOfPlaceText(\"Amsterdam\")=9", "editPlaceName(8,2,29,\"\")=13",
                            "printAt(8,2,143,\"Utrecht\")[29]", "nodeOfPlaceText(\"Utrecht\")=7",
                            "printAt(1,29,244,\"Doorrekenen rit\")[79]", "buildDescription(9,7,1)=30",
                            "storeRoute(0,[9,7,-1],14,10)",
                            "drawMap(0.5015625,0.0333333,1.0000000,0.9687500)", "drawBorder", statusText));
    EXPECT_EQ(trip.routeShown, 1);
    EXPECT_EQ(trip.rowCount, 30);
    // The window shows the last 21 rows.
    EXPECT_EQ(trip.firstVisibleRow, 9);
    EXPECT_EQ(trip.endVisibleRow, 30);
}

// A leg that could not be written or read back: the map drew the route kept
// in memory, and the status line says so instead of the keys' line.
TEST_F(ShellFlow, ALegNotStoredIsSaidOnTheStatusLine) {
    fake::edits = {{13, "Amsterdam"}, {13, "Utrecht"}};
    fake::buildRows = 3;
    fake::legsFailed = true;
    EXPECT_EQ(enterTrip(1), 13);
    ASSERT_GE(fake::calls.size(), 2u);
    EXPECT_EQ(fake::calls[fake::calls.size() - 2], statusText);
    EXPECT_EQ(fake::calls.back(),
              "printAt(1,29,244,\"De route kon niet bewaard worden; de kaart toont de berekende route\")[79]");
}

TEST_F(ShellFlow, NewDepartureDiscardsTheShownRouteBeforeTheDestination) {
    fake::edits = {{13, "Amsterdam"}, {13, "Utrecht"}};
    fake::buildRows = 4;
    ASSERT_EQ(enterTrip(2), 13);
    fake::calls.clear();
    fake::edits = {{13, "Arnhem"}, {27, ""}};
    EXPECT_EQ(enterTrip(2), 27);
    EXPECT_THAT(
        fake::calls,
        ElementsAre("editPlaceName(8,1,29,\"Amsterdam\")=13", "printAt(8,1,143,\"Arnhem\")[29]",
                    "nodeOfPlaceText(\"Arnhem\")=6",
                    // description area, totals (11 columns from column 29), route, empty map
                    "setColor(8)", "rectangle(fill,1,96,319,431)", "printAt(29,28,0,\"\")[11]",
                    "releaseRoute(0)", "setUpMap(0.5015625,0.0333333,1.0000000,0.9687500)", "drawBorder",
                    "editPlaceName(8,2,29,\"Utrecht\")=27", "printAt(8,2,143,\"Utrecht\")[29]"));
    EXPECT_EQ(trip.routeShown, 0);
    EXPECT_EQ(trip.firstVisibleRow, 0);
    EXPECT_EQ(trip.endVisibleRow, 0);
    EXPECT_EQ(trip.toNode, 7);  // the last accepted destination stays

    // A new departure without a shown route discards nothing.
    fake::calls.clear();
    fake::edits = {{13, "Zeist"}, {0, ""}};
    EXPECT_EQ(enterTrip(2), 0);
    EXPECT_EQ(fake::find("releaseRoute"), -1) << fake::dump();
    EXPECT_EQ(fake::find("setUpMap"), -1) << fake::dump();
}

TEST_F(ShellFlow, CancelledOrRefusedDepartureIsHandedBack) {
    for (int16_t key : {0, 9, 27, 321, 328, 336, 8, 337}) {
        fake::reset();
        fake::edits = {{key, ""}};
        EXPECT_EQ(enterTrip(2), key);
        EXPECT_EQ(fake::calls.size(), 1u) << fake::dump();
    }
}

TEST_F(ShellFlow, RecomputedWindowShowsTheLastRows) {
    struct Case {
        int16_t rows, first, end;
    };
    for (const Case& c :
         {Case{0, 0, 0}, Case{5, 0, 5}, Case{21, 0, 21}, Case{22, 1, 22}, Case{249, 228, 249}}) {
        fake::buildRows = c.rows;
        recomputeDescription(3, 4, 0);
        EXPECT_EQ(trip.rowCount, c.rows);
        EXPECT_EQ(trip.firstVisibleRow, c.first) << c.rows;
        EXPECT_EQ(trip.endVisibleRow, c.end) << c.rows;
    }
}

// --- the main loop's keys -----------------------------------------------------------------

// Runs the main loop over the given departure-field results and keys (the
// first key answers the start-up's "Druk op een toets"); the loop must end
// through Esc J. Returns the calls after the start-up.
std::vector<std::string> runLoop(std::deque<fake::Edit> edits, std::deque<int16_t> keys, int16_t rows = 0,
                                 uint8_t printer = 0x90, const char* divisor = nullptr) {
    std::vector<std::string> out;
    fake::edits = std::move(edits);
    fake::keys = std::move(keys);
    fake::keys.push_front(' ');
    fake::buildRows = rows;
    fake::printerStatus = printer;
    char name[] = "zwr";
    char arg[32] = "";
    if (divisor)
        std::snprintf(arg, sizeof arg, "%s", divisor);
    char* argv[] = {name, arg, nullptr};
    RUN_TO_EXIT(mainLoop(divisor ? 2 : 1, argv), 0, out);
    return afterStartUp(out);
}

TEST_F(ShellFlowDeathTest, EndPromptEndsOnlyOnJ) {
    // Esc, then n, Tab-like extended F7, Esc: back each time with the status line.
    std::vector<std::string> out =
        runLoop({{27, ""}, {27, ""}, {27, ""}, {27, ""}, {27, ""}}, {'n', 321, 27, 'x', 'J'});
    EXPECT_EQ(countOf(out, "printAt(1,29,244,\"Einde (J/N)?\")[79]"), 5) << join(out);
    // Each answer is followed by the status line.
    for (int i = 0, at = 0; i < 5; ++i) {
        at = indexOf(out, "readKey=", at);
        ASSERT_GE(at, 0) << join(out);
        EXPECT_EQ(out[at + 1], statusText) << join(out);
        ++at;
    }
    EXPECT_THAT(std::vector<std::string>(out.end() - 4, out.end()),
                ElementsAre("shutDownMap", "loadNetworkData(0)", "setVideoMode(-1)", "printerPortFlush"));

    // Lower-case j ends too; a route shown is released before the clean-up.
    out = runLoop({{13, "Amsterdam"}, {13, "Utrecht"}, {27, ""}}, {'j'}, 3);
    const int released = indexOf(out, "releaseRoute(0)");
    ASSERT_GE(released, 0) << join(out);
    EXPECT_EQ(out[released + 1], "shutDownMap") << join(out);
    EXPECT_EQ(countOf(out, "Einde"), 0);  // the end prints no message
}

TEST_F(ShellFlowDeathTest, KeysBeforeAnyRouteDoNothingButTab) {
    std::vector<std::string> out =
        runLoop({{321, ""}, {328, ""}, {336, ""}, {9, ""}, {9, ""}, {9, ""}, {9, ""}, {27, ""}}, {'J'});
    EXPECT_EQ(indexOf(out, "printerPortStatus"), -1) << join(out);
    EXPECT_EQ(indexOf(out, "printDescription"), -1) << join(out);
    EXPECT_EQ(indexOf(out, "scrollPanel"), -1) << join(out);
    EXPECT_EQ(indexOf(out, "drawDescriptionRow"), -1) << join(out);
    // Tab clears the area and cycles the mode 2 -> 0 -> 1 -> 2 -> 0 with the
    // NodeIds as they stand.
    std::vector<std::string> builds;
    for (const std::string& s : out)
        if (s.rfind("buildDescription", 0) == 0)
            builds.push_back(s);
    EXPECT_THAT(builds, ElementsAre("buildDescription(-1,-1,0)=0", "buildDescription(-1,-1,1)=0",
                                    "buildDescription(-1,-1,2)=0", "buildDescription(-1,-1,0)=0"));
    const int tab = indexOf(out, "rectangle(fill,1,96,319,431)");
    ASSERT_GE(tab, 0);
    EXPECT_EQ(out[tab + 1], "buildDescription(-1,-1,0)=0");
}

TEST_F(ShellFlowDeathTest, TabRebuildsTheShownRouteInTheNextMode) {
    std::vector<std::string> out =
        runLoop({{13, "Amsterdam"}, {13, "Utrecht"}, {9, ""}, {27, ""}}, {'J'}, 25);
    EXPECT_GE(indexOf(out, "buildDescription(9,7,2)=25"), 0) << join(out);
    EXPECT_GE(indexOf(out, "buildDescription(9,7,0)=25"), 0) << join(out);
}

TEST_F(ShellFlowDeathTest, ScrollingTheDescription) {
    // Exactly statusRow - 8 = 21 rows: both keys pass the first test, nothing moves.
    std::vector<std::string> out =
        runLoop({{13, "Amsterdam"}, {13, "Utrecht"}, {336, ""}, {328, ""}, {27, ""}}, {'J'}, 21);
    EXPECT_EQ(indexOf(out, "scrollPanel"), -1) << join(out);
    EXPECT_EQ(indexOf(out, "drawDescriptionRow"), -1) << join(out);

    // Fewer rows than the window: nothing either.
    out = runLoop({{13, "Amsterdam"}, {13, "Utrecht"}, {336, ""}, {328, ""}, {27, ""}}, {'J'}, 5);
    EXPECT_EQ(indexOf(out, "scrollPanel"), -1) << join(out);

    // 23 rows, shown 2..22: up, up, up (the third does nothing), down, down, down.
    out = runLoop({{13, "Amsterdam"},
                   {13, "Utrecht"},
                   {328, ""},
                   {328, ""},
                   {328, ""},
                   {336, ""},
                   {336, ""},
                   {336, ""},
                   {27, ""}},
                  {'J'}, 23);
    std::vector<std::string> moves;
    for (const std::string& s : out)
        if (s.rfind("scrollPanel", 0) == 0 || s.rfind("drawDescriptionRow", 0) == 0)
            moves.push_back(s);
    EXPECT_THAT(moves, ElementsAre("scrollPanel(-1,1,6,39,26)", "drawDescriptionRow(0,1,long)",
                                   "scrollPanel(-1,1,6,39,26)", "drawDescriptionRow(0,0,long)",
                                   "scrollPanel(1,1,6,39,26)", "drawDescriptionRow(20,21,long)",
                                   "scrollPanel(1,1,6,39,26)", "drawDescriptionRow(20,22,short)"))
        << join(out);
}

TEST_F(ShellFlowDeathTest, CancelledEditRedrawsTheWindow) {
    // 23 rows: the window shows rows 2 to 22, the last in the short form.
    std::vector<std::string> out =
        runLoop({{13, "Amsterdam"}, {13, "Utrecht"}, {0, ""}, {27, ""}}, {'J'}, 23);
    std::vector<std::string> rows;
    for (const std::string& s : out)
        if (s.rfind("drawDescriptionRow", 0) == 0)
            rows.push_back(s);
    ASSERT_EQ(rows.size(), 21u) << join(out);
    EXPECT_EQ(rows.front(), "drawDescriptionRow(0,2,long)");
    EXPECT_EQ(rows[19], "drawDescriptionRow(19,21,long)");
    EXPECT_EQ(rows.back(), "drawDescriptionRow(20,22,short)");

    // A cancelled destination edit returns to the departure with the same redraw.
    out = runLoop({{13, "Amsterdam"}, {13, "Utrecht"}, {13, "Zeist"}, {0, ""}, {27, ""}}, {'J'}, 3);
    // The new departure cleared the window: nothing to redraw.
    EXPECT_EQ(indexOf(out, "drawDescriptionRow"), -1) << join(out);
}

TEST_F(ShellFlowDeathTest, PrintingNeedsAReadyPrinter) {
    // Not ready: the message until a key, then the status line; nothing printed.
    std::vector<std::string> out =
        runLoop({{13, "Amsterdam"}, {13, "Utrecht"}, {321, ""}, {27, ""}}, {'q', 'J'}, 4, 0x10);
    const int message = indexOf(out, "printAt(1,29,244,\"De printer is niet goed aangesloten\")[79]");
    ASSERT_GE(message, 0) << join(out);
    EXPECT_EQ(out[message - 1], "printerPortStatus=16");
    EXPECT_EQ(out[message + 1], "readKey=113");
    EXPECT_EQ(out[message + 2], statusText);
    EXPECT_EQ(indexOf(out, "printDescription"), -1);

    // Ready: the description of the trip is printed.
    out = runLoop({{13, "Amsterdam"}, {13, "Utrecht"}, {321, ""}, {27, ""}}, {'J'}, 4, 0xD7);
    EXPECT_GE(indexOf(out, "printDescription(9,7,4)=0"), 0) << join(out);
    EXPECT_EQ(indexOf(out, "De printer"), -1);

    // Ready, but the printout was lost on the way: the same message once it
    // was sent, until a key; then the status line and the loop goes on.
    fake::printResult = -1;
    out = runLoop({{13, "Amsterdam"}, {13, "Utrecht"}, {321, ""}, {27, ""}}, {'q', 'J'}, 4, 0x90);
    const int lost = indexOf(out, "printAt(1,29,244,\"De printer is niet goed aangesloten\")[79]");
    ASSERT_GE(lost, 0) << join(out);
    EXPECT_EQ(out[lost - 1], "printDescription(9,7,4)=-1");
    EXPECT_EQ(out[lost + 1], "readKey=113");
    EXPECT_EQ(out[lost + 2], statusText);
    EXPECT_GE(indexOf(out, "editPlaceName", lost), 0) << join(out);
}

}  // namespace

}  // namespace zwr
