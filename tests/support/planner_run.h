// Helpers for program-level tests: run the real planner (build/bin/zwr) in a
// temporary directory with a key script, capture what it prints and how it
// ends, and read back the screens it saved with "<snap NAME>".
//
// Typical use:
//
//   test::TempDir dir("trip");
//   test::writeFixture(dir.path());                 // the shared small data set
//   test::RunOptions run;
//   run.keys = "x<Enter>Amst<Enter>Utr<Enter><snap route><Esc>J";
//   test::RunResult r = test::runPlanner(dir.path(), run);
//   ASSERT_EQ(r.exitStatus, 0) << r.describe();
//   test::ScreenText screen = test::readScreenText(dir.path() / "route.txt");
//   EXPECT_NE(screen.row(1).find("Amsterdam"), std::string::npos);
//
// The first key of a run answers "Druk op een toets om verder te gaan".
// Key script tokens (platform keyboard): characters as themselves, <Enter>
// <Tab> <Esc> <F7> <Up> <Down> <PgUp> <PgDn> <Backspace> <lt>, and
// <snap NAME> which writes NAME.png and NAME.txt and reads no key. When the
// script runs out the planner ends with exit status 10 and
// "zwr: key script ended" on stderr (exitStatusKeysEnded).
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rawriters/rawriters.h"

namespace zwr::test {

// ---------------------------------------------------------------------------
// Temporary directories
// ---------------------------------------------------------------------------

// A fresh directory, unique per object (pid, counter, time), below the tests'
// temporary root: ZWR_TEST_TMP when the test was built with it, else the
// system temp directory. Removed with its contents when the object goes,
// unless the environment has ZWR_KEEP_TEST_TMP set (handy when debugging).
class TempDir {
public:
    explicit TempDir(const std::string& tag = "run");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // path() / name, as a string.
    std::string file(const std::string& name) const;

private:
    std::filesystem::path path_;
};

// Whole-file helpers for small files.
bool writeTextFile(const std::filesystem::path& path, const std::string& text);
std::string readTextFile(const std::filesystem::path& path);  // "" when missing

// ---------------------------------------------------------------------------
// Running the planner
// ---------------------------------------------------------------------------

struct RunOptions {
    // The key script, written to "keys.txt" in the run directory and passed
    // as ZWR_KEYS. nullopt: no script, ZWR_KEYS is not set.
    std::optional<std::string> keys = std::string();
    // Command-line arguments after the program name.
    std::vector<std::string> args;
    // ZWR_DISPLAY; empty leaves it unset (the SDL window backend).
    std::string display = "headless";
    // ZWR_ADAPTER: "vga", "ega" or "cga"; empty leaves it unset.
    std::string adapter = "vga";
    // ZWR_PRINTER: a path or "|command". nullopt: ZWR_PRINTER is set to a
    // path that cannot be opened, so the printer reports not ready and a
    // test never reaches a real printer.
    std::optional<std::string> printer;
    // HOME is the run directory and XDG_DATA_HOME is not passed on, so that
    // a run never reads or makes a data directory in the user's home.
    // Extra environment entries, set last (they override the above).
    std::vector<std::pair<std::string, std::string>> env;
    // Variables of the test's own environment not to pass on.
    std::vector<std::string> unsetEnv;
    // DISPLAY, WAYLAND_DISPLAY and every ZWR_* variable of the test's own
    // environment are removed unless keepXDisplay is true (then DISPLAY and
    // XAUTHORITY are passed through).
    bool keepXDisplay = false;
    // The run is killed (SIGKILL) after this long; RunResult::timedOut tells.
    double timeoutSeconds = 30.0;
    // The program; empty: plannerPath().
    std::string program;
};

struct RunResult {
    int exitStatus = -1;  // the process's exit status; -1 when killed by a signal
    int termSignal = 0;   // the signal that ended it, 0 when it exited
    bool timedOut = false;
    std::string out;  // standard output
    std::string err;  // standard error
    // All of the above as text, for test failure messages.
    std::string describe() const;
};

// build/bin/zwr of the build tree these tests belong to.
std::string plannerPath();

// Runs the planner with `dir` as its current directory and waits for it.
RunResult runPlanner(const std::filesystem::path& dir, const RunOptions& options);

// The lines of a text, without their line ends ("\r\n" or "\n").
std::vector<std::string> splitLines(const std::string& text);

// ---------------------------------------------------------------------------
// Saved screens ("<snap NAME>" writes NAME.txt and NAME.png)
// ---------------------------------------------------------------------------

struct CellColour {
    uint8_t fg = 0;  // colour of the glyph pixels
    uint8_t bg = 0;  // colour of the rest of the cell
};

// The text shadow of a snapshot: every text row of the screen as characters
// (code page 437 bytes; cells never written read as blanks) and, where the
// file gives them, each cell's glyph and background colour.
struct ScreenText {
    std::vector<std::string> rows;
    std::vector<std::vector<CellColour>> colours;  // same shape as rows, or empty

    bool ok() const { return !rows.empty(); }
    // Row r ("" when there is no such row).
    std::string row(int r) const;
    // Row r, columns [column, column + width) (shorter at the row's end).
    std::string text(int column, int r, int width) const;
    // Row r with trailing blanks removed.
    std::string trimmed(int r) const;
    // The colour of cell (column, r); {0, 0} outside the screen or when the
    // file gives no colours.
    CellColour colour(int column, int r) const;
    // True when some row holds `needle`.
    bool contains(const std::string& needle) const;
    // The whole screen, rows joined by '\n' (for failure messages).
    std::string dump() const;
};

// Reads NAME.txt of a snapshot (the display's format: one line of
// textColumns characters per row in UTF-8, a line "--", then per row two hex
// digits per cell, background then foreground); !ok() when the file is
// missing. The rows come back as the cells' CP437 bytes.
ScreenText readScreenText(const std::filesystem::path& txtPath);

// An indexed picture: palette indexes, width * height bytes, row by row.
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    bool ok() const { return width > 0 && height > 0; }
    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // Number of pixels of colour c inside the rectangle (inclusive corners).
    long count(uint8_t c, int x1, int y1, int x2, int y2) const;
};

// Reads NAME.png of a snapshot (an indexed PNG) with the platform's reader.
IndexedImage readIndexedPng(const std::filesystem::path& pngPath);

// ---------------------------------------------------------------------------
// The shared small data set
// ---------------------------------------------------------------------------
//
// A handful of places around a motorway (coordinates within 1000..22000 x
// 14000..21500, so they fit the border's 16-bit segments), and a chain of villages:
//
//   Amsterdam (0) --"A2;E25"(25 hm)-- junction (1, no name)
//   junction  (1) --"A2(Utrecht)"(15)-- *Abcoude (2)      '*' marker
//   *Abcoude  (2) --"A2;E25"(30)-- +Breukelen (3)         '+' marker
//   +Breukelen(3) --"A2"(40)-- Utrecht (4)
//   junction  (1) --"A4"(450)-- Den Haag (7)   (extra name "'s-Gravenhage")
//   Utrecht   (4) --"A12;E35"(600)-- Arnhem (5)
//   Utrecht   (4) --"N237"(100, one way Utrecht -> Zeist)--> Zeist (6)
//   Zeist     (6) --(no road name)(500)-- Arnhem (5)
//   Arnhem    (5) --"N200"(10)-- Dorp01 --"N200"(10)-- Dorp02 ... -- Dorp30
//
// Amsterdam to Utrecht therefore lists Amsterdam, (the A2 stays the A2), the
// marked places depending on the description mode, Utrecht. DorpNN to DorpMM
// gives |NN - MM| + 1 rows in every mode (one row per village), which makes
// descriptions of any length up to 30 rows for the scrolling tests.
// Road classes: the A-roads motorway, N237 and N200 trunk, the unnamed road
// local. The border is a rectangle around everything.
namespace fixture {
constexpr int amsterdam = 0;
constexpr int junction = 1;
constexpr int abcoude = 2;
constexpr int breukelen = 3;
constexpr int utrecht = 4;
constexpr int arnhem = 5;
constexpr int zeist = 6;
constexpr int denHaag = 7;
constexpr int firstVillage = 8;  // Dorp01 is node 8, DorpNN node 7 + NN
constexpr int villageCount = 30;
// "Dorp01" .. "Dorp30".
std::string villageName(int number);
}  // namespace fixture

// The data set above (callers may change it before writing).
DataSet fixtureDataSet();
// Writes the data set above (or `data`) into dir; true on success. On
// failure the writer's message goes to stderr. `written` receives the node
// numbering (input index -> NodeId) when given.
bool writeFixture(const std::filesystem::path& dir, WrittenNetwork* written = nullptr);
bool writeDataSetTo(const std::filesystem::path& dir, const DataSet& data, WrittenNetwork* written = nullptr);
// Copies every ".ra" file of `from` (e.g. the bundled data/nl) into `to`,
// writable by its owner; the number of files copied, or -1 on an error.
int copyDataFiles(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace zwr::test
