// zwr-route run as a process on fixture data: its text is the printout's.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "description/description.h"
#include "description/fixture.h"
#include "description/printout.h"
#include "names/nameindex.h"
#include "platform/cp437.h"

namespace zwr {

namespace {

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

RunResult runRoute(const std::string& dir, const std::string& arguments) {
    RunResult result;
    std::string errPath = dir + "/zwr-route.err";
    std::string command = "cd '" + dir + "' && '" ZWR_ROUTE_BIN "' " + arguments + " 2>'" + errPath + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.out.append(buffer, n);
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = readWholeFile(errPath);
    return result;
}

// The printer's bytes of the same trip, with "\n" line ends and without the
// form feed.
std::string printedAsText(const std::string& dir, NodeId from, NodeId to, int16_t rows) {
    std::string path = dir + "/printer.out";
    std::remove(path.c_str());  // the port appends to its file
    setenv("ZWR_PRINTER", path.c_str(), 1);
    printDescription(from, to, rows);
    unsetenv("ZWR_PRINTER");
    std::string bytes = readWholeFile(path);
    std::string text;
    for (size_t i = 0; i < bytes.size(); i++) {
        if (bytes[i] == '\r' && i > 0 && bytes[i - 1] == '\n')
            continue;
        text += bytes[i];
    }
    if (!text.empty() && text.back() == '\f')
        text.pop_back();
    return text;
}

TEST_F(DescriptionTest, ZwrRoutePrintsThePrintoutOfTheTrip) {
    std::string dir = load(trunkDataSet(), "route");
    NodeId from = place("Amsterdam");
    NodeId to = place("Utrecht");
    std::string params = readWholeFile(dir + "/params.ra");
    ASSERT_EQ(params.size(), 70u);

    struct Case {
        std::string arguments;
        int16_t mode;
        double divisor;
    } cases[] = {
        {"Amsterdam Utrecht --mode 0", 0, 1.0},
        {"Amsterdam Utrecht --mode 1", 1, 1.0},
        {"amst utr", 2, 1.0},  // mode 2 by default; the first letter is capitalised
        {"Amsterdam Utrecht --divisor 2 --mode 0", 0, 2.0},
        {"Amsterdam Utrecht --divisor 1.5", 2, 1.5},
        // GNU style: NAME=VALUE, options anywhere, "--" before the places.
        {"--detail=0 Amsterdam Utrecht", 0, 1.0},
        {"Amsterdam --divisor=2 Utrecht --mode=1", 1, 2.0},
        {"--format=text -- Amsterdam Utrecht", 2, 1.0},
        {"Amsterdam Utrecht --detail 1", 1, 1.0},  // the clear name of --mode
        {"Amsterdam Utrecht --detail 0 --criterion time", 0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        distanceDivisor = c.divisor;
        int16_t rows = buildDescription(from, to, c.mode);
        ASSERT_GT(rows, 0);
        std::string expected = printedAsText(dir, from, to, rows);
        RunResult run = runRoute(dir, c.arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, expected);
    }
    // The settings file is read, never written, whatever criterion is asked for.
    EXPECT_EQ(runRoute(dir, "Amsterdam Utrecht --criterion cost").status, 0);
    EXPECT_EQ(runRoute(dir, "Amsterdam Utrecht --criterion distance").status, 0);
    EXPECT_EQ(readWholeFile(dir + "/params.ra"), params);
}

// Places whose names are stored in CP437 with letters outside ASCII, found
// from UTF-8 arguments with and without accents and in any case; the output
// is the printout's text decoded into UTF-8.
TEST_F(DescriptionTest, ZwrRouteFindsCp437NamesFromUtf8InAnyCase) {
    DataSet d =
        chainDataSet(5, 20, {"Zo\x89terwoude", "+Tweede Exlo\x89rmond", "Eze", "*\x90pe", "Den Haag"});
    d.nodes[1].extraNames = {"Tweede Exlo\x89rmond"};
    d.nodes[3].extraNames = {"\x90pe"};
    std::string dir = load(d, "route-cp437");
    const struct {
        const char* argument;  // UTF-8
        const char* name;      // the place found, CP437
    } cases[] = {
        {"Zo\xC3\xABterwoude", "Zo\x89terwoude"},  // the planner's rule with the accent typed
        {"zoeterwoude", "Zo\x89terwoude"},         // without the accent
        {"ZO\xC3\x8BTERWOUDE", "Zo\x89terwoude"},  // capital E-diaeresis, which CP437 lacks
        {"Tweede Exlo\xC3\xABrmond", "+Tweede Exlo\x89rmond"},
        {"exloermond", "+Tweede Exlo\x89rmond"},  // a later word
        {"\xC3\x88ze", "Eze"},                    // E-grave is stored as E
        {"EZE", "Eze"},
        {"\xC3\xA9pe", "*\x90pe"},  // e-acute typed, E-acute stored
        {"den haag", "Den Haag"},
    };
    const NodeId other = place("Den Haag");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        const NodeId from = nodeOfPlaceText(c.name);
        ASSERT_NE(from, noNode);
        const NodeId to = from == other ? place("Zo\x89terwoude") : other;
        const int16_t rows = buildDescription(from, to, 0);
        ASSERT_GT(rows, 0);
        const std::string expected = cp437ToUtf8(printedAsText(dir, from, to, rows));
        const RunResult run =
            runRoute(dir, "'" + std::string(c.argument) + "' '" +
                              (from == other ? "zo\xC3\xABt" : "Den Haag") + "' --detail 0");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, expected);
    }
    // The completion list, as the planner shows it from the first match.
    const RunResult list = runRoute(dir, "--list '+t'");
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, "+Tweede Exlo\xC3\xABrmond\nDen Haag\nEze\nZo\xC3\xABterwoude\n");
}

TEST_F(DescriptionTest, ZwrRouteFailuresHaveTheirOwnStatus) {
    std::string dir = load(trunkDataSet(), "routefail");
    std::string empty = makeTestDirectory("routeempty");
    directories.push_back(empty);
    struct Case {
        std::string dir;
        std::string arguments;
        int status;
    } cases[] = {
        {dir, "", 1},
        {dir, "Amsterdam", 1},
        {dir, "Amsterdam Utrecht --mode 3", 1},
        // The divisor: a number the shown distances can take, nothing else.
        {dir, "Amsterdam Utrecht --divisor 0", 1},
        {dir, "Amsterdam Utrecht --divisor -2", 1},
        {dir, "Amsterdam Utrecht --divisor abc", 1},
        {dir, "Amsterdam Utrecht --divisor 1e-9", 1},
        {dir, "Amsterdam Utrecht --divisor=inf", 1},
        {dir, "Amsterdam Utrecht --divisor", 1},
        {dir, "Amsterdam Utrecht --quiet=yes", 1},
        {dir, "Amsterdam Utrecht --colour", 1},
        // After "--" every word is a place, also one that looks like an option.
        {dir, "Amsterdam -- --detail", 3},
        {dir, "Amsterdam Utrecht Texel", 1},
        {empty, "Amsterdam Utrecht", 2},
        {dir, "Zwolle Utrecht", 3},
        {dir, "Amsterdam Qq", 3},
        {dir, "Amsterdam Texel", 4},
        {dir, "Amsterdam Amsterdam", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        RunResult run = runRoute(c.dir, c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(run.err.empty());
    }
}

// --quiet: the rows and the totals line of the printout, nothing else.
TEST_F(DescriptionTest, ZwrRouteQuietGivesTheRowsAndTheTotals) {
    std::string dir = load(trunkDataSet(), "route-quiet");
    const NodeId from = place("Amsterdam");
    const NodeId to = place("Utrecht");
    const int16_t rows = buildDescription(from, to, 0);
    ASSERT_GT(rows, 1);
    const std::string full = runRoute(dir, "Amsterdam Utrecht --detail 0").out;
    const RunResult quiet = runRoute(dir, "Amsterdam Utrecht --detail 0 --quiet");
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    std::vector<std::string> lines;
    for (size_t start = 0; start < quiet.out.size();) {
        const size_t end = quiet.out.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "the last line ends in a newline";
        lines.push_back(quiet.out.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), static_cast<size_t>(rows) + 1) << quiet.out;
    for (int16_t i = 0; i < rows; ++i) {
        const std::string location(descriptionTable[i].location,
                                   strnlen(descriptionTable[i].location, sizeof descriptionTable[i].location));
        EXPECT_EQ(lines[i].compare(0, 1 + location.size(), " " + location), 0) << lines[i];
    }
    EXPECT_EQ(lines.back().rfind(" Totaal", 0), 0u) << lines.back();
    // Each line is the printout's own, in the printout's order.
    size_t at = 0;
    for (const std::string& line : lines) {
        at = full.find("\n" + line + "\n", at);
        ASSERT_NE(at, std::string::npos) << line;
    }
    EXPECT_EQ(quiet.out.find("\n\n"), std::string::npos);
    EXPECT_EQ(quiet.out.find("Routeplanner"), std::string::npos);
}

// An unknown place names the near places (case, accents and the list's
// markers ignored), as plain text or, with --format json, as a JSON object;
// every other error with --format json is an object too.
TEST_F(DescriptionTest, ZwrRouteErrorsSuggestNearNamesAndSpeakJson) {
    std::string dir = load(trunkDataSet(), "route-suggest");
    const struct {
        const char* arguments;
        int status;
        const char* err;
    } cases[] = {
        {"Amsterdm Utrecht", 3, "zwr-route: unknown place \"Amsterdm\"\ndid you mean:\n  Amsterdam\n"},
        {"Amsterdam BREKELEN", 3, "zwr-route: unknown place \"BREKELEN\"\ndid you mean:\n  Breukelen\n"},
        {"Qqqqqq Utrecht", 3, "zwr-route: unknown place \"Qqqqqq\"\n"},
        {"--format json Amsterdm Utrecht", 3,
         "{\"error\": \"unknown place \\\"Amsterdm\\\"\", \"status\": 3, \"suggestions\": [\"Amsterdam\"]}\n"},
        {"Amsterdam Abcode --format=json", 3,
         "{\"error\": \"unknown place \\\"Abcode\\\"\", \"status\": 3, \"suggestions\": [\"Abcoude\"]}\n"},
        {"--format=json Qqqqqq Utrecht", 3,
         "{\"error\": \"unknown place \\\"Qqqqqq\\\"\", \"status\": 3, \"suggestions\": []}\n"},
        {"--format=json Amsterdam Utrecht --detail 7", 1,
         "{\"error\": \"detail must be 0, 1 or 2, not \\\"7\\\"\", \"status\": 1}\n"},
        {"--format=json Amsterdam Utrecht --bogus", 1,
         "{\"error\": \"unknown option \\\"--bogus\\\"\", \"status\": 1}\n"},
        {"--format=json Amsterdam Texel", 4,
         "{\"error\": \"no route from \\\"Amsterdam\\\" to \\\"Texel\\\"\", \"status\": 4}\n"},
        {"--format=json Amsterdam \"$(printf 'Ams\\001\\377')\"", 3,
         "{\"error\": \"unknown place \\\"Ams\\u0001\\ufffd\\\"\", \"status\": 3, \"suggestions\": []}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const RunResult run = runRoute(dir, std::string("--data . ") + c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
    }
    // At equal distance a city before a village, whatever the list's order.
    {
        std::string near = load(chainDataSet(3, 20, {"+Den Ham", "Den Haag", "Utrecht"}), "route-suggest-rank");
        const RunResult run = runRoute(near, "'Den Hag' Utrecht");
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.err, "zwr-route: unknown place \"Den Hag\"\ndid you mean:\n  Den Haag\n  Den Ham\n");
    }
    // --list answers in JSON too.
    const RunResult list = runRoute(dir, "--list a --format=json");
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, "[\"Amsterdam\", \"Texel\", \"Utrecht\", \"Vinkeveen~Waverveen\"]\n");
}

}  // namespace

}  // namespace zwr
