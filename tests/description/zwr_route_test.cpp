// zwr-route run as a process on fixture data: its text is the printout's.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "description/description.h"
#include "description/fixture.h"
#include "description/printout.h"
#include "shell/mainloop.h"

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
        {"Amsterdam Utrecht --divisor 0", 2, 1.0},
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
    // The settings file is read, never written.
    EXPECT_EQ(readWholeFile(dir + "/params.ra"), params);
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

}  // namespace
