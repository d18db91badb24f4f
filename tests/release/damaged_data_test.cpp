// Every data file of the bundled Netherlands set missing or damaged, one at a
// time: the planner ends with "Het wegennetwerk kon niet geladen worden" and
// status 2 when it cannot use the file, or runs on without it where it can do
// without ("bound.ra", "ndxnames.ra") or where the damage leaves data it can
// still use. It never crashes or hangs, and it leaves the data directory as a
// normal run does: the same files with the same bytes, "params.ra" at most
// rewritten with recomputed cost factors.
//
// Each case copies data/nl into a fresh directory, damages one file, and runs
// the real planner there through the headless display with a key script that
// takes a snapshot at start-up, plans Amsterdam to Maastricht and ends with
// Esc J. The key script and the snapshots live beside the data directory, not
// in it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "format/byteorder.h"
#include "support/planner_run.h"

namespace zwr {

namespace {

namespace fs = std::filesystem;

const std::string bundledDir = std::string(ZWR_SOURCE_DIR) + "/data/nl";
const std::string fatalMessage = "Het wegennetwerk kon niet geladen worden\n";
const std::string statusLine = " F7=Print, Tab=Lange/korte beschrijving, \x19, \x18, Esc=Einde";

// --- the bundled files and their layouts ---------------------------------------------------

std::string readFile(const fs::path& path) {
    return test::readTextFile(path);
}

// Numbers in the files, bounds-checked (at() throws past the end).
uint16_t getWord(const std::string& b, size_t at) {
    return byteorder::getU16(&b.at(at + 1) - 1);
}

uint32_t getLong(const std::string& b, size_t at) {
    return byteorder::getU32(&b.at(at + 3) - 3);
}

void putWord(std::string& b, size_t at, uint16_t value) {
    byteorder::putU16(&b.at(at + 1) - 1, value);
}

void putLong(std::string& b, size_t at, uint32_t value) {
    byteorder::putU32(&b.at(at + 3) - 3, value);
}

// "zevdata.ra": N at 0, L at 2, then N positions, L links, N first-link lows
// and (N >> 12) + 1 first-link bases.
uint16_t nodeCountOf(const std::string& zevdata) {
    return getWord(zevdata, 0);
}
uint32_t linkCountOf(const std::string& zevdata) {
    return getLong(zevdata, 2);
}
size_t linksAt(const std::string& z) {
    return 6 + 4 * static_cast<size_t>(nodeCountOf(z));
}
size_t firstLinkLowAt(const std::string& z) {
    return linksAt(z) + 4 * static_cast<size_t>(linkCountOf(z));
}
size_t firstLinkBaseAt(const std::string& z) {
    return firstLinkLowAt(z) + 2 * static_cast<size_t>(nodeCountOf(z));
}

// Name lists ("ndname.ra", "rdname.ra"): magic, headerBlocks (2), blockCount
// (4), blockSize (6), maxNameLength (8), fragmentBytes (10), firstNameBytes
// (12), the fragment text, namesPerBlock, countOffsets, startSkip, first names.
size_t headerBytesOfList(const std::string& b) {
    return static_cast<size_t>(getWord(b, 2)) * getWord(b, 6);
}
size_t lastCountOffsetAt(const std::string& b) {
    size_t namesPerBlockAt = 14 + getWord(b, 10);
    return namesPerBlockAt + 2 + 2 * (static_cast<size_t>(getWord(b, 4)) - 1);
}

// --- the table -----------------------------------------------------------------------------

enum class Outcome {
    fatal,     // status 2, the load message; nothing written
    sameTrip,  // status 0, the screen of the trip exactly as with intact data
    runsOn,    // status 0, a sound screen; the trip may lack names or a route
};

using Damage = std::function<void(const fs::path&)>;

struct Case {
    const char* file;
    const char* kind;
    Damage damage;  // applied to the bundled file's copy
    Outcome outcome;
};

Damage removed() {
    return [](const fs::path& p) {
        fs::remove(p);
    };
}
// A directory of that name: it opens but cannot be read.
Damage unreadable() {
    return [](const fs::path& p) {
        fs::remove(p);
        fs::create_directory(p);
    };
}
// Rewrites the file with its bytes changed by `change`.
Damage bytes(std::function<void(std::string&)> change) {
    return [change](const fs::path& p) {
        std::string b = readFile(p);
        change(b);
        ASSERT_TRUE(test::writeTextFile(p, b));
    };
}

Damage emptied() {
    return bytes([](std::string& b) { b.clear(); });
}
Damage cutInHalf() {
    return bytes([](std::string& b) { b.resize(b.size() / 2); });
}
Damage oneByteShort() {
    return bytes([](std::string& b) { b.pop_back(); });
}
// The same number of bytes, drawn from a generator with a fixed seed.
Damage randomBytes() {
    return bytes([](std::string& b) {
        std::mt19937 random(20261217u);
        for (char& c : b)
            c = static_cast<char>(random() & 0xFF);
    });
}
Damage keep(size_t count) {
    return bytes([count](std::string& b) { b.resize(count); });
}

std::vector<Case> damagedCases() {
    using O = Outcome;
    return {
        // "zevdata.ra", the network: required, every damage is fatal.
        {"zevdata.ra", "missing", removed(), O::fatal},
        {"zevdata.ra", "unreadable", unreadable(), O::fatal},
        {"zevdata.ra", "empty", emptied(), O::fatal},
        {"zevdata.ra", "cut in half", cutInHalf(), O::fatal},
        {"zevdata.ra", "one byte short", oneByteShort(), O::fatal},
        {"zevdata.ra", "counts only", keep(6), O::fatal},
        {"zevdata.ra", "random bytes", randomBytes(), O::fatal},
        {"zevdata.ra", "link count past the end",
         bytes([](std::string& b) { putLong(b, 2, linkCountOf(b) + 1000); }), O::fatal},
        {"zevdata.ra", "node count past the end",
         bytes([](std::string& b) { putWord(b, 0, static_cast<uint16_t>(nodeCountOf(b) + 100)); }), O::fatal},
        {"zevdata.ra", "first-link base past the links",
         bytes([](std::string& b) { putLong(b, firstLinkBaseAt(b), linkCountOf(b) + 5); }), O::fatal},
        {"zevdata.ra", "first-link offset past the links",
         bytes([](std::string& b) { putWord(b, firstLinkLowAt(b) + 2 * 10, 0xFFFF); }), O::fatal},
        {"zevdata.ra", "far node past the nodes",
         bytes([](std::string& b) { putWord(b, linksAt(b), static_cast<uint16_t>(nodeCountOf(b) + 3)); }),
         O::fatal},

        // "unicorn.ra", one 2-byte scale: half a file is one byte short, and
        // there is no count; a scale outside 1..100 takes its place.
        {"unicorn.ra", "missing", removed(), O::fatal},
        {"unicorn.ra", "unreadable", unreadable(), O::fatal},
        {"unicorn.ra", "empty", emptied(), O::fatal},
        {"unicorn.ra", "cut in half", cutInHalf(), O::fatal},
        {"unicorn.ra", "random bytes", randomBytes(), O::fatal},
        {"unicorn.ra", "scale 0", bytes([](std::string& b) { putWord(b, 0, 0); }), O::fatal},
        {"unicorn.ra", "scale 101", bytes([](std::string& b) { putWord(b, 0, 101); }), O::fatal},

        // "minmax.ra", four words without a count: any 8 bytes are an extent;
        // the map of a trip is fitted to the route, so the trip looks the same.
        {"minmax.ra", "missing", removed(), O::fatal},
        {"minmax.ra", "unreadable", unreadable(), O::fatal},
        {"minmax.ra", "empty", emptied(), O::fatal},
        {"minmax.ra", "cut in half", cutInHalf(), O::fatal},
        {"minmax.ra", "one byte short", oneByteShort(), O::fatal},
        {"minmax.ra", "random bytes", randomBytes(), O::sameTrip},
        {"minmax.ra", "minimum above maximum",
         bytes([](std::string& b) { b = b.substr(4, 4) + b.substr(0, 4); }), O::sameTrip},
        {"minmax.ra", "one point", bytes([](std::string& b) { b = b.substr(0, 4) + b.substr(0, 4); }),
         O::sameTrip},

        // "params.ra", one 70-byte record without a count: any 70 bytes are
        // settings (random speeds give other routes and times).
        {"params.ra", "missing", removed(), O::fatal},
        {"params.ra", "unreadable", unreadable(), O::fatal},
        {"params.ra", "empty", emptied(), O::fatal},
        {"params.ra", "cut in half", cutInHalf(), O::fatal},
        {"params.ra", "one byte short", oneByteShort(), O::fatal},
        {"params.ra", "random bytes", randomBytes(), O::runsOn},

        // "ndname.ra", the place names: required; a list cut short or whose
        // header points past its blocks is refused like a missing one.
        {"ndname.ra", "missing", removed(), O::fatal},
        {"ndname.ra", "unreadable", unreadable(), O::fatal},
        {"ndname.ra", "empty", emptied(), O::fatal},
        {"ndname.ra", "cut in half", cutInHalf(), O::fatal},
        {"ndname.ra", "one byte short", oneByteShort(), O::fatal},
        {"ndname.ra", "header only", bytes([](std::string& b) { b.resize(headerBytesOfList(b)); }), O::fatal},
        {"ndname.ra", "random bytes", randomBytes(), O::fatal},
        {"ndname.ra", "block count past the end",
         bytes([](std::string& b) { putWord(b, 4, static_cast<uint16_t>(getWord(b, 4) + 50)); }), O::fatal},
        {"ndname.ra", "blocks placed past the end", bytes([](std::string& b) { putWord(b, 2, 0x7FFF); }),
         O::fatal},
        {"ndname.ra", "block size past the end", bytes([](std::string& b) { putWord(b, 6, 0x7FFF); }),
         O::fatal},
        {"ndname.ra", "fragment bytes past the end", bytes([](std::string& b) { putWord(b, 10, 0xFFFF); }),
         O::fatal},
        {"ndname.ra", "first-name bytes past the end", bytes([](std::string& b) { putWord(b, 12, 0xFFFF); }),
         O::fatal},
        {"ndname.ra", "name count past the blocks",
         bytes([](std::string& b) { putWord(b, lastCountOffsetAt(b), 0x7FFF); }), O::fatal},

        // "ndind.ra", node to ordinal and ordinal to node, no header: an index
        // too short for its tables is refused; entries that point nowhere give
        // no name or no node, and the trip without a node computes nothing.
        {"ndind.ra", "missing", removed(), O::fatal},
        {"ndind.ra", "unreadable", unreadable(), O::fatal},
        {"ndind.ra", "empty", emptied(), O::fatal},
        {"ndind.ra", "cut in half", cutInHalf(), O::fatal},
        // Only the node of the last extra name is lost.
        {"ndind.ra", "one byte short", oneByteShort(), O::sameTrip},
        {"ndind.ra", "random bytes", randomBytes(), O::runsOn},
        {"ndind.ra", "place ordinals past the names", bytes([](std::string& b) {
             for (size_t at = 0; at < 4u * nodeCountOf(readFile(bundledDir + "/zevdata.ra")); at += 4)
                 putLong(b, at, 0x7FFFFFF0u);
         }),
         O::runsOn},
        {"ndind.ra", "nodes past the network", bytes([](std::string& b) {
             for (size_t at = 4u * nodeCountOf(readFile(bundledDir + "/zevdata.ra")); at + 1 < b.size();
                  at += 2)
                 putWord(b, at, 0xFFF0);
         }),
         O::runsOn},

        // "rdname.ra", the road names: as "ndname.ra". It is one block, so the
        // names per block do not count and are not damaged here.
        {"rdname.ra", "missing", removed(), O::fatal},
        {"rdname.ra", "unreadable", unreadable(), O::fatal},
        {"rdname.ra", "empty", emptied(), O::fatal},
        {"rdname.ra", "cut in half", cutInHalf(), O::fatal},
        {"rdname.ra", "one byte short", oneByteShort(), O::fatal},
        {"rdname.ra", "header only", bytes([](std::string& b) { b.resize(headerBytesOfList(b)); }), O::fatal},
        {"rdname.ra", "random bytes", randomBytes(), O::fatal},
        {"rdname.ra", "block count past the end",
         bytes([](std::string& b) { putWord(b, 4, static_cast<uint16_t>(getWord(b, 4) + 50)); }), O::fatal},
        {"rdname.ra", "blocks placed past the end", bytes([](std::string& b) { putWord(b, 2, 0x7FFF); }),
         O::fatal},
        {"rdname.ra", "block size past the end", bytes([](std::string& b) { putWord(b, 6, 0x7FFF); }),
         O::fatal},
        {"rdname.ra", "fragment bytes past the end", bytes([](std::string& b) { putWord(b, 10, 0xFFFF); }),
         O::fatal},
        {"rdname.ra", "first-name bytes past the end", bytes([](std::string& b) { putWord(b, 12, 0xFFFF); }),
         O::fatal},
        {"rdname.ra", "name count past the blocks",
         bytes([](std::string& b) { putWord(b, lastCountOffsetAt(b), 0x7FFF); }), O::fatal},

        // "rdind.ra", link to road-name ordinal, no header: too short for the
        // links is refused; ordinals that point nowhere give rows without roads.
        {"rdind.ra", "missing", removed(), O::fatal},
        {"rdind.ra", "unreadable", unreadable(), O::fatal},
        {"rdind.ra", "empty", emptied(), O::fatal},
        {"rdind.ra", "cut in half", cutInHalf(), O::fatal},
        {"rdind.ra", "one byte short", oneByteShort(), O::fatal},
        {"rdind.ra", "random bytes", randomBytes(), O::runsOn},
        {"rdind.ra", "road ordinals past the names", bytes([](std::string& b) {
             for (size_t at = 0; at + 3 < b.size(); at += 4)
                 putLong(b, at, 0x7FFFFFF0u);
         }),
         O::runsOn},

        // "ndxnames.ra", the extra place names: optional; the trip's places
        // are in "ndname.ra", so it looks the same whatever this file holds.
        {"ndxnames.ra", "missing", removed(), O::sameTrip},
        {"ndxnames.ra", "unreadable", unreadable(), O::sameTrip},
        {"ndxnames.ra", "empty", emptied(), O::sameTrip},
        {"ndxnames.ra", "cut in half", cutInHalf(), O::sameTrip},
        {"ndxnames.ra", "one byte short", oneByteShort(), O::sameTrip},
        {"ndxnames.ra", "count only", keep(4), O::sameTrip},
        {"ndxnames.ra", "random bytes", randomBytes(), O::sameTrip},
        {"ndxnames.ra", "count past the end", bytes([](std::string& b) { putLong(b, 0, 0xFFFFFFFFu); }),
         O::sameTrip},
        {"ndxnames.ra", "count one past the records",
         bytes([](std::string& b) { putLong(b, 0, getLong(b, 0) + 1); }), O::sameTrip},

        // "bound.ra", the border: optional, no header and no count (a short
        // last record is the only way to run past its end); the text of the
        // screen does not show the border.
        {"bound.ra", "missing", removed(), O::sameTrip},
        {"bound.ra", "unreadable", unreadable(), O::sameTrip},
        {"bound.ra", "empty", emptied(), O::sameTrip},
        {"bound.ra", "cut in half", cutInHalf(), O::sameTrip},
        {"bound.ra", "one byte short", oneByteShort(), O::sameTrip},
        {"bound.ra", "random bytes", randomBytes(), O::sameTrip},
    };
}

// Shown by the test runner instead of the record's bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.file << ", " << c.kind;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name = std::string(info.param.file) + "_" + info.param.kind;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// --- running a case ------------------------------------------------------------------------

using Files = std::map<std::string, std::string>;

Files filesOf(const fs::path& dir) {
    Files files;
    for (const auto& e : fs::directory_iterator(dir))
        files[e.path().filename().string()] = readFile(e.path());
    return files;
}

struct PlannerRun {
    test::TempDir dir{"damaged"};
    fs::path data = dir.path() / "data";
    fs::path out = dir.path() / "out";
    Files before;
    test::RunResult result;

    // Copies the bundled files, lets `prepare` damage one, runs the planner.
    explicit PlannerRun(const std::function<void(const fs::path&)>& prepare) {
        fs::create_directories(data);
        fs::create_directories(out);
        if (test::copyDataFiles(bundledDir, data) != 10)
            throw std::runtime_error("data/nl could not be copied");
        prepare(data);
        before = filesOf(data);
        test::RunOptions options;
        options.keys.reset();
        const std::string keys = "<snap " + (out / "start").string() + ">x" + "amst<Enter>maas<Enter><snap " +
                                 (out / "route").string() + "><Esc>J";
        EXPECT_TRUE(test::writeTextFile(out / "keys.txt", keys));
        options.env = {{"ZWR_KEYS", (out / "keys.txt").string()}};
        options.timeoutSeconds = 20;
        result = test::runPlanner(data, options);
    }
    test::ScreenText screen(const std::string& name) const {
        return test::readScreenText(out / (name + ".txt"));
    }
};

// The route screen of the trip on intact data, once per test process.
const std::string& intactRouteScreen() {
    static const std::string screen = [] {
        PlannerRun run([](const fs::path&) {});
        EXPECT_EQ(run.result.exitStatus, 0) << run.result.describe();
        return readFile(run.out / "route.txt");
    }();
    return screen;
}

// Only "params.ra" may differ afterwards, and only as the planner rewrites it:
// 70 bytes, with the cost factors of road classes 1 to 15 recomputed and
// everything else as it was read.
void expectOnlySettingsRewritten(const Files& before, const Files& after) {
    std::vector<std::string> namesBefore, namesAfter;
    for (const auto& [name, bytes] : before)
        namesBefore.push_back(name);
    for (const auto& [name, bytes] : after)
        namesAfter.push_back(name);
    ASSERT_EQ(namesAfter, namesBefore) << "files left in or taken from the data directory";
    for (const auto& [name, bytes] : before) {
        const std::string& now = after.at(name);
        if (now == bytes)
            continue;
        ASSERT_EQ(name, "params.ra") << name << " was changed";
        ASSERT_EQ(now.size(), 70u);
        ASSERT_GE(bytes.size(), 70u);
        for (size_t i = 0; i < 70; ++i) {
            const bool costFactorOfAClass = i >= 4 && i < 64 && i % 4 >= 2;
            if (!costFactorOfAClass) {
                EXPECT_EQ(now[i], bytes[i]) << "params.ra byte " << i;
            }
        }
    }
}

// No control characters in the left panel between the title bar and the
// status line: names and numbers only, and the rules.
void expectPanelPrintable(const test::ScreenText& screen) {
    for (int row = 1; row < static_cast<int>(screen.rows.size()) - 1; ++row) {
        const std::string text = screen.text(0, row, 40);
        for (char c : text) {
            EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "row " << row << ": " << text << "\n"
                                                           << screen.dump();
        }
    }
}

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

class DamagedData : public ::testing::TestWithParam<Case> {};

TEST_P(DamagedData, EndsOrRunsOnAsTheFileAllows) {
    const Case& c = GetParam();
    const std::string expectedRoute = c.outcome == Outcome::sameTrip ? intactRouteScreen() : std::string();

    PlannerRun run([&c](const fs::path& data) { c.damage(data / c.file); });
    const test::RunResult& r = run.result;

    // Always: ended by itself, in time, without a sanitizer report or any
    // other complaint, and the data directory as a normal run leaves it.
    ASSERT_FALSE(r.timedOut) << r.describe();
    ASSERT_EQ(r.termSignal, 0) << r.describe();
    // Without "zevdata.ra" the directory is no data directory: the places
    // looked in are named on stderr (and nothing else is said).
    if (std::string(c.file) == "zevdata.ra" && std::string(c.kind) == "missing") {
        EXPECT_EQ(test::splitLines(r.err).size(), 1u) << r.describe();
        EXPECT_NE(r.err.find("zwr: no road data"), std::string::npos) << r.describe();
    } else if (std::string(c.file) == "params.ra" && c.outcome == Outcome::fatal) {
        // The settings file that failed is named, not only "the network".
        EXPECT_EQ(test::splitLines(r.err).size(), 1u) << r.describe();
        EXPECT_NE(r.err.find("the settings file "), std::string::npos) << r.describe();
        EXPECT_NE(r.err.find("params.ra"), std::string::npos) << r.describe();
    } else {
        EXPECT_EQ(r.err, "") << r.describe();
    }
    expectOnlySettingsRewritten(run.before, filesOf(run.data));

    const test::ScreenText start = run.screen("start");
    ASSERT_TRUE(start.ok()) << r.describe();
    const int statusRow = static_cast<int>(start.rows.size()) - 1;

    if (c.outcome == Outcome::fatal) {
        EXPECT_EQ(r.exitStatus, 2) << r.describe();
        EXPECT_EQ(r.out, fatalMessage) << r.describe();
        // The screen as the text mode came back: the intro page over
        // "Initialisatie"; no key was read.
        EXPECT_EQ(rtrim(start.row(statusRow)), " Initialisatie") << start.dump();
        EXPECT_TRUE(start.contains("De ZWR Routeplanner")) << start.dump();
        EXPECT_FALSE(fs::exists(run.out / "route.txt"));
        // Nothing was unloaded, so the settings were not written back.
        EXPECT_EQ(filesOf(run.data), run.before);
        return;
    }

    EXPECT_EQ(r.exitStatus, 0) << r.describe();
    EXPECT_EQ(r.out, "") << r.describe();
    EXPECT_EQ(rtrim(start.row(statusRow)), " Druk op een toets om verder te gaan") << start.dump();
    const test::ScreenText route = run.screen("route");
    ASSERT_TRUE(route.ok()) << r.describe();
    if (c.outcome == Outcome::sameTrip) {
        EXPECT_EQ(readFile(run.out / "route.txt"), expectedRoute) << route.dump();
        return;
    }
    // Runs on: both places taken from the name lists, the status line back,
    // and nothing but text in the panel.
    EXPECT_EQ(rtrim(route.text(8, 1, 29)), "Amsterdam") << route.dump();
    EXPECT_EQ(rtrim(route.text(8, 2, 29)), "Maastricht") << route.dump();
    EXPECT_EQ(rtrim(route.row(statusRow)), statusLine) << route.dump();
    expectPanelPrintable(route);
}

INSTANTIATE_TEST_SUITE_P(EveryFile, DamagedData, ::testing::ValuesIn(damagedCases()), caseName);

// The intact set: the trip is planned and shown, and "params.ra" is the only
// file rewritten.
TEST(DamagedDataReference, IntactDataPlansTheTrip) {
    PlannerRun run([](const fs::path&) {});
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.describe();
    EXPECT_EQ(run.result.err, "");
    expectOnlySettingsRewritten(run.before, filesOf(run.data));
    const test::ScreenText route = run.screen("route");
    ASSERT_TRUE(route.ok());
    EXPECT_EQ(rtrim(route.text(8, 1, 29)), "Amsterdam") << route.dump();
    EXPECT_EQ(rtrim(route.text(8, 2, 29)), "Maastricht") << route.dump();
    EXPECT_NE(route.row(28).find("Totaal"), std::string::npos) << route.dump();
    expectPanelPrintable(route);
}

}  // namespace

}  // namespace zwr
