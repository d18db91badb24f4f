// The planner as a process: how it ends, the screen it lays out on each
// adapter, and the main loop's keys on the shared fixture data, through the
// headless display and key scripts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/planner_run.h"

namespace zwr {

namespace {

namespace fs = std::filesystem;
using test::IndexedImage;
using test::RunOptions;
using test::RunResult;
using test::ScreenText;
using test::TempDir;

const std::string statusLine = " F7=Print, Tab=Lange/korte beschrijving, \x19, \x18, Esc=Einde";

// One run of the planner on the fixture data in a directory of its own.
struct Session {
    TempDir dir;
    RunResult result;

    Session(const std::string& tag, const std::string& keys, RunOptions options = RunOptions()) : dir(tag) {
        EXPECT_TRUE(test::writeFixture(dir.path()));
        options.keys = keys;
        result = test::runPlanner(dir.path(), options);
    }
    ScreenText screen(const std::string& name) const {
        ScreenText s = test::readScreenText(dir.path() / (name + ".txt"));
        EXPECT_TRUE(s.ok()) << "no snapshot " << name << "\n" << result.describe();
        return s;
    }
    IndexedImage image(const std::string& name) const {
        return test::readIndexedPng(dir.path() / (name + ".png"));
    }
    // Same screen: text shadow and picture identical.
    bool sameScreen(const std::string& a, const std::string& b) const {
        return test::readTextFile(dir.path() / (a + ".txt")) ==
                   test::readTextFile(dir.path() / (b + ".txt")) &&
               test::readTextFile(dir.path() / (a + ".png")) == test::readTextFile(dir.path() / (b + ".png"));
    }
};

// Route pixels (colour 14) inside the map area of the VGA screen.
long yellowInMap(const IndexedImage& image) {
    return image.count(14, 321, 16, 638, 463);
}

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// --- how the program ends --------------------------------------------------------

TEST(ShellProgram, NoDisplayEndsWithStatusOne) {
    TempDir dir("nodisplay");
    ASSERT_TRUE(test::writeFixture(dir.path()));
    RunOptions o;
    o.display = "";  // the window backend, with no X display to open it on
    o.keys.reset();
    o.unsetEnv = {"SDL_VIDEODRIVER"};
    const RunResult r = test::runPlanner(dir.path(), o);
    EXPECT_EQ(r.exitStatus, 1) << r.describe();
    EXPECT_EQ(r.out, "Er is geen grafische kaart aanwezig\n") << r.describe();
    // Nothing was loaded, so nothing was rewritten either.
    EXPECT_FALSE(fs::exists(dir.path() / "maprte00.00"));
}

// The Dutch line stays on stdout as always; one English line on stderr says
// why there is no graphics display and what the settings may be.
TEST(ShellProgram, NoDisplaySaysWhyOnStderr) {
    TempDir dir("nodisplay-why");
    ASSERT_TRUE(test::writeFixture(dir.path()));
    struct Case {
        const char* display;
        const char* adapter;
        std::vector<std::string> words;
    } cases[] = {
        {"", "vga", {"DISPLAY", "WAYLAND_DISPLAY", "ZWR_DISPLAY=headless"}},
        {"headless", "foo", {"ZWR_ADAPTER", "\"foo\"", "vga, ega and cga"}},
        {"bogus", "vga", {"ZWR_DISPLAY", "\"bogus\"", "displays known are headless or window"}},
        {"", "hercules", {"ZWR_ADAPTER", "\"hercules\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.display) + "/" + c.adapter);
        RunOptions o;
        o.display = c.display;
        o.adapter = c.adapter;
        o.keys.reset();
        o.unsetEnv = {"SDL_VIDEODRIVER"};
        const RunResult r = test::runPlanner(dir.path(), o);
        EXPECT_EQ(r.exitStatus, 1) << r.describe();
        EXPECT_EQ(r.out, "Er is geen grafische kaart aanwezig\n") << r.describe();
        ASSERT_EQ(test::splitLines(r.err).size(), 1u) << r.describe();
        EXPECT_THAT(r.err, ::testing::StartsWith("zwr: no graphics display: "));
        for (const std::string& w : c.words)
            EXPECT_THAT(r.err, ::testing::HasSubstr(w)) << r.describe();
    }
}

TEST(ShellProgram, NoDataEndsWithStatusTwo) {
    TempDir dir("nodata");
    RunOptions o;
    // No key is read before the load fails; the snapshot is taken as the
    // screen goes back to the text mode.
    o.keys = "<snap init>x";
    const RunResult r = test::runPlanner(dir.path(), o);
    EXPECT_EQ(r.exitStatus, 2) << r.describe();
    EXPECT_EQ(r.out, "Het wegennetwerk kon niet geladen worden\n") << r.describe();
    const ScreenText t = test::readScreenText(dir.path() / "init.txt");
    ASSERT_TRUE(t.ok()) << r.describe();
    EXPECT_EQ(t.row(0).substr(0, 17), " ZWR Routeplanner") << t.dump();
    EXPECT_EQ(rtrim(t.row(29)), " Initialisatie") << t.dump();
    EXPECT_EQ(t.colour(1, 29).bg, 15);
    // The intro page stands between them.
    EXPECT_TRUE(t.contains("De ZWR Routeplanner")) << t.dump();
}

TEST(ShellProgram, KeyScriptRunningOutEndsWithStatusTen) {
    // At the departure field with a route shown: the route is released (its
    // leg file deleted), the usual clean-up runs, and the end is reported.
    Session s("keysend", "xAmst<Enter>Utr<Enter>");
    EXPECT_EQ(s.result.exitStatus, 10) << s.result.describe();
    EXPECT_THAT(s.result.err, ::testing::HasSubstr("zwr: key script ended"));
    EXPECT_EQ(s.result.out, "");
    EXPECT_FALSE(fs::exists(s.dir.path() / "maprte00.00"));
    EXPECT_TRUE(fs::exists(s.dir.path() / "params.ra"));

    // At "Druk op een toets": the data are unloaded, nothing else was set up.
    Session early("keysend-early", "");
    EXPECT_EQ(early.result.exitStatus, 10) << early.result.describe();
    EXPECT_THAT(early.result.err, ::testing::HasSubstr("zwr: key script ended"));
    EXPECT_EQ(early.result.out, "");
}

// --- the screen on each adapter ----------------------------------------------------

TEST(ShellProgram, WorkingScreenOnEachAdapter) {
    struct Case {
        const char* adapter;
        int statusRow;
        test::CellColour title, panel;
    };
    for (const Case& c : {Case{"vga", 29, {4, 15}, {15, 8}}, Case{"ega", 24, {4, 15}, {15, 8}},
                          Case{"cga", 24, {0, 1}, {1, 0}}}) {
        SCOPED_TRACE(c.adapter);
        RunOptions o;
        o.adapter = c.adapter;
        Session s(std::string("layout-") + c.adapter, "x<snap s><Esc>J", o);
        EXPECT_EQ(s.result.exitStatus, 0) << s.result.describe();
        const ScreenText t = s.screen("s");
        ASSERT_EQ(static_cast<int>(t.rows.size()), c.statusRow + 1) << t.dump();
        EXPECT_EQ(t.row(0).substr(0, 17), " ZWR Routeplanner") << t.dump();
        EXPECT_EQ(t.row(0).size(), 80u);
        EXPECT_EQ(t.row(0).substr(45), "Zwervik Routeplanner - 25 jaar ZWR ") << t.dump();
        EXPECT_EQ(t.text(0, 1, 7), " Van  :");
        EXPECT_EQ(t.text(0, 2, 7), " Naar :");
        EXPECT_EQ(t.text(0, 3, 40), std::string(40, '\xCD'));
        EXPECT_EQ(t.text(0, 4, 40), " Locatie                 Weg  Tijd Afst.");
        EXPECT_EQ(t.text(0, 5, 40), std::string(40, '\xC4'));
        EXPECT_EQ(t.text(0, c.statusRow - 2, 40), std::string(40, '\xC4'));
        EXPECT_EQ(rtrim(t.text(0, c.statusRow - 1, 40)), " Totaal");
        EXPECT_EQ(rtrim(t.row(c.statusRow)), statusLine) << t.dump();
        EXPECT_EQ(t.colour(3, 0).fg, c.title.fg);
        EXPECT_EQ(t.colour(3, 0).bg, c.title.bg);
        EXPECT_EQ(t.colour(2, c.statusRow).bg, c.title.bg);
        EXPECT_EQ(t.colour(2, 1).fg, c.panel.fg);
        EXPECT_EQ(t.colour(2, 1).bg, c.panel.bg);
    }
}

// --- trips --------------------------------------------------------------------------

TEST(ShellProgram, TripIsDescribedAndDrawnAndTheEndCleansUp) {
    Session s("trip", "xAmst<Enter>Utr<Enter><snap route><Esc><snap prompt>J");
    EXPECT_EQ(s.result.exitStatus, 0) << s.result.describe();
    EXPECT_EQ(s.result.out, "");
    const ScreenText t = s.screen("route");
    EXPECT_EQ(rtrim(t.text(8, 1, 29)), "Amsterdam");
    EXPECT_EQ(rtrim(t.text(8, 2, 29)), "Utrecht");
    EXPECT_EQ(t.text(0, 6, 40), " Amsterdam               A2      2   4.0") << t.dump();
    EXPECT_EQ(t.text(0, 7, 40), " Abcoude                 A2      4   7.0") << t.dump();
    EXPECT_EQ(rtrim(t.text(0, 8, 40)), " Utrecht") << t.dump();
    EXPECT_EQ(t.text(28, 28, 12), "  0:06  11.0") << t.dump();
    EXPECT_EQ(rtrim(t.row(29)), statusLine);
    EXPECT_GT(yellowInMap(s.image("route")), 100);
    EXPECT_EQ(rtrim(s.screen("prompt").row(29)), " Einde (J/N)?");
    // The leg file of the route is gone, the settings were written back.
    EXPECT_FALSE(fs::exists(s.dir.path() / "maprte00.00"));
    EXPECT_TRUE(fs::exists(s.dir.path() / "params.ra"));
}

TEST(ShellProgram, EmptyDestinationGoesBackToTheDeparture) {
    Session s("emptydest", "xAmst<Enter><Enter><snap back><Esc>J");
    EXPECT_EQ(s.result.exitStatus, 0) << s.result.describe();
    const ScreenText t = s.screen("back");
    // The departure field is being edited again (entry colours), nothing computed.
    EXPECT_EQ(rtrim(t.text(8, 1, 29)), "Amsterdam");
    EXPECT_EQ(t.colour(8, 1).bg, 15);
    EXPECT_EQ(t.colour(8, 2).bg, 8);
    EXPECT_EQ(rtrim(t.row(29)), statusLine);
    for (int r = 6; r <= 26; ++r)
        EXPECT_EQ(rtrim(t.text(1, r, 39)), "") << t.dump();
    EXPECT_EQ(t.text(0, 28, 40), " Totaal" + std::string(33, ' ')) << t.dump();
    EXPECT_EQ(yellowInMap(s.image("back")), 0);
}

TEST(ShellProgram, NewDepartureClearsTheShownRouteBeforeTheDestination) {
    Session s("newdep", "xAmst<Enter>Utr<Enter><snap shown>Arn<Enter><snap cleared><Esc>J");
    EXPECT_EQ(s.result.exitStatus, 0) << s.result.describe();
    const ScreenText shown = s.screen("shown");
    ASSERT_EQ(rtrim(shown.text(0, 6, 40)), " Amsterdam               A2      2   4.0");
    ASSERT_GT(yellowInMap(s.image("shown")), 100);
    ASSERT_GT(s.image("shown").count(10, 321, 16, 638, 463), 0);

    const ScreenText t = s.screen("cleared");
    EXPECT_EQ(rtrim(t.text(8, 1, 29)), "Arnhem");
    EXPECT_EQ(rtrim(t.text(8, 2, 29)), "Utrecht");  // the destination field waits
    EXPECT_EQ(t.colour(8, 2).bg, 15);
    for (int r = 6; r <= 26; ++r)
        EXPECT_EQ(rtrim(t.text(1, r, 39)), "") << "row " << r << "\n" << t.dump();
    EXPECT_EQ(t.text(0, 28, 40), " Totaal" + std::string(33, ' ')) << t.dump();
    EXPECT_EQ(yellowInMap(s.image("cleared")), 0);
    // The empty map again: no route, no stop labels (colour 10).
    EXPECT_EQ(s.image("cleared").count(10, 321, 16, 638, 463), 0);
}

TEST(ShellProgram, PrintAndScrollKeysDoNothingBeforeARoute) {
    Session s("beforeroute",
              "x<snap a><F7><Up><Down><snap b>Amst<Enter><Esc><snap c>n<snap d><F7><Up><Down><snap e><Esc>J");
    EXPECT_EQ(s.result.exitStatus, 0) << s.result.describe();
    EXPECT_TRUE(s.sameScreen("a", "b"));
    // Esc as the destination's first key leads to the end prompt; after "n"
    // the departure is accepted but no destination: the keys still do nothing.
    EXPECT_EQ(rtrim(s.screen("c").row(29)), " Einde (J/N)?");
    EXPECT_TRUE(s.sameScreen("d", "e"));
}

// A trip along the village chain: DorpNN to DorpMM has |NN - MM| + 1 rows.
std::string chainTrip(int from, int to) {
    return "x" + test::fixture::villageName(from) + "<Enter>" + test::fixture::villageName(to) + "<Enter>";
}

TEST(ShellProgram, DescriptionThatFillsTheWindowDoesNotScroll) {
    // statusRow - 8 rows: 21 on the 480-line screen, 16 on the 350-line one.
    for (const auto& [adapter, rows] : {std::pair<const char*, int>{"vga", 21}, {"ega", 16}}) {
        SCOPED_TRACE(adapter);
        RunOptions o;
        o.adapter = adapter;
        Session s("fill", chainTrip(1, rows) + "<snap a><Down><Up><Up><Down><snap b><Esc>J", o);
        EXPECT_EQ(s.result.exitStatus, 0) << s.result.describe();
        const ScreenText a = s.screen("a");
        EXPECT_EQ(rtrim(a.text(0, 6, 40)).substr(0, 7), " Dorp01") << a.dump();
        EXPECT_EQ(rtrim(a.text(0, 6 + rows - 1, 40)), " " + test::fixture::villageName(rows)) << a.dump();
        EXPECT_TRUE(s.sameScreen("a", "b"));
    }
}

TEST(ShellProgram, ScrollingShowsTheDestinationInTheShortForm) {
    // 22 rows: the window shows rows 1 to 21 after building.
    Session s("scroll", chainTrip(1, 22) +
                            "<snap built><Up><snap up><Up><snap up2><Down><snap down><Down><snap down2>" +
                            "<Esc><snap cancelled>n<Esc>J");
    EXPECT_EQ(s.result.exitStatus, 0) << s.result.describe();
    const ScreenText built = s.screen("built");
    EXPECT_EQ(rtrim(built.text(0, 6, 40)).substr(0, 7), " Dorp02") << built.dump();
    EXPECT_EQ(rtrim(built.text(0, 26, 40)), " Dorp22") << built.dump();

    const ScreenText up = s.screen("up");
    EXPECT_EQ(up.text(0, 6, 40), " Dorp01                  N200    1   1.0") << up.dump();
    EXPECT_EQ(up.text(0, 26, 40), " Dorp21                  N200    1   1.0") << up.dump();
    EXPECT_TRUE(s.sameScreen("up", "up2"));  // already at the first row

    const ScreenText down = s.screen("down");
    EXPECT_EQ(down.text(0, 25, 40), " Dorp21                  N200    1   1.0") << down.dump();
    EXPECT_EQ(rtrim(down.text(0, 26, 40)), " Dorp22") << down.dump();
    EXPECT_TRUE(s.sameScreen("down", "down2"));  // already at the last row
    // The rows as the builder left them are back.
    for (int r = 6; r <= 26; ++r)
        EXPECT_EQ(down.row(r), built.row(r)) << "row " << r;
}

TEST(ShellProgram, TabCyclesTheDescriptionModes) {
    // Mode 2 at the start leaves out "+Breukelen", mode 0 lists every place,
    // mode 1 also leaves out "*Abcoude". A Tab before any route clears the
    // area and advances the mode all the same (2 -> 0).
    Session s("tab",
              "x<Tab><snap none>Amst<Enter>Utr<Enter><snap m0><Tab><snap m1><Tab><snap m2><Tab><snap again>"
              "<Esc>J");
    EXPECT_EQ(s.result.exitStatus, 0) << s.result.describe();
    auto locations = [&](const std::string& name) {
        const ScreenText t = s.screen(name);
        std::vector<std::string> out;
        for (int r = 6; r <= 26; ++r)
            if (!rtrim(t.text(1, r, 23)).empty())
                out.push_back(rtrim(t.text(1, r, 23)));
        return out;
    };
    using ::testing::ElementsAre;
    EXPECT_THAT(locations("none"), ElementsAre());
    EXPECT_THAT(locations("m0"), ElementsAre("Amsterdam", "Abcoude", "Breukelen", "Utrecht"));
    EXPECT_THAT(locations("m1"), ElementsAre("Amsterdam", "Utrecht"));
    EXPECT_THAT(locations("m2"), ElementsAre("Amsterdam", "Abcoude", "Utrecht"));
    EXPECT_THAT(locations("again"), ElementsAre("Amsterdam", "Abcoude", "Breukelen", "Utrecht"));
    // The totals do not depend on the mode.
    EXPECT_EQ(s.screen("m1").text(28, 28, 12), "  0:06  11.0");
}

TEST(ShellProgram, CancelledEditRedrawsTheDescription) {
    // Typing opens the completion list over the description; Esc closes it
    // and the rows come back.
    Session s("cancel", "xAmst<Enter>Utr<Enter><snap before>Ze<snap typing><Esc><snap after><Esc>J");
    EXPECT_EQ(s.result.exitStatus, 0) << s.result.describe();
    const ScreenText before = s.screen("before");
    const ScreenText typing = s.screen("typing");
    const ScreenText after = s.screen("after");
    ASSERT_NE(typing.row(7), before.row(7)) << typing.dump();  // the list stood over the rows
    for (int r = 6; r <= 28; ++r)
        EXPECT_EQ(after.row(r), before.row(r)) << "row " << r << "\n" << after.dump();
    EXPECT_EQ(rtrim(after.text(8, 1, 29)), "Amsterdam");
}

TEST(ShellProgram, DivisorFromTheCommandLine) {
    struct Case {
        std::vector<std::string> args;
        const char* leg;
        const char* total;
    };
    const Case cases[] = {
        {{}, "   4.0", "  11.0"},
        {{"abc"}, "   4.0", "  11.0"},
        {{"0"}, "   4.0", "  11.0"},
        {{"2"}, "   2.0", "   5.5"},
        {{"1.6"}, "   2.5", "   6.9"},
        {{"0.5"}, "   8.0", "  22.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0]);
        RunOptions o;
        o.args = c.args;
        Session s("divisor", "xAmst<Enter>Utr<Enter><snap s><Esc>J", o);
        ASSERT_EQ(s.result.exitStatus, 0) << s.result.describe();
        const ScreenText t = s.screen("s");
        EXPECT_EQ(t.text(34, 6, 6), c.leg) << t.dump();
        EXPECT_EQ(t.text(34, 28, 6), c.total) << t.dump();
        EXPECT_EQ(t.text(28, 28, 6), "  0:06");  // times are not divided
    }
}

// The planner runs with any divisor text, as it always has; where it does not
// take the text as written, one line on standard error says what it made of
// it, and nothing is said of a divisor taken as written.
TEST(ShellProgram, DivisorNotTakenAsWrittenIsSaidOnStderr) {
    struct Case {
        std::vector<std::string> args;
        const char* said;  // on standard error, or "" for nothing
    };
    const Case cases[] = {
        {{"abc"}, "zwr: \"abc\" is no positive number; distances are shown undivided"},
        {{"0"}, "zwr: \"0\" is no positive number; distances are shown undivided"},
        {{"-2"}, "zwr: \"-2\" is no positive number; distances are shown undivided"},
        {{"nan"}, "zwr: \"nan\" is no positive number; distances are shown undivided"},
        {{"2.5km"}, "zwr: the divisor is read as 2.5 from \"2.5km\""},
        {{"2", "7"}, "zwr: the argument \"7\" after the divisor is ignored"},
        {{"1.609"}, ""},
        {{"0.5"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        RunOptions o;
        o.args = c.args;
        Session s("divisor-note", "x<Esc>J", o);
        EXPECT_EQ(s.result.exitStatus, 0) << s.result.describe();
        if (*c.said)
            EXPECT_NE(s.result.err.find(c.said), std::string::npos) << s.result.describe();
        else
            EXPECT_EQ(s.result.err.find("zwr:"), std::string::npos) << s.result.describe();
    }
}

TEST(ShellProgram, EndPromptEndsOnlyOnJ) {
    Session s("prompt", "x<Esc><snap p>n<snap q><Esc><F7><snap r><Esc><Down><snap t><Esc>j");
    EXPECT_EQ(s.result.exitStatus, 0) << s.result.describe();
    EXPECT_EQ(rtrim(s.screen("p").row(29)), " Einde (J/N)?");
    EXPECT_EQ(rtrim(s.screen("q").row(29)), statusLine);
    EXPECT_EQ(rtrim(s.screen("r").row(29)), statusLine);
    EXPECT_EQ(rtrim(s.screen("t").row(29)), statusLine);
    // "J" ends as well.
    Session upper("promptJ", "x<Esc>J");
    EXPECT_EQ(upper.result.exitStatus, 0) << upper.result.describe();
}

TEST(ShellProgram, PrinterNotReadyIsShownUntilAKey) {
    Session s("noprinter", "xAmst<Enter>Utr<Enter><F7><snap p>q<snap s><Esc>J");
    EXPECT_EQ(s.result.exitStatus, 0) << s.result.describe();
    EXPECT_EQ(rtrim(s.screen("p").row(29)), " De printer is niet goed aangesloten");
    EXPECT_EQ(rtrim(s.screen("s").row(29)), statusLine);
    // The key that took the message away was not typed into the field.
    EXPECT_EQ(rtrim(s.screen("s").text(8, 1, 29)), "Amsterdam");
}

TEST(ShellProgram, PrinterReadyPrintsTheTrip) {
    TempDir out("printer-out");
    RunOptions o;
    o.printer = (out.path() / "printer.txt").string();
    Session s("printer", "xAmst<Enter>Utr<Enter><F7><snap s><Esc>J", o);
    EXPECT_EQ(s.result.exitStatus, 0) << s.result.describe();
    EXPECT_EQ(rtrim(s.screen("s").row(29)), statusLine);
    const std::string printed = test::readTextFile(out.path() / "printer.txt");
    EXPECT_THAT(printed, ::testing::HasSubstr("Amsterdam"));
    EXPECT_THAT(printed, ::testing::HasSubstr("Utrecht"));
}

}  // namespace

}  // namespace zwr
