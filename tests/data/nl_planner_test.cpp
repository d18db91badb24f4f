// The planner itself on the bundled Netherlands data: a trip typed as a driver
// would, through the headless display.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/planner_run.h"

namespace zwr {

namespace {

void copyBundledData(const std::filesystem::path& dir) {
    for (const auto& e : std::filesystem::directory_iterator(std::string(ZWR_SOURCE_DIR) + "/data/nl"))
        if (e.path().extension() == ".ra")
            std::filesystem::copy_file(e.path(), dir / e.path().filename());
}

TEST(NlPlanner, AmsterdamToMaastrichtAlongTheA2) {
    test::TempDir dir("nl-planner");
    copyBundledData(dir.path());
    test::RunOptions run;
    run.keys =
        "x"
        "amst<snap typing><Enter>"
        "maas<Enter>"
        "<snap route><Esc>J";
    const test::RunResult r = test::runPlanner(dir.path(), run);
    ASSERT_EQ(r.exitStatus, 0) << r.describe();

    // While typing, the list stands on Amsterdam, highlighted.
    const test::ScreenText typing = test::readScreenText(dir.path() / "typing.txt");
    EXPECT_NE(typing.row(7).find("Amsterdam"), std::string::npos);

    const test::ScreenText route = test::readScreenText(dir.path() / "route.txt");
    EXPECT_NE(route.row(1).find("Amsterdam"), std::string::npos);
    EXPECT_NE(route.row(2).find("Maastricht"), std::string::npos);
    // The destination closes the description; junctions along the A2 name rows.
    bool a2 = false, junction = false, destination = false;
    for (int row = 6; row <= 26; ++row) {
        const std::string text = route.row(row);
        if (text.find(" A2 ") != std::string::npos)
            a2 = true;
        if (text.find("Knooppunt") != std::string::npos)
            junction = true;
        if (text.find("Maastricht") != std::string::npos)
            destination = true;
    }
    EXPECT_TRUE(a2);
    EXPECT_TRUE(junction);
    EXPECT_TRUE(destination);
    // Totals: a little over two hours, a little over 200 km.
    const std::string totals = route.row(28);
    EXPECT_NE(totals.find("Totaal"), std::string::npos);
    EXPECT_NE(totals.find("  2:"), std::string::npos) << totals;

    // The route stands thick and yellow on the map.
    const test::IndexedImage image = test::readIndexedPng(dir.path() / "route.png");
    ASSERT_EQ(image.width, 640);
    int yellow = 0;
    for (int y = 16; y < 464; ++y)
        for (int x = 321; x < 639; ++x)
            if (image.pixels[y * image.width + x] == 14)
                ++yellow;
    EXPECT_GT(yellow, 1000);

    // The end released the route: no leg file is left.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "maprte00.00"));
}

// A trip to an island that no car reaches says so on the description's first
// line; the planner goes on and ends normally.
TEST(NlPlanner, NoRouteToACarFreeIslandIsSaid) {
    test::TempDir dir("nl-planner-island");
    copyBundledData(dir.path());
    test::RunOptions run;
    run.keys =
        "x"
        "Amsterdam<Enter>"
        "Oost-Vlieland<Enter>"
        "<snap island><Esc>J";
    const test::RunResult r = test::runPlanner(dir.path(), run);
    ASSERT_EQ(r.exitStatus, 0) << r.describe();
    const test::ScreenText screen = test::readScreenText(dir.path() / "island.txt");
    EXPECT_EQ(screen.text(1, 6, 39), "Geen route: niet met de auto bereikbaar") << screen.dump();
    EXPECT_EQ(screen.trimmed(7).substr(0, 40).find_first_not_of(" \xB3\xBA"), std::string::npos)
        << "no row after the message\n"
        << screen.dump();
}

// A name with an accented letter, typed in UTF-8 as a driver types it (lower
// case, the e-diaeresis as one key): the list finds it, Enter takes it, the
// route runs from it; the saved screens are UTF-8 text.
TEST(NlPlanner, AnAccentedNameTypedInUtf8) {
    test::TempDir dir("nl-planner-accent");
    copyBundledData(dir.path());
    test::RunOptions run;
    run.keys =
        "x"
        "tweede exlo\u00EB<snap typing><Enter>"
        "emmen<Enter>"
        "<snap route><Esc>J";
    const test::RunResult r = test::runPlanner(dir.path(), run);
    ASSERT_EQ(r.exitStatus, 0) << r.describe();

    const std::string exloermond = "Tweede Exlo\x89rmond";  // as the data set stores it
    const test::ScreenText typing = test::readScreenText(dir.path() / "typing.txt");
    EXPECT_EQ(typing.text(8, 1, 13), "tweede exlo\x89 ") << typing.dump();
    EXPECT_EQ(typing.text(7, 7, 17), exloermond) << typing.dump();
    const test::ScreenText route = test::readScreenText(dir.path() / "route.txt");
    EXPECT_EQ(route.text(8, 1, 17), exloermond) << route.dump();
    EXPECT_EQ(route.text(8, 2, 6), "Emmen ") << route.dump();
    EXPECT_NE(route.row(28).find("Totaal"), std::string::npos) << route.dump();

    // The files themselves: the names in UTF-8, every row 80 characters.
    const std::string file = test::readTextFile(dir.path() / "route.txt");
    EXPECT_NE(file.find("Tweede Exlo\u00EBrmond"), std::string::npos);
    EXPECT_EQ(file.find("\x89"), std::string::npos);
    ASSERT_EQ(route.rows.size(), 30u);
    for (const std::string& row : route.rows)
        EXPECT_EQ(row.size(), 80u) << row;
}

}  // namespace

}  // namespace zwr
