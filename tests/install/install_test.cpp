// The programs as a user gets them: installed with cmake --install into a
// temporary prefix and run from an empty working directory with a fresh HOME;
// the settings tool; the Debian package built with cpack, unpacked and run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/png.h"
#include "support/golden.h"
#include "support/planner_run.h"

namespace zwr {

namespace fs = std::filesystem;
using test::RunOptions;
using test::RunResult;
using test::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const std::vector<std::string> programs = {"zwr", "zwr-route", "zwr-build", "zwr-settings"};

// Runs a program (absolute path) in dir with HOME = home.
RunResult run(const std::string& program, const std::vector<std::string>& args, const fs::path& dir,
              const fs::path& home, std::vector<std::pair<std::string, std::string>> env = {},
              double timeout = 120.0) {
    RunOptions o;
    o.program = program;
    o.args = args;
    o.keys.reset();
    o.timeoutSeconds = timeout;
    env.insert(env.begin(), {"HOME", home.string()});
    o.env = env;
    return test::runPlanner(dir, o);
}

// Every regular file below dir with its bytes, by path relative to dir.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    if (!fs::exists(dir))
        return files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files[fs::relative(e.path(), dir).string()] = test::readTextFile(e.path());
    return files;
}

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    if (fs::exists(dir))
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The data files of the source tree's bundled set (its build script aside).
std::vector<std::string> bundledDataFiles() {
    std::vector<std::string> names;
    for (const std::string& n : namesIn(fs::path(ZWR_SOURCE_DIR) / "data" / "nl"))
        if (n.size() < 3 || n.substr(n.size() - 3) != ".sh")
            names.push_back(n);
    return names;
}

// A trip Amsterdam - Utrecht printed with F7 into printer, then the end.
const char tripKeys[] = "xAmst<Enter>Utr<Enter><F7><Esc>J";

void expectPrintedTrip(const fs::path& printer) {
    const std::string printed = test::readTextFile(printer);
    EXPECT_THAT(printed, HasSubstr("Van  : Amsterdam"));
    EXPECT_THAT(printed, HasSubstr("Naar : Utrecht"));
    EXPECT_THAT(printed, HasSubstr("Totaal"));
}

// The installation shared by the cases of one test process.
class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = new TempDir("install");
        prefix_ = root_->path() / "prefix";
        const RunResult r = run(ZWR_CMAKE, {"--install", ZWR_BUILD_DIR, "--prefix", prefix_.string()},
                                root_->path(), root_->path());
        installOutput_ = r.describe();
        installed_ = r.exitStatus == 0;
    }
    static void TearDownTestSuite() {
        delete root_;
        root_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(installed_) << installOutput_;
        home_ = std::make_unique<TempDir>("home");
        work_ = std::make_unique<TempDir>("work");
    }
    static std::string bin(const std::string& program) { return (prefix_ / "bin" / program).string(); }
    static fs::path dataSet() { return prefix_ / "share" / "zwr" / "nl"; }
    fs::path userData() const { return home_->path() / ".local" / "share" / "zwr" / "nl"; }

    // The installed planner, headless, with a key script and a printer file
    // outside the working directory.
    RunResult planner(const std::string& program, const std::vector<std::string>& args,
                      const std::string& keys, const fs::path& printer) {
        const fs::path keyFile = root_->path() / ("keys-" + std::to_string(++runs_) + ".txt");
        test::writeTextFile(keyFile, keys);
        return run(
            program, args, work_->path(), home_->path(),
            {{"ZWR_DISPLAY", "headless"}, {"ZWR_KEYS", keyFile.string()}, {"ZWR_PRINTER", printer.string()}});
    }

    static TempDir* root_;
    static fs::path prefix_;
    static bool installed_;
    static std::string installOutput_;
    static int runs_;
    std::unique_ptr<TempDir> home_;
    std::unique_ptr<TempDir> work_;
};
TempDir* Installed::root_ = nullptr;
fs::path Installed::prefix_;
bool Installed::installed_ = false;
std::string Installed::installOutput_;
int Installed::runs_ = 0;

TEST_F(Installed, EveryFileInItsPlace) {
    for (const std::string& p : programs) {
        EXPECT_TRUE(fs::is_regular_file(bin(p))) << p;
        EXPECT_TRUE(fs::is_regular_file(prefix_ / "share/man/man1" / (p + ".1.gz"))) << p;
    }
    EXPECT_TRUE(fs::is_regular_file(prefix_ / "share/applications/zwr.desktop"));
    // zwr-route's bash completion, where bash-completion loads it by the command's name.
    EXPECT_TRUE(fs::is_regular_file(prefix_ / "share/bash-completion/completions/zwr-route"));
    EXPECT_TRUE(fs::is_regular_file(prefix_ / "share/doc/zwr/copyright"));

    // The bundled set, whole, with the usual permissions of data (0644).
    const std::vector<std::string> data = bundledDataFiles();
    EXPECT_THAT(data, ::testing::IsSupersetOf({"SOURCES.md", "zevdata.ra", "params.ra"}));
    EXPECT_EQ(namesIn(dataSet()), data);
    for (const std::string& n : data) {
        EXPECT_EQ(test::readTextFile(dataSet() / n),
                  test::readTextFile(fs::path(ZWR_SOURCE_DIR) / "data" / "nl" / n))
            << n;
        const fs::perms p = fs::status(dataSet() / n).permissions();
        EXPECT_EQ(p & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                          fs::perms::others_read)
            << n;
    }
    EXPECT_TRUE(fs::is_regular_file(prefix_ / "share/lintian/overrides/zwr"));

    // The icons: square, the size of their directory, the red Z on a white
    // tile, transparent at the cut corners (palette index 13 is the
    // transparent one); the menu and task-bar sizes as their golden images.
    for (int size : {16, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const std::string dir = std::to_string(size) + "x" + std::to_string(size);
        std::vector<uint8_t> pixels;
        int w = 0, h = 0;
        ASSERT_EQ(
            pngReadIndexed((prefix_ / "share/icons/hicolor" / dir / "apps/zwr.png").c_str(), &pixels, &w, &h),
            0);
        ASSERT_EQ(w, size);
        ASSERT_EQ(h, size);
        const long red = std::count(pixels.begin(), pixels.end(), 4);
        const long white = std::count(pixels.begin(), pixels.end(), 15);
        EXPECT_GT(red, static_cast<long>(pixels.size()) / 10) << "the letter fills the tile";
        EXPECT_GT(white, static_cast<long>(pixels.size()) / 4);
        for (size_t corner : {size_t{0}, size_t(size - 1), pixels.size() - size, pixels.size() - 1})
            EXPECT_EQ(pixels[corner], 13) << "corner " << corner;
        if (size <= 32) {
            EXPECT_TRUE(test::matchesGolden(fs::path(ZWR_SOURCE_DIR) / "tests/install/golden" /
                                                ("icon-" + std::to_string(size) + ".png"),
                                            pixels.data(), size, size, root_->path()));
        }
    }
}

TEST_F(Installed, HelpVersionAndUnknownOptionsNeedNoData) {
    for (const std::string& p : programs) {
        SCOPED_TRACE(p);
        const RunResult help = run(bin(p), {"--help"}, work_->path(), home_->path());
        EXPECT_EQ(help.exitStatus, 0) << help.describe();
        EXPECT_THAT(help.out, HasSubstr("usage: " + p)) << help.describe();
        EXPECT_THAT(help.out, HasSubstr("--version"));
        EXPECT_EQ(help.err, "");

        const RunResult version = run(bin(p), {"--version"}, work_->path(), home_->path());
        EXPECT_EQ(version.exitStatus, 0) << version.describe();
        EXPECT_EQ(version.out, p + " " + ZWR_VERSION_TEXT + "\n");

        const RunResult unknown = run(bin(p), {"--no-such-option"}, work_->path(), home_->path());
        EXPECT_EQ(unknown.exitStatus, 1) << unknown.describe();
        EXPECT_THAT(unknown.err, HasSubstr("--no-such-option"));
        EXPECT_THAT(unknown.err, HasSubstr("usage: " + p));
        EXPECT_EQ(unknown.out, "");
    }
    // No window was asked for (no display is set) and no data were made.
    EXPECT_EQ(namesIn(home_->path()), std::vector<std::string>{});
    EXPECT_EQ(namesIn(work_->path()), std::vector<std::string>{});
}

TEST_F(Installed, FirstRunSeedsTheUserDataAndTheSecondReusesIt) {
    const auto installedBefore = snapshot(dataSet());
    const fs::path printer = root_->path() / "printer-first.out";

    const RunResult first = planner(bin("zwr"), {}, tripKeys, printer);
    ASSERT_EQ(first.exitStatus, 0) << first.describe();
    EXPECT_EQ(first.err, "");
    expectPrintedTrip(printer);

    // The copy is complete (and nothing else is beside it), the planner wrote
    // its settings there, and neither the working directory nor the
    // installed set got anything.
    EXPECT_EQ(namesIn(userData()), bundledDataFiles());
    EXPECT_EQ(namesIn(userData().parent_path()), std::vector<std::string>{"nl"});
    const std::string settingsAfterFirst = test::readTextFile(userData() / "params.ra");
    EXPECT_EQ(settingsAfterFirst.size(), 70u);
    EXPECT_NE(settingsAfterFirst, test::readTextFile(dataSet() / "params.ra"))
        << "the planner stores its recomputed cost factors";
    EXPECT_EQ(namesIn(work_->path()), std::vector<std::string>{});
    EXPECT_EQ(snapshot(dataSet()), installedBefore);

    // The second run reads the same copy: a file put beside it stays, the
    // settings changed in it are kept, and the trip is planned again.
    test::writeTextFile(userData() / "mine.txt", "kept");
    const RunResult settings =
        run(bin("zwr-settings"), {"--criterion", "distance"}, work_->path(), home_->path());
    ASSERT_EQ(settings.exitStatus, 0) << settings.describe();
    const fs::path printer2 = root_->path() / "printer-second.out";
    const RunResult second = planner(bin("zwr"), {}, tripKeys, printer2);
    ASSERT_EQ(second.exitStatus, 0) << second.describe();
    expectPrintedTrip(printer2);
    EXPECT_EQ(test::readTextFile(userData() / "mine.txt"), "kept");
    EXPECT_EQ(test::readTextFile(userData() / "params.ra")[68], 1) << "criterion distance kept";
    EXPECT_EQ(namesIn(work_->path()), std::vector<std::string>{});
    EXPECT_EQ(snapshot(dataSet()), installedBefore);
}

TEST_F(Installed, DataDirectoriesChosenInOrder) {
    // XDG_DATA_HOME moves the user's copy.
    const fs::path xdg = home_->path() / "xdg";
    const RunResult seeded = run(bin("zwr-route"), {"Amst", "Utr"}, work_->path(), home_->path(),
                                 {{"XDG_DATA_HOME", xdg.string()}});
    ASSERT_EQ(seeded.exitStatus, 0) << seeded.describe();
    EXPECT_TRUE(fs::exists(xdg / "zwr/nl/zevdata.ra"));
    EXPECT_FALSE(fs::exists(userData()));

    // $ZWR_DATA and --data name a directory; --data wins over the current
    // directory's data, the current directory over $ZWR_DATA.
    const fs::path other = home_->path() / "other";
    fs::copy(dataSet(), other);
    fs::permissions(other / "params.ra", fs::perms::owner_write, fs::perm_options::add);
    ASSERT_EQ(run(bin("zwr-settings"), {"--data", other.string(), "--criterion", "cost"}, work_->path(),
                  home_->path())
                  .exitStatus,
              0);
    const RunResult viaEnv =
        run(bin("zwr-settings"), {}, work_->path(), home_->path(), {{"ZWR_DATA", other.string()}});
    EXPECT_THAT(viaEnv.out, HasSubstr("Route criterion: cost")) << viaEnv.describe();
    const RunResult inCopy =
        run(bin("zwr-settings"), {}, xdg / "zwr/nl", home_->path(), {{"ZWR_DATA", other.string()}});
    EXPECT_THAT(inCopy.out, HasSubstr("Route criterion: time")) << inCopy.describe();
    const RunResult viaOption =
        run(bin("zwr-settings"), {"--data", other.string()}, xdg / "zwr/nl", home_->path());
    EXPECT_THAT(viaOption.out, HasSubstr("Route criterion: cost")) << viaOption.describe();
}

// When the user's copy cannot be made, zwr-route (which only reads) reads the
// installed set in place and says so; the planner, which writes its
// settings, names every place it tried. (A file where $XDG_DATA_HOME should
// be a directory stands for a read-only one: permissions do not stop root.)
TEST_F(Installed, ACopyThatCannotBeMadeLeavesTheInstalledSetToRead) {
    const fs::path blocked = home_->path() / "blocked";
    ASSERT_TRUE(test::writeTextFile(blocked, "not a directory"));
    const RunResult route = run(bin("zwr-route"), {"Amsterdam", "Utrecht"}, work_->path(), home_->path(),
                                {{"XDG_DATA_HOME", blocked.string()}});
    EXPECT_EQ(route.exitStatus, 0) << route.describe();
    EXPECT_THAT(route.out, HasSubstr("Totaal"));
    EXPECT_THAT(route.err, HasSubstr("in place"));
    EXPECT_THAT(route.err, HasSubstr(dataSet().string()));

    const fs::path printer = root_->path() / "printer-blocked.out";
    const fs::path keys = root_->path() / "keys-blocked.txt";
    ASSERT_TRUE(test::writeTextFile(keys, "x"));
    const RunResult plan = run(bin("zwr"), {}, work_->path(), home_->path(),
                               {{"XDG_DATA_HOME", blocked.string()}, {"ZWR_DISPLAY", "headless"},
                                {"ZWR_KEYS", keys.string()}, {"ZWR_PRINTER", printer.string()}});
    EXPECT_EQ(plan.exitStatus, 2) << plan.describe();
    EXPECT_THAT(plan.err, HasSubstr((blocked / "zwr/nl").string()));
    EXPECT_THAT(plan.err, HasSubstr("copying the installed set failed"));
}

TEST_F(Installed, NoDataNamesThePlacesTried) {
    // The build tree's planner has no installed set beside it.
    const fs::path printer = root_->path() / "printer-nodata.out";
    const RunResult r = planner(std::string(ZWR_BIN_DIR) + "/zwr", {}, "x", printer);
    EXPECT_EQ(r.exitStatus, 2) << r.describe();
    EXPECT_EQ(r.out, "Het wegennetwerk kon niet geladen worden\n");
    ASSERT_EQ(test::splitLines(r.err).size(), 1u) << r.describe();
    EXPECT_THAT(r.err, HasSubstr(work_->path().string() + " (current directory)"));
    EXPECT_THAT(r.err, HasSubstr(userData().string()));
    EXPECT_THAT(r.err, HasSubstr("zwr-build"));
    EXPECT_FALSE(fs::exists(home_->path() / ".local")) << "nothing to copy, nothing made";

    // A directory named by --data or $ZWR_DATA without data is named too.
    const std::string missing = (home_->path() / "missing").string();
    const RunResult option =
        run(bin("zwr-route"), {"Amst", "Utr", "--data", missing}, work_->path(), home_->path());
    EXPECT_EQ(option.exitStatus, 2) << option.describe();
    EXPECT_THAT(option.err, HasSubstr(missing + " (--data)"));
    const RunResult env = run(bin("zwr-settings"), {}, work_->path(), home_->path(), {{"ZWR_DATA", missing}});
    EXPECT_EQ(env.exitStatus, 2) << env.describe();
    EXPECT_THAT(env.err, HasSubstr(missing + " ($ZWR_DATA)"));
    EXPECT_FALSE(fs::exists(home_->path() / ".local"));
}

// --- zwr-settings --------------------------------------------------------------

class Settings : public Installed {
protected:
    void SetUp() override {
        Installed::SetUp();
        if (HasFatalFailure())
            return;
        data_ = home_->path() / "data";
        fs::copy(dataSet(), data_);
        for (const auto& e : fs::directory_iterator(data_))
            fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
    }
    RunResult settings(std::vector<std::string> args) {
        args.insert(args.begin(), {"--data", data_.string()});
        return run(bin("zwr-settings"), args, work_->path(), home_->path());
    }
    RunResult route(const std::string& from, const std::string& to) {
        return run(bin("zwr-route"), {from, to, "--data", data_.string()}, work_->path(), home_->path());
    }
    fs::path data_;
};

// The minutes and kilometres of a description's "Totaal" row.
std::pair<int, double> totals(const std::string& text) {
    for (const std::string& line : test::splitLines(text)) {
        int h = 0, m = 0;
        double km = 0;
        if (std::sscanf(line.c_str(), " Totaal %d:%d %lf", &h, &m, &km) == 3)
            return {h * 60 + m, km};
    }
    return {-1, -1.0};
}

TEST_F(Settings, TableAndCriterionRoundTrip) {
    const RunResult table = settings({});
    ASSERT_EQ(table.exitStatus, 0) << table.describe();
    EXPECT_THAT(table.out, HasSubstr("Route criterion: time (fastest route)"));
    EXPECT_THAT(table.out, HasSubstr("Class  Name        Speed (km/h)  Weight  Cost factor"));
    EXPECT_THAT(table.out, HasSubstr("    1  motorway             100     100"));
    EXPECT_THAT(table.out, HasSubstr("    5  local                 45     100"));
    EXPECT_THAT(table.out, HasSubstr("    8  ferry                 13     100"));

    // Den Helder to Enschede: the fastest route is not the shortest.
    const RunResult fastest = route("Den Helder", "Enschede");
    ASSERT_EQ(fastest.exitStatus, 0) << fastest.describe();
    const RunResult changed = settings({"--criterion", "distance"});
    ASSERT_EQ(changed.exitStatus, 0) << changed.describe();
    EXPECT_THAT(changed.out, HasSubstr("Route criterion: distance (shortest route)"));
    const RunResult shortest = route("Den Helder", "Enschede");
    ASSERT_EQ(shortest.exitStatus, 0) << shortest.describe();
    const auto [fastMinutes, fastKm] = totals(fastest.out);
    const auto [shortMinutes, shortKm] = totals(shortest.out);
    ASSERT_GT(fastKm, 0) << fastest.out;
    ASSERT_GT(shortKm, 0) << shortest.out;
    EXPECT_LT(shortKm, fastKm) << fastest.out << shortest.out;
    EXPECT_GT(shortMinutes, fastMinutes) << fastest.out << shortest.out;

    // Speeds and weights by name and by number; only they change.
    const std::string before = test::readTextFile(data_ / "params.ra");
    const RunResult speeds = settings({"--speed", "motorway=120", "--weight", "5=50", "--speed", "ramp=40"});
    ASSERT_EQ(speeds.exitStatus, 0) << speeds.describe();
    EXPECT_THAT(speeds.out, HasSubstr("    1  motorway             120     100"));
    EXPECT_THAT(speeds.out, HasSubstr("    5  local                 45      50"));
    EXPECT_THAT(speeds.out, HasSubstr("    7  ramp                  40     100"));
    const std::string after = test::readTextFile(data_ / "params.ra");
    ASSERT_EQ(after.size(), 70u);
    for (size_t i = 0; i < 70; ++i) {
        // The cost factors are those the planner computes for the new values.
        const bool factorByte = i < 64 && i % 4 >= 2;
        const bool changedByte = i == 4 * 1 || i == 4 * 5 + 1 || i == 4 * 7 || factorByte;
        if (!changedByte) {
            EXPECT_EQ(after[i], before[i]) << "byte " << i;
        }
    }
    EXPECT_EQ(static_cast<unsigned char>(after[4]), 120);
    EXPECT_EQ(static_cast<unsigned char>(after[21]), 50);
    EXPECT_EQ(static_cast<unsigned char>(after[28]), 40);
    for (const auto& e : fs::directory_iterator(data_))
        EXPECT_EQ(e.path().filename().string().find("params.ra.tmp"), std::string::npos) << e.path();
}

// The cost factors shown are those the planner uses: on the installed set's
// copy (whose file holds none) and right after a change, before any planner
// ran; the planner's own end-of-run write then stores the same.
TEST_F(Settings, ShowsTheFactorsThePlannerWillUse) {
    auto factorsOf = [](const std::string& table) {
        std::vector<std::string> rows;
        for (const std::string& line : test::splitLines(table))
            if (line.size() > 50 && line[0] == ' ' && std::isdigit(static_cast<unsigned char>(line[4])))
                rows.push_back(line.substr(line.size() - 11));
        return rows;
    };
    const RunResult fresh = settings({});
    ASSERT_EQ(fresh.exitStatus, 0) << fresh.describe();
    EXPECT_THAT(fresh.out, Not(HasSubstr("    1  motorway             100     100            0"))) << fresh.out;
    const RunResult changed = settings({"--speed", "motorway=90"});
    ASSERT_EQ(changed.exitStatus, 0) << changed.describe();
    const std::vector<std::string> shown = factorsOf(changed.out);
    ASSERT_EQ(shown.size(), 16u) << changed.out;
    EXPECT_NE(shown, factorsOf(fresh.out)) << "the factors of the old speed";

    // The planner runs a trip and writes back the factors it computed.
    std::string bytes = test::readTextFile(data_ / "params.ra");
    for (size_t i = 0; i < 64; i += 4)
        bytes[i + 2] = bytes[i + 3] = 0;
    test::writeTextFile(data_ / "params.ra", bytes);
    const fs::path printer = root_->path() / "printer-factors.out";
    const RunResult trip =
        planner(bin("zwr"), {"--data", data_.string()}, "xAmsterdam<Enter>Utrecht<Enter><Esc>J", printer);
    ASSERT_EQ(trip.exitStatus, 0) << trip.describe();
    EXPECT_EQ(factorsOf(settings({}).out), shown);
}

TEST_F(Settings, RefusedValuesLeaveTheFileAsItWas) {
    const std::string before = test::readTextFile(data_ / "params.ra");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--criterion", "fast"}, "time, distance or cost"},
        {{"--criterion"}, "needs a value"},
        {{"--speed", "motorway=0"}, "1 to 255"},
        {{"--speed", "motorway=256"}, "1 to 255"},
        {{"--speed", "motorway=-5"}, "1 to 255"},
        {{"--speed", "motorway=12x"}, "1 to 255"},
        {{"--speed", "motorway="}, "1 to 255"},
        {{"--weight", "ramp=abc"}, "1 to 255"},
        {{"--speed", "motorway"}, "CLASS=VALUE"},
        {{"--speed", "nowhere=50"}, "unknown road class"},
        {{"--weight", "16=10"}, "unknown road class"},
        {{"--weight", "-=10"}, "unknown road class"},
        // A good value beside a bad one is not written either.
        {{"--criterion", "distance", "--speed", "trunk=999"}, "1 to 255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const RunResult r = settings(c.args);
        EXPECT_EQ(r.exitStatus, 1) << r.describe();
        EXPECT_THAT(r.err, HasSubstr(c.message)) << r.describe();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(test::readTextFile(data_ / "params.ra"), before);
    }
}

TEST_F(Settings, AFailedWriteLeavesTheFileAsItWas) {
    const std::string before = test::readTextFile(data_ / "params.ra");
    // "params.ra" cannot be replaced: a directory with a file in it has its
    // name (permissions would not stop a test run as root).
    fs::rename(data_ / "params.ra", data_ / "params.saved");
    fs::create_directories(data_ / "params.ra" / "x");
    const RunResult r = settings({"--criterion", "cost"});
    EXPECT_EQ(r.exitStatus, 3) << r.describe();
    EXPECT_THAT(r.err, HasSubstr("could not be written; it is unchanged"));
    EXPECT_TRUE(fs::is_directory(data_ / "params.ra"));
    fs::remove_all(data_ / "params.ra");
    fs::rename(data_ / "params.saved", data_ / "params.ra");
    EXPECT_EQ(test::readTextFile(data_ / "params.ra"), before);

    // A short or empty settings file is shown as such; a change writes the
    // default settings with the change in its place.
    for (const std::string& damaged : {before.substr(0, 40), std::string()}) {
        test::writeTextFile(data_ / "params.ra", damaged);
        const RunResult show = settings({});
        EXPECT_EQ(show.exitStatus, 2) << show.describe();
        EXPECT_THAT(show.err, HasSubstr("params.ra is too short (" + std::to_string(damaged.size()) + " of 70"));
        const RunResult repaired = settings({"--criterion", "cost"});
        EXPECT_EQ(repaired.exitStatus, 0) << repaired.describe();
        EXPECT_THAT(repaired.out, HasSubstr("Route criterion: cost"));
        EXPECT_THAT(repaired.out, HasSubstr("    1  motorway             100     100"));
        EXPECT_EQ(test::readTextFile(data_ / "params.ra").size(), 70u);
    }
}

// --- the Debian package -----------------------------------------------------------

TEST_F(Installed, DebianPackage) {
#ifdef ZWR_SANITIZED_BUILD
    GTEST_SKIP() << "the Debian package is built and checked in the normal build";
#endif
    if (std::string(ZWR_DPKG_DEB).empty() || std::string(ZWR_LINTIAN).empty() ||
        std::string(ZWR_DESKTOP_FILE_VALIDATE).empty() || std::string(ZWR_MAN).empty())
        GTEST_SKIP()
            << "dpkg-deb, lintian, desktop-file-validate or man is missing (scripts/install-deps.sh)";
    const fs::path out = root_->path() / "package";
    const RunResult pack =
        run(ZWR_CPACK,
            {"-G", "DEB", "--config", std::string(ZWR_BUILD_DIR) + "/CPackConfig.cmake", "-B", out.string()},
            root_->path(), root_->path(), {}, 300.0);
    ASSERT_EQ(pack.exitStatus, 0) << pack.describe();
    fs::path deb;
    for (const auto& e : fs::directory_iterator(out))
        if (e.path().extension() == ".deb")
            deb = e.path();
    ASSERT_FALSE(deb.empty()) << pack.describe();

    // Its files, under /usr.
    const RunResult contents = run(ZWR_DPKG_DEB, {"--contents", deb.string()}, root_->path(), root_->path());
    ASSERT_EQ(contents.exitStatus, 0) << contents.describe();
    for (const std::string& p : programs) {
        EXPECT_THAT(contents.out, HasSubstr("./usr/bin/" + p + "\n"));
        EXPECT_THAT(contents.out, HasSubstr("./usr/share/man/man1/" + p + ".1.gz\n"));
    }
    for (const std::string& n : bundledDataFiles())
        EXPECT_THAT(contents.out, HasSubstr("./usr/share/zwr/nl/" + n + "\n"));
    EXPECT_THAT(contents.out, HasSubstr("./usr/share/applications/zwr.desktop\n"));
    EXPECT_THAT(contents.out, HasSubstr("./usr/share/icons/hicolor/48x48/apps/zwr.png\n"));
    EXPECT_THAT(contents.out, HasSubstr("./usr/share/doc/zwr/copyright\n"));
    EXPECT_THAT(contents.out, Not(HasSubstr("./usr/local")));
    // The data files are 0644, as data in a package are.
    int dataFiles = 0;
    for (const std::string& line : test::splitLines(contents.out))
        if (line.find("./usr/share/zwr/nl/") != std::string::npos && line.back() != '/') {
            EXPECT_EQ(line.substr(0, 20), "-rw-r--r-- root/root") << line;
            ++dataFiles;
        }
    EXPECT_EQ(dataFiles, static_cast<int>(bundledDataFiles().size()));
    EXPECT_THAT(contents.out, HasSubstr("./usr/share/lintian/overrides/zwr\n"));
    auto field = [&](const std::string& name) {
        const RunResult r = run(ZWR_DPKG_DEB, {"--field", deb.string(), name}, root_->path(), root_->path());
        return r.out;
    };
    EXPECT_THAT(field("Depends"), HasSubstr("libsdl2")) << "dependencies found by shlibdeps";
    // The print system's library is loaded only to print: recommended.
    EXPECT_THAT(field("Depends"), Not(HasSubstr("libcups")));
    EXPECT_EQ(field("Recommends"), "libcups2\n");
    EXPECT_EQ(field("Maintainer"), "ZWR Routeplanner developers <developers@zwr-routeplanner.nl>\n");
    EXPECT_THAT(field("Maintainer"), Not(HasSubstr("example")));

    // Unpacked into a temporary root, its planner runs there.
    const fs::path unpacked = root_->path() / "unpacked";
    const RunResult x =
        run(ZWR_DPKG_DEB, {"-x", deb.string(), unpacked.string()}, root_->path(), root_->path());
    ASSERT_EQ(x.exitStatus, 0) << x.describe();
    const fs::path printer = root_->path() / "printer-deb.out";
    const RunResult trip = planner((unpacked / "usr/bin/zwr").string(), {}, tripKeys, printer);
    ASSERT_EQ(trip.exitStatus, 0) << trip.describe();
    expectPrintedTrip(printer);
    EXPECT_TRUE(fs::exists(userData() / "zevdata.ra"));
    EXPECT_EQ(namesIn(work_->path()), std::vector<std::string>{});

    // The program's licence, and the data's own.
    const std::string copyright = test::readTextFile(unpacked / "usr/share/doc/zwr/copyright");
    EXPECT_THAT(copyright, HasSubstr("Files: *\nCopyright: 2026 The ZWR Routeplanner developers\nLicense: Apache-2.0\n"));
    EXPECT_THAT(copyright, HasSubstr("CC-BY-4.0"));
    EXPECT_THAT(copyright, HasSubstr("/usr/share/common-licenses/Apache-2.0"));
    EXPECT_THAT(copyright, Not(HasSubstr("reserved")));
    EXPECT_THAT(test::readTextFile(fs::path(ZWR_SOURCE_DIR) / "LICENSE"),
                HasSubstr("Apache License\n                           Version 2.0, January 2004"));

    // lintian, with its informational tags too: no error and no warning but
    // those the package's overrides name with their reasons, and none of the
    // hardening tags (stack protector, fortified functions, RELRO, BIND_NOW).
    const RunResult lint = run(ZWR_LINTIAN, {"--no-cfg", "-I", "-E", "--pedantic", deb.string()}, root_->path(),
                               root_->path(), {}, 300.0);
    for (const std::string& line : test::splitLines(lint.out)) {
        EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
        EXPECT_NE(line.rfind("W: ", 0), 0u) << line;
        EXPECT_EQ(line.find("hardening-"), std::string::npos) << line;
    }
    EXPECT_EQ(lint.exitStatus, 0) << lint.describe();

    // The desktop entry and the man pages.
    const RunResult desktop =
        run(ZWR_DESKTOP_FILE_VALIDATE, {(unpacked / "usr/share/applications/zwr.desktop").string()},
            root_->path(), root_->path());
    EXPECT_EQ(desktop.exitStatus, 0) << desktop.describe();
    EXPECT_EQ(desktop.out + desktop.err, "") << desktop.describe();
    for (const std::string& p : programs) {
        const RunResult page =
            run(ZWR_MAN, {"--warnings", "-l", (unpacked / "usr/share/man/man1" / (p + ".1.gz")).string()},
                root_->path(), root_->path(), {{"MANWIDTH", "80"}});
        EXPECT_EQ(page.exitStatus, 0) << page.describe();
        EXPECT_EQ(page.err, "") << p << ": " << page.err;
        // The rendered text without its overstrikes (bold and underline).
        std::string text;
        for (char c : page.out) {
            if (c == '\b' && !text.empty())
                text.pop_back();
            else
                text += c;
        }
        EXPECT_THAT(text, HasSubstr("SYNOPSIS")) << p;
        EXPECT_THAT(text, HasSubstr("NAME\n       " + p + " - ")) << p;
    }
}

}  // namespace

}  // namespace zwr
