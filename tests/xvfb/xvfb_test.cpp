// The planner in a real SDL window on a virtual X display (Xvfb), used the way
// a driver uses it: xdotool types a whole session on a writable copy of the
// bundled Netherlands data, and every screen the window shows along the way
// is compared, pixel for pixel, with the snapshot a headless run of the same
// keys saved. The session: the intro page, any key, a departure typed and
// then picked by paging through the completion list, a destination, the
// route, the window resized and restored, Tab three times, the cursor keys,
// F7 into a printer file, a new departure that discards the route, a
// destination with an accented letter typed as text and its route, Esc and J.
// Afterwards the exit status, the leg files and the rewritten settings file.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "format/byteorder.h"
#include "platform/png.h"
#include "support/planner_run.h"

namespace zwr {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int screenWidth = 640;  // the VGA mode the planner runs in
constexpr int screenHeight = 480;
constexpr int statusRow = 29;
constexpr int totalsRow = statusRow - 1;
constexpr uint8_t routeColour = 14;  // yellow: the route line on the map

// The colour of palette index k as 0xRRGGBB: the standard palette, which the
// window shows the framebuffer in.
uint32_t paletteColour(int k) {
    const uint8_t* rgb = standardPaletteRgb + 3 * k;
    return static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
}

// ---------------------------------------------------------------------------
// The virtual display and the X tools
// ---------------------------------------------------------------------------

// An Xvfb server on a display number it chooses itself (-displayfd). The
// screen is large enough for the window to open at twice the mode's size.
class VirtualDisplay {
public:
    VirtualDisplay() {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid_ = ::fork();
        if (pid_ < 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            return;
        }
        if (pid_ == 0) {
            ::setpgid(0, 0);
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24", "-nolisten",
                     "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(fds[1]);
        // The server writes its display number once it accepts clients.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (::poll(&p, 1, 200) <= 0)
                continue;
            char c;
            const ssize_t n = ::read(fds[0], &c, 1);
            if (n <= 0)
                break;
            if (c == '\n')
                break;
            number += c;
        }
        ::close(fds[0]);
        if (!number.empty())
            name_ = ":" + number;
    }
    ~VirtualDisplay() { stop(); }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool ok() const { return !name_.empty(); }
    const std::string& name() const { return name_; }

    // Ends the server; a planner still showing its window then ends too.
    void stop() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 50 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(20ms);
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// Runs an X client program (xdotool, xwd) on the display.
test::RunResult xClient(const std::string& program, const std::string& display, const fs::path& dir,
                        std::vector<std::string> args) {
    test::RunOptions o;
    o.program = program;
    o.display = "";
    o.adapter = "";
    o.keys.reset();
    o.args = std::move(args);
    // xdotool reads the text it types in the locale's encoding: UTF-8.
    o.env = {{"DISPLAY", display}, {"LC_ALL", "C.UTF-8"}};
    o.timeoutSeconds = 20;
    return test::runPlanner(dir, o);
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return condition();
}

// ---------------------------------------------------------------------------
// Window screenshots (the XWD files of xwd) against the headless snapshots
// ---------------------------------------------------------------------------

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB, row by row
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

std::vector<uint8_t> readBytes(const fs::path& path) {
    std::vector<uint8_t> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    uint8_t buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

// One colour channel of a TrueColor pixel value: where it lies and how wide.
struct ChannelMask {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t top = 1;  // the channel's largest value

    explicit ChannelMask(uint32_t m) : mask(m) {
        if (mask == 0)
            return;
        while (((mask >> shift) & 1u) == 0)
            ++shift;
        top = mask >> shift;
    }
    // The channel scaled to 8 bits.
    uint32_t of(uint32_t value) const {
        const uint32_t v = (value & mask) >> shift;
        return top == 255 ? v : v * 255u / top;
    }
};

// Reads an XWD file as xwd writes a window: a big-endian header, then the
// colour entries, then a ZPixmap of a TrueColor visual at 24 or 32 bits per
// pixel. nullopt (and *why) for anything else.
std::optional<RgbImage> readXwd(const fs::path& path, std::string* why) {
    const std::vector<uint8_t> f = readBytes(path);
    auto be32 = [&f](size_t at) {
        return (uint32_t{f[at]} << 24) | (uint32_t{f[at + 1]} << 16) | (uint32_t{f[at + 2]} << 8) | f[at + 3];
    };
    if (f.size() < 100) {
        *why = "no XWD header";
        return std::nullopt;
    }
    const uint32_t headerSize = be32(0), version = be32(4), format = be32(8);
    const uint32_t width = be32(16), height = be32(20), byteOrder = be32(28), bitsPerPixel = be32(44);
    const uint32_t bytesPerLine = be32(48), visualClass = be32(52), colours = be32(76);
    const ChannelMask red(be32(56)), green(be32(60)), blue(be32(64));
    const bool trueColour = visualClass == 4 || visualClass == 5;  // TrueColor, DirectColor
    if (version != 7 || format != 2 || !trueColour || (bitsPerPixel != 24 && bitsPerPixel != 32) ||
        width == 0 || height == 0 || width > 8192 || height > 8192) {
        *why = "XWD file of an unexpected kind (version " + std::to_string(version) + ", format " +
               std::to_string(format) + ", visual " + std::to_string(visualClass) + ", " +
               std::to_string(bitsPerPixel) + " bpp)";
        return std::nullopt;
    }
    const size_t data = size_t{headerSize} + size_t{colours} * 12;
    const size_t bytes = bitsPerPixel / 8;
    if (bytesPerLine < width * bytes || f.size() < data + size_t{bytesPerLine} * height) {
        *why = "XWD file too short";
        return std::nullopt;
    }
    RgbImage image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.resize(size_t{width} * height);
    uint32_t* out = image.pixels.data();
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* p = f.data() + data + size_t{y} * bytesPerLine;
        for (uint32_t x = 0; x < width; ++x, p += bytes) {
            uint32_t v;
            if (byteOrder == 0)  // least significant byte first
                v = bytes == 4 ? p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24)
                               : p[0] | (p[1] << 8) | (p[2] << 16);
            else
                v = bytes == 4 ? (uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3]
                               : (p[0] << 16) | (p[1] << 8) | p[2];
            *out++ = (red.of(v) << 16) | (green.of(v) << 8) | blue.of(v);
        }
    }
    return image;
}

// Where the 640 x 480 screen lies in the window: the window shows it at a
// whole scale, centred, with black bars where the shape differs.
struct Placement {
    int scale = 0;
    int left = 0;
    int top = 0;
};

Placement placeScreen(const RgbImage& shot) {
    Placement p;
    p.scale = std::min(shot.width / screenWidth, shot.height / screenHeight);
    p.left = (shot.width - screenWidth * p.scale) / 2;
    p.top = (shot.height - screenHeight * p.scale) / 2;
    return p;
}

struct Comparison {
    long differing = 0;              // screen pixels whose window block is not all the expected colour
    long barPixels = 0;              // pixels around the screen that are not black
    std::vector<std::string> first;  // the first few of them, described
};

std::string hex(uint32_t rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", rgb & 0xFFFFFFu);
    return text;
}

// Every pixel of the screen against its scale x scale block of the window.
Comparison compareWithScreen(const test::IndexedImage& expected, const RgbImage& shot, const Placement& p) {
    Comparison c;
    const uint8_t* want = expected.pixels.data();
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x, ++want) {
            const uint32_t rgb = paletteColour(*want & 15);
            const uint32_t* block = shot.pixels.data() +
                                    static_cast<size_t>(p.top + y * p.scale) * shot.width + p.left +
                                    x * p.scale;
            uint32_t seen = rgb;
            for (int j = 0; j < p.scale && seen == rgb; ++j, block += shot.width)
                for (int i = 0; i < p.scale && seen == rgb; ++i)
                    seen = block[i];
            if (*want < 16 && seen == rgb)
                continue;
            ++c.differing;
            if (c.first.size() < 8)
                c.first.push_back("(" + std::to_string(x) + "," + std::to_string(y) + ") expected colour " +
                                  std::to_string(*want) + " " + hex(rgb) + ", window " + hex(seen));
        }
    }
    const int right = p.left + screenWidth * p.scale, bottom = p.top + screenHeight * p.scale;
    for (int y = 0; y < shot.height; ++y) {
        const uint32_t* row = shot.pixels.data() + static_cast<size_t>(y) * shot.width;
        const bool across = y < p.top || y >= bottom;
        for (int x = 0; x < (across ? shot.width : p.left); ++x)
            c.barPixels += row[x] != 0;
        for (int x = across ? shot.width : right; x < shot.width; ++x)
            c.barPixels += row[x] != 0;
    }
    return c;
}

// The screen as the window shows it, in palette indexes (16 for a colour that
// is not in the palette), read from the top-left pixel of each block.
std::vector<uint8_t> windowAsIndexes(const RgbImage& shot, const Placement& p) {
    std::vector<uint8_t> out(static_cast<size_t>(screenWidth) * screenHeight, 16);
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) {
            const uint32_t rgb = shot.at(p.left + x * p.scale, p.top + y * p.scale);
            for (uint8_t k = 0; k < 16; ++k)
                if (paletteColour(k) == rgb) {
                    out[static_cast<size_t>(y) * screenWidth + x] = k;
                    break;
                }
        }
    return out;
}

// Writes NAME-expected.png, NAME-window.png and NAME-diff.png (white where
// they differ) into `dir`, for a failure to be looked at.
void writeMismatch(const fs::path& dir, const std::string& name, const test::IndexedImage& expected,
                   const RgbImage& shot, const Placement& p) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    uint8_t palette[17 * 3];
    std::memcpy(palette, standardPaletteRgb, sizeof standardPaletteRgb);
    palette[48] = 0xFF, palette[49] = 0x00, palette[50] = 0x80;  // not a palette colour
    const std::vector<uint8_t> seen = windowAsIndexes(shot, p);
    std::vector<uint8_t> diff(seen.size());
    for (size_t i = 0; i < seen.size(); ++i)
        diff[i] = seen[i] == expected.pixels[i] ? 0 : 15;
    pngWriteIndexedPalette((dir / (name + "-expected.png")).c_str(), expected.pixels.data(), screenWidth,
                           screenHeight, palette, 16);
    pngWriteIndexedPalette((dir / (name + "-window.png")).c_str(), seen.data(), screenWidth, screenHeight,
                           palette, 17);
    pngWriteIndexedPalette((dir / (name + "-diff.png")).c_str(), diff.data(), screenWidth, screenHeight,
                           palette, 16);
}

// ---------------------------------------------------------------------------
// The data set and its settings file
// ---------------------------------------------------------------------------

bool copyBundledData(const fs::path& to) {
    return test::copyDataFiles(ZWR_BUNDLED_DATA, to) == 10;
}

constexpr size_t settingsSize = 70;

uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
    return byteorder::getU16(b.data() + at);
}

// Offset of the cost factor of road class c in "params.ra".
constexpr size_t factorAt(int c) {
    return static_cast<size_t>(4 * c + 2);
}

// The cost factors the route search works out for the network in `dir` from
// the speeds, weights and words of `settings`: per class c = 1..15 a factor
// from the route criterion, scaled so that the longest link of the most
// expensive class costs 65535 / 32.
std::array<uint16_t, 16> expectedCostFactors(const fs::path& dir, const std::vector<uint8_t>& settings,
                                             std::string* why) {
    std::array<uint16_t, 16> factors{};
    factors[0] = le16(settings, factorAt(0));
    const std::vector<uint8_t> net = readBytes(dir / "zevdata.ra");
    const std::vector<uint8_t> scaleFile = readBytes(dir / "unicorn.ra");
    if (net.size() < 6 || scaleFile.size() < 2) {
        *why = "no network";
        return factors;
    }
    const uint32_t nodes = le16(net, 0);
    const uint32_t links = byteorder::getU32(net.data() + 2);
    const size_t firstLink = 6 + 4 * size_t{nodes};
    if (net.size() < firstLink + 4 * size_t{links}) {
        *why = "short network file";
        return factors;
    }
    const int percent = le16(scaleFile, 0);
    if (percent < 1 || percent > 100) {
        *why = "distance scale out of range";
        return factors;
    }
    std::array<int, 16> maxDist{};
    for (uint32_t k = 0; k < links; ++k) {
        const uint16_t word = le16(net, firstLink + 4 * size_t{k} + 2);
        const int roadClass = word & 15;
        int distance = ((word >> 4) & 1023) / (100 / percent);
        if (distance == 0)
            distance = 1;
        if (roadClass != 0)
            maxDist[roadClass] = std::max(maxDist[roadClass], distance);
    }
    const double timeRate = le16(settings, 64), distanceRate = le16(settings, 66);
    const int criterion = le16(settings, 68);
    std::array<double, 16> f{};
    double most = 0.0;
    for (int c = 1; c < 16; ++c) {
        const double speed = settings[4 * c], weight = settings[4 * c + 1];
        if (criterion == 0)
            f[c] = (100.0 / weight) / speed;
        else if (criterion == 1)
            f[c] = 100.0 / weight;
        else
            f[c] = ((timeRate / speed) * 60.0 + distanceRate) * (100.0 / weight);
        if (maxDist[c] * f[c] > most)
            most = maxDist[c] * f[c];
    }
    const double scale = 65535.0 / most;
    for (int c = 1; c < 16; ++c) {
        const double factor = std::trunc(f[c] * scale);
        if (!(factor >= 0.0 && factor < 65536.0))
            *why = "factor of class " + std::to_string(c) + " out of range";
        factors[c] = static_cast<uint16_t>(static_cast<int64_t>(factor));
    }
    return factors;
}

// ---------------------------------------------------------------------------
// The session
// ---------------------------------------------------------------------------

// One step of the session: keys (as the headless key script writes them, and
// as xdotool sends them), or a new size for the window, and the name of the
// snapshot of the screen after them.
struct Step {
    std::string name;
    std::string script;
    std::vector<std::string> xdotool;
    int windowWidth = 0;  // the window is resized to this size first (0: not)
    int windowHeight = 0;
};

std::vector<std::string> keys(std::initializer_list<const char*> names) {
    std::vector<std::string> args = {"key", "--delay", "80"};
    args.insert(args.end(), names.begin(), names.end());
    return args;
}

std::vector<std::string> typed(const std::string& text) {
    return {"type", "--delay", "80", text};
}

const std::vector<Step>& session() {
    static const std::vector<Step> steps = {
        {"intro", "", {}},
        {"ready", " ", keys({"space"})},
        {"typed", "Gro", typed("Gro")},
        {"paged", "<PgDn>", keys({"Next"})},
        {"picked", "<Down><Down><Down><Down><Down>", keys({"Down", "Down", "Down", "Down", "Down"})},
        {"departure", "<Enter>", keys({"Return"})},
        {"destination", "Maas", typed("Maas")},
        {"route", "<Enter>", keys({"Return"})},
        // The window made a little larger than the mode: the screen shows
        // unscaled in its middle; then back to twice the mode's size.
        {"resized", "", {}, 700, 500},
        {"restored", "", {}, 1280, 960},
        {"mode0", "<Tab>", keys({"Tab"})},
        {"mode1", "<Tab>", keys({"Tab"})},
        {"mode2", "<Tab>", keys({"Tab"})},
        {"up1", "<Up>", keys({"Up"})},
        {"up2", "<Up>", keys({"Up"})},
        {"down1", "<Down>", keys({"Down"})},
        {"printed", "<F7>", keys({"F7"})},
        {"newTyped", "Tilb", typed("Tilb")},
        {"newDeparture", "<Enter>", keys({"Return"})},
        // A destination with an accented letter, typed as text: the window's
        // text input gives the letter's CP437 byte, as the script's UTF-8 does.
        {"accentTyped", "feanw\u00E2", typed("feanw\u00E2")},
        {"accentRoute", "<Enter>", keys({"Return"})},
        {"prompt", "<Esc>", keys({"Escape"})},
    };
    return steps;
}

// The key script of the whole session for the headless run.
std::string sessionScript() {
    std::string script;
    for (const Step& s : session())
        script += s.script + "<snap " + s.name + ">";
    return script + "J";
}

size_t stepIndex(const std::string& name) {
    for (size_t i = 0; i < session().size(); ++i)
        if (session()[i].name == name)
            return i;
    ADD_FAILURE() << "no step " << name;
    return 0;
}

// The text of the list row that is highlighted (drawn in the entry colours:
// white background, red glyphs), trimmed; "" when none is.
std::string highlightedListRow(const test::ScreenText& screen) {
    for (int row = 7; row <= 16; ++row) {
        const test::CellColour colour = screen.colour(7, row);
        if (colour.bg == 15 && colour.fg == 4) {
            std::string name = screen.text(7, row, 26);
            while (!name.empty() && name.back() == ' ')
                name.pop_back();
            return name;
        }
    }
    return "";
}

std::string trimmedField(const test::ScreenText& screen, int row) {
    std::string text = screen.text(8, row, 29);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The pixels of the route's colour on the map.
long mapRoutePixelsOf(const test::IndexedImage& image) {
    return image.count(routeColour, screenWidth / 2 + 1, 16, screenWidth - 2, 463);
}

bool anyLegFile(const fs::path& dir) {
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(dir, ec))
        if (entry.path().filename().string().rfind("maprte", 0) == 0)
            return true;
    return false;
}

// The planner's own directory of leg files under a runtime directory, or "".
fs::path legDirectoryIn(const fs::path& runtime) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(runtime, ec))
        if (entry.path().filename().string().rfind("zwr-legs-", 0) == 0)
            return entry.path();
    return {};
}

// The 32-pixel golden icon as _NET_WM_ICON holds it: width, height, then one
// ARGB value a pixel (palette index 13, the icon's transparent colour, as 0).
bool goldenIconArgb(std::vector<uint64_t>* want) {
    std::vector<uint8_t> icon;
    int w = 0, h = 0;
    if (pngReadIndexed(ZWR_ICON_GOLDEN, &icon, &w, &h) != 0)
        return false;
    *want = {static_cast<uint64_t>(w), static_cast<uint64_t>(h)};
    for (uint8_t k : icon)
        want->push_back(k == 13 ? 0u
                                : 0xFF000000u | (uint64_t{standardPaletteRgb[3 * k]} << 16) |
                                      (uint64_t{standardPaletteRgb[3 * k + 1]} << 8) |
                                      standardPaletteRgb[3 * k + 2]);
    return true;
}

// The numbers xprop prints for a property ("NAME = 32, 32, 0, ...").
std::vector<uint64_t> iconValuesOf(const std::string& xpropOutput) {
    std::vector<uint64_t> got;
    const size_t equals = xpropOutput.find('=');
    std::istringstream values(equals == std::string::npos ? "" : xpropOutput.substr(equals + 1));
    std::string value;
    while (std::getline(values, value, ','))
        got.push_back(std::strtoull(value.c_str(), nullptr, 10));
    return got;
}

// The headless run of the whole session: its snapshots are the screens the
// window must show, its printer file the bytes F7 must print.
struct Expected {
    test::TempDir dir{"xvfb-headless"};
    std::vector<test::IndexedImage> screens;
    std::vector<test::ScreenText> texts;
    std::string printed;
};

// The planner in the SDL window, on its own thread; ended (with the display)
// when the test leaves early.
struct WindowRun {
    VirtualDisplay& display;
    std::thread thread;
    test::RunResult result;

    explicit WindowRun(VirtualDisplay& d) : display(d) {}
    ~WindowRun() {
        if (thread.joinable()) {
            display.stop();
            thread.join();
            std::fprintf(stderr, "the planner in the window, ended with its display:\n%s\n",
                         result.describe().c_str());
        }
    }
    void join() {
        if (thread.joinable())
            thread.join();
    }
};

// The session run headless on a copy of the bundled data whose stored cost
// factors of classes 1 to 15 are zeroed (`settingsBefore`: the settings file
// it starts from): the screens and the printout the window must show.
void runHeadless(const std::vector<Step>& steps, Expected* expected, std::vector<uint8_t>* settingsBefore) {
    ASSERT_TRUE(copyBundledData(expected->dir.path()));
    *settingsBefore = readBytes(expected->dir.path() / "params.ra");
    ASSERT_EQ(settingsBefore->size(), settingsSize);
    // The stored factors of classes 1 to 15 are never used before the search
    // recomputes them; zeroed here, finding the computed values in the file
    // afterwards shows that it was rewritten.
    for (int c = 1; c < 16; ++c)
        (*settingsBefore)[factorAt(c)] = (*settingsBefore)[factorAt(c) + 1] = 0;
    ASSERT_TRUE(test::writeTextFile(expected->dir.path() / "params.ra",
                                    std::string(settingsBefore->begin(), settingsBefore->end())));
    {
        test::RunOptions o;
        o.keys = sessionScript();
        o.printer = (expected->dir.path() / "printer.txt").string();
        const test::RunResult r = test::runPlanner(expected->dir.path(), o);
        ASSERT_EQ(r.exitStatus, 0) << r.describe();
    }
    for (const Step& s : steps) {
        expected->screens.push_back(test::readIndexedPng(expected->dir.path() / (s.name + ".png")));
        expected->texts.push_back(test::readScreenText(expected->dir.path() / (s.name + ".txt")));
        ASSERT_EQ(expected->screens.back().width, screenWidth) << s.name;
        ASSERT_EQ(expected->screens.back().height, screenHeight) << s.name;
        ASSERT_TRUE(expected->texts.back().ok()) << s.name;
    }
    expected->printed = test::readTextFile(expected->dir.path() / "printer.txt");
}

// The headless session does what it is meant to, so that waiting for each
// screen in turn follows the keys: every key changes the screen, but F7.
// `from` and `to`: the departure picked and the destination of the route.
void checkHeadlessSession(const std::vector<Step>& steps, const Expected& expected, std::string* from,
                          std::string* to) {
    for (size_t i = 1; i < steps.size(); ++i) {
        const bool same = expected.screens[i].pixels == expected.screens[i - 1].pixels;
        EXPECT_EQ(same, steps[i].name == "printed" || steps[i].windowWidth != 0)
            << steps[i].name << " against " << steps[i - 1].name;
    }
    const test::ScreenText& typedScreen = expected.texts[stepIndex("typed")];
    const test::ScreenText& pickedScreen = expected.texts[stepIndex("picked")];
    const std::string firstMatch = highlightedListRow(typedScreen);
    *from = highlightedListRow(pickedScreen);
    EXPECT_EQ(firstMatch.rfind("Gro", 0), 0u) << typedScreen.dump();
    ASSERT_FALSE(from->empty()) << pickedScreen.dump();
    EXPECT_NE(*from, firstMatch) << "paging did not move the list";
    EXPECT_EQ(trimmedField(expected.texts[stepIndex("departure")], 1), *from);
    const test::ScreenText& routeScreen = expected.texts[stepIndex("route")];
    *to = trimmedField(routeScreen, 2);
    EXPECT_EQ(to->rfind("Maas", 0), 0u) << routeScreen.dump();
    const test::ScreenText& newScreen = expected.texts[stepIndex("newDeparture")];
    EXPECT_EQ(trimmedField(newScreen, 1).rfind("Tilb", 0), 0u) << newScreen.dump();
    // The accented letter is typed into the field, and its place taken.
    const std::string feanwalden = "Feanw\x83lden";  // as the data set stores it
    const test::ScreenText& accentScreen = expected.texts[stepIndex("accentTyped")];
    EXPECT_EQ(trimmedField(accentScreen, 2), "feanw\x83") << accentScreen.dump();
    EXPECT_EQ(highlightedListRow(accentScreen), feanwalden) << accentScreen.dump();
    const test::ScreenText& accentRoute = expected.texts[stepIndex("accentRoute")];
    EXPECT_EQ(trimmedField(accentRoute, 2), feanwalden) << accentRoute.dump();
    EXPECT_GT(mapRoutePixelsOf(expected.screens[stepIndex("accentRoute")]), 100);
    // The route is drawn on the map; after the new departure it is gone, and
    // so are its description and totals.
    EXPECT_GT(mapRoutePixelsOf(expected.screens[stepIndex("route")]), 100);
    EXPECT_EQ(mapRoutePixelsOf(expected.screens[stepIndex("newDeparture")]), 0);
    // The map is the whole network again, as it stood after the intro page.
    {
        const test::IndexedImage& start = expected.screens[stepIndex("ready")];
        const test::IndexedImage& again = expected.screens[stepIndex("newDeparture")];
        long differing = 0;
        for (int y = 15; y <= 464; ++y)
            for (int x = screenWidth / 2; x < screenWidth; ++x)
                differing += start.at(x, y) != again.at(x, y);
        EXPECT_EQ(differing, 0) << "map pixels that differ from the map at the start";
    }
    for (int row = 6; row <= statusRow - 3; ++row)
        EXPECT_EQ(newScreen.text(1, row, 39).find_first_not_of(' '), std::string::npos)
            << "row " << row << "\n"
            << newScreen.dump();
    EXPECT_EQ(newScreen.text(7, totalsRow, 33).find_first_not_of(' '), std::string::npos) << newScreen.dump();
}

// The planner in the SDL window on the run's display, on a thread of its own.
void startWindowRun(WindowRun* planner, const fs::path& dir, const fs::path& printer,
                    const fs::path& runtime) {
    planner->thread = std::thread([planner, dir, printer, runtime] {
        test::RunOptions o;
        o.display = "";  // the SDL window backend
        o.keys.reset();
        o.printer = printer.string();
        o.env = {{"DISPLAY", planner->display.name()}, {"XDG_RUNTIME_DIR", runtime.string()}};
        // Under the sanitizers: the X and D-Bus client libraries keep memory
        // to the end of the process, which the leak checker would report as
        // the planner's. Leaks of the planner itself are checked by the
        // headless runs.
        const char* asan = std::getenv("ASAN_OPTIONS");
        o.env.emplace_back("ASAN_OPTIONS",
                           std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0");
        o.timeoutSeconds = 110;
        planner->result = test::runPlanner(dir, o);
    });
}

// The planner's window on the display, by its title; "" where none appeared
// within 30 s.
std::string findWindow(VirtualDisplay& display, const fs::path& tools) {
    std::string window;
    waitFor(
        [&] {
            const test::RunResult r = xClient("/usr/bin/xdotool", display.name(), tools,
                                              {"search", "--name", "^ZWR Routeplanner$"});
            const auto lines = test::splitLines(r.out);
            if (r.exitStatus != 0 || lines.empty())
                return false;
            window = lines.front();
            return true;
        },
        30s);
    return window;
}

// The window's icon is the program's icon at 32 pixels (the golden image of
// the installed one), in ARGB, transparent around its tile.
void checkWindowIcon(VirtualDisplay& display, const fs::path& tools, const std::string& window) {
    const test::RunResult r =
        xClient("/usr/bin/xprop", display.name(), tools,
                {"-id", window, "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"});
    EXPECT_EQ(r.exitStatus, 0) << r.describe();
    std::vector<uint64_t> want;
    ASSERT_TRUE(goldenIconArgb(&want));
    EXPECT_TRUE(iconValuesOf(r.out) == want)
        << "the window's icon is not the 32-pixel icon: " << r.out.substr(0, 200);
}

// Screenshots of the planner's window, each compared with a headless
// screen; `placement` is where the last one put the screen.
struct WindowScreens {
    VirtualDisplay& display;
    fs::path tools;
    std::string window;
    fs::path mismatchDir;
    Placement placement;

    // Takes screenshots until the window shows `want` (the screen of step
    // `s`); false (with the images written and the difference described in
    // `report`) when it does not within the time limit.
    bool shows(const test::IndexedImage& want, const Step& s, std::string* report) {
        const fs::path shotPath = tools / "window.xwd";
        std::optional<RgbImage> last;
        Comparison lastComparison;
        std::string why;
        const bool same = waitFor(
            [&] {
                const test::RunResult r = xClient("/usr/bin/xwd", display.name(), tools,
                                                  {"-silent", "-id", window, "-out", shotPath.string()});
                if (r.exitStatus != 0) {
                    why = "xwd failed: " + r.err;
                    return false;
                }
                std::optional<RgbImage> shot = readXwd(shotPath, &why);
                if (!shot)
                    return false;
                placement = placeScreen(*shot);
                if (placement.scale < 1 || (s.windowWidth != 0 && (shot->width != s.windowWidth ||
                                                                   shot->height != s.windowHeight))) {
                    why = "window of " + std::to_string(shot->width) + "x" + std::to_string(shot->height);
                    return false;
                }
                lastComparison = compareWithScreen(want, *shot, placement);
                last = std::move(shot);
                return lastComparison.differing == 0 && lastComparison.barPixels == 0;
            },
            20s);
        if (same)
            return true;
        std::ostringstream out;
        out << "the window does not show the screen \"" << s.name << "\"";
        if (!last) {
            out << ": " << why;
        } else {
            writeMismatch(mismatchDir, s.name, want, *last, placement);
            out << ": " << lastComparison.differing << " of " << screenWidth * screenHeight
                << " pixels differ (window " << last->width << "x" << last->height << ", scale "
                << placement.scale << "), " << lastComparison.barPixels
                << " pixels around it not black; images in " << mismatchDir.string() << "\n";
            for (const std::string& d : lastComparison.first)
                out << "  " << d << "\n";
        }
        *report = out.str();
        return false;
    }
};

// The printout: the departure and destination, the description and the
// totals that the screen showed.
void checkPrintout(const std::string& printed, const Expected& expected, const std::string& from,
                   const std::string& to) {
    EXPECT_EQ(printed, expected.printed);
    EXPECT_NE(printed.find(" Van  : " + from + "\n\r"), std::string::npos) << printed;
    EXPECT_NE(printed.find(" Naar : " + to + "\n\r"), std::string::npos) << printed;
    const test::ScreenText& shown = expected.texts[stepIndex("printed")];
    std::istringstream totals(shown.text(28, totalsRow, 12));
    std::string minutes, distance;
    totals >> minutes >> distance;
    ASSERT_FALSE(distance.empty()) << shown.dump();
    const size_t totalLine = printed.find("\n\r Totaal");
    ASSERT_NE(totalLine, std::string::npos) << printed;
    const std::string totalText = printed.substr(totalLine, printed.find("\n\r", totalLine + 2) - totalLine);
    EXPECT_NE(totalText.find(" " + minutes + " "), std::string::npos) << totalText;
    EXPECT_NE(totalText.find(" " + distance), std::string::npos) << totalText;
    for (int row = 6; row < totalsRow - 1; ++row) {
        std::string location = shown.text(1, row, 23);
        while (!location.empty() && location.back() == ' ')
            location.pop_back();
        if (!location.empty()) {
            EXPECT_NE(printed.find("\n\r " + location), std::string::npos) << location;
        }
    }
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed.back(), '\f');
}

// The settings file: untouched while the planner ran (`settingsDuring`),
// rewritten at the end with 70 bytes, the recomputed cost factors among them,
// as the headless run left it.
void checkSettingsAfter(const fs::path& dir, const Expected& expected,
                        const std::vector<uint8_t>& settingsBefore,
                        const std::vector<uint8_t>& settingsDuring) {
    EXPECT_EQ(settingsDuring, settingsBefore);
    const std::vector<uint8_t> settingsAfter = readBytes(dir / "params.ra");
    ASSERT_EQ(settingsAfter.size(), settingsSize);
    std::string why;
    const std::array<uint16_t, 16> factors = expectedCostFactors(dir, settingsBefore, &why);
    ASSERT_TRUE(why.empty()) << why;
    for (size_t at = 0; at < settingsSize; ++at) {
        const bool factorByte = at < 64 && at % 4 >= 2 && at >= 4;
        if (!factorByte) {
            EXPECT_EQ(settingsAfter[at], settingsBefore[at]) << "byte " << at;
        }
    }
    for (int c = 1; c < 16; ++c)
        EXPECT_EQ(le16(settingsAfter, factorAt(c)), factors[c]) << "class " << c;
    EXPECT_NE(settingsAfter, settingsBefore);
    EXPECT_EQ(settingsAfter, readBytes(expected.dir.path() / "params.ra"));
}

TEST(Xvfb, WholeSessionInTheWindowMatchesTheHeadlessScreens) {
    if (::access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "xdotool is not installed";
    if (::access("/usr/bin/xwd", X_OK) != 0)
        GTEST_SKIP() << "xwd (x11-apps) is not installed";
    VirtualDisplay display;
    if (!display.ok())
        GTEST_SKIP() << "Xvfb could not start";

    const std::vector<Step>& steps = session();

    // --- The same keys headless: the screens and the printout to expect. ---
    Expected expected;
    std::vector<uint8_t> settingsBefore;
    ASSERT_NO_FATAL_FAILURE(runHeadless(steps, &expected, &settingsBefore));
    std::string from, to;
    ASSERT_NO_FATAL_FAILURE(checkHeadlessSession(steps, expected, &from, &to));

    // --- The window run. ---
    test::TempDir dir("xvfb-window");
    test::TempDir tools("xvfb-tools");
    ASSERT_TRUE(copyBundledData(dir.path()));
    ASSERT_TRUE(test::writeTextFile(dir.path() / "params.ra",
                                    std::string(settingsBefore.begin(), settingsBefore.end())));
    const fs::path printer = dir.path() / "printer.txt";
    // The leg files go to a directory of the planner's own under
    // $XDG_RUNTIME_DIR, removed when it ends.
    test::TempDir runtime("xvfb-runtime");
    WindowRun planner(display);
    startWindowRun(&planner, dir.path(), printer, runtime.path());
    const std::string window = findWindow(display, tools.path());
    ASSERT_FALSE(window.empty()) << "no planner window appeared";
    ASSERT_NO_FATAL_FAILURE(checkWindowIcon(display, tools.path(), window));

    auto send = [&](const std::vector<std::string>& args) {
        const test::RunResult r = xClient("/usr/bin/xdotool", display.name(), tools.path(), args);
        EXPECT_EQ(r.exitStatus, 0) << r.describe();
    };
    WindowScreens screens{display,
                          tools.path(),
                          window,
                          dir.path().parent_path() / ("xvfb-mismatch-" + std::to_string(::getpid())),
                          {}};
    std::vector<uint8_t> settingsDuring;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        if (!s.xdotool.empty())
            send(s.xdotool);
        if (s.windowWidth != 0)
            send({"windowsize", window, std::to_string(s.windowWidth), std::to_string(s.windowHeight)});
        if (s.name == "printed") {
            // F7 leaves the screen as it is; the printout is what shows.
            EXPECT_TRUE(waitFor([&] { return test::readTextFile(printer) == expected.printed; }, 20s))
                << "printed:\n"
                << test::readTextFile(printer) << "\nexpected:\n"
                << expected.printed;
        }
        std::string report;
        ASSERT_TRUE(screens.shows(expected.screens[i], s, &report)) << report;
        if (s.name == "intro")
            send({"windowfocus", "--sync", window});
        if (s.name == "resized") {
            EXPECT_EQ(screens.placement.scale, 1);
            EXPECT_EQ(screens.placement.left, 30);
            EXPECT_EQ(screens.placement.top, 10);
        }
        if (s.name == "route") {
            EXPECT_TRUE(fs::exists(legDirectoryIn(runtime.path()) / "maprte00.00"))
                << "the route was not stored";
            settingsDuring = readBytes(dir.path() / "params.ra");
        }
        if (s.name == "newDeparture") {
            EXPECT_FALSE(anyLegFile(runtime.path())) << "the old route's leg file is still there";
        }
    }
    EXPECT_EQ(screens.placement.scale, 2)
        << "the window was expected at twice the mode's size on a 1600x1200 screen";
    send(typed("J"));
    planner.join();

    // --- After the end. ---
    EXPECT_EQ(planner.result.exitStatus, 0) << planner.result.describe();
    EXPECT_FALSE(planner.result.timedOut);
    EXPECT_FALSE(anyLegFile(dir.path()));
    EXPECT_EQ(legDirectoryIn(runtime.path()), fs::path()) << "the planner's leg directory is left";
    ASSERT_NO_FATAL_FAILURE(checkPrintout(test::readTextFile(printer), expected, from, to));
    checkSettingsAfter(dir.path(), expected, settingsBefore, settingsDuring);
}

}  // namespace

}  // namespace zwr
