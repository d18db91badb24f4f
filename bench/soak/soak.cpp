// zwr-soak: a long run of the real planner through the headless display.
//
// Writes a key script of many random trips on the bundled data (place names
// typed as prefixes and taken from the completion list; some trips keep the
// departure or the destination of the trip before, so the search tree toward
// a destination is grown further instead of anew; Tab, F7, scrolling, a
// declined end prompt and cancelled edits now and then), runs build/bin/zwr on
// a writable copy of the data in a temporary directory, samples the process's
// memory (VmRSS, VmHWM) and open files while it runs, and reports time per
// trip, memory at the start and the end of the run, the files left in the
// directory, the printed output and the exit status.
//
// Progress is read from screen snapshots the script takes after every
// hundredth of the trips, into a directory beside the run directory; each one
// is also checked: the two fields must show the place names the trip took.
//
//   zwr-soak [--trips N] [--seed S] [--planner PATH] [--data DIR]
//            [--mark-every N] [--interval-ms N] [--keep]
//
// Exit status 0 when the run ended normally and every check held, 1 when a
// check failed, 2 when the run could not be set up.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "names/nameindex.h"
#include "network/network.h"
#include "support/planner_run.h"

using namespace zwr;

namespace fs = std::filesystem;

namespace {

struct Options {
    long trips = 10000;
    unsigned seed = 20261217;
    std::string planner = ZWR_SOAK_PLANNER;
    std::string data = ZWR_SOAK_DATA;
    long markEvery = 0;  // 0: a hundredth of the trips
    int intervalMs = 10;
    bool keep = false;
};

void usage() {
    std::printf(
        "usage: zwr-soak [--trips N] [--seed S] [--planner PATH] [--data DIR]\n"
        "                [--mark-every N] [--interval-ms N] [--keep]\n"
        "  --trips N        trips to drive (default 10000)\n"
        "  --seed S         seed of the random trips (default 20261217)\n"
        "  --planner PATH   the planner to run (default %s)\n"
        "  --data DIR       data set whose .ra files are copied (default %s)\n"
        "  --mark-every N   a checked screen snapshot every N trips (default: trips / 100)\n"
        "  --interval-ms N  memory sampling interval (default 10)\n"
        "  --keep           keep the temporary directory\n",
        ZWR_SOAK_PLANNER, ZWR_SOAK_DATA);
}

bool parseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "zwr-soak: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        const char* v = nullptr;
        if (a == "--trips") {
            if (!(v = value("--trips")))
                return false;
            o->trips = std::strtol(v, nullptr, 10);
        } else if (a == "--seed") {
            if (!(v = value("--seed")))
                return false;
            o->seed = static_cast<unsigned>(std::strtoul(v, nullptr, 10));
        } else if (a == "--planner") {
            if (!(v = value("--planner")))
                return false;
            o->planner = v;
        } else if (a == "--data") {
            if (!(v = value("--data")))
                return false;
            o->data = v;
        } else if (a == "--mark-every") {
            if (!(v = value("--mark-every")))
                return false;
            o->markEvery = std::strtol(v, nullptr, 10);
        } else if (a == "--interval-ms") {
            if (!(v = value("--interval-ms")))
                return false;
            o->intervalMs = static_cast<int>(std::strtol(v, nullptr, 10));
        } else if (a == "--keep") {
            o->keep = true;
        } else if (a == "-h" || a == "--help") {
            usage();
            std::exit(0);
        } else {
            std::fprintf(stderr, "zwr-soak: unknown argument %s\n", a.c_str());
            return false;
        }
    }
    // The planner runs in the temporary directory: a relative path must not change meaning.
    o->planner = fs::absolute(o->planner).string();
    if (o->markEvery == 0)
        o->markEvery = std::max(1L, o->trips / 100);
    if (o->trips < 1 || o->markEvery < 1 || o->intervalMs < 1) {
        std::fprintf(stderr, "zwr-soak: trips, mark interval and sampling interval must be positive\n");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The place names and how a user reaches them in the completion list
// ---------------------------------------------------------------------------

struct Places {
    std::vector<std::string> names;  // by ordinal; "" for names the list does not offer
    std::vector<int32_t> targets;    // ordinals a trip may take
    int32_t lastOffered = -1;        // the last ordinal of the compressed list the list offers
    int32_t extraCount = 0;          // extra names (plain names of marked places and the like)
};

// The names a user can take: those of the compressed list from ordinal 0 up
// to the first name that begins with '~' (the list never fills past it), and
// the extra names after the compressed list, which are what typing a marked
// place's plain name finds.
bool readPlaces(const fs::path& dir, Places* places, std::string* error) {
    std::snprintf(dataDirectory, sizeof dataDirectory, "%s", dir.c_str());
    if (loadPlaceNames() != 0) {
        *error = "the place names of " + dir.string() + " do not load";
        return false;
    }
    const int32_t count = placeNameCount();
    const Ordinal tilde = placeOrdinalOfText("~");
    places->lastOffered = tilde >= 0 && tilde < count ? tilde - 1 : count - 1;
    for (int32_t i = 0; i < count; ++i) {
        const char* name = placeNameByOrdinal(i);
        places->names.push_back(name && i <= places->lastOffered ? name : "");
    }
    for (int32_t i = count;; ++i) {
        const char* name = placeNameByOrdinal(i);
        if (!name)
            break;
        places->names.push_back(name);
        ++places->extraCount;
    }
    for (int32_t i = 0; i < static_cast<int32_t>(places->names.size()); ++i)
        if (!places->names[static_cast<size_t>(i)].empty())
            places->targets.push_back(i);
    if (places->targets.empty()) {
        *error = "no place names in " + dir.string();
        return false;
    }
    return true;
}

bool isUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool isLower(char c) {
    return c >= 'a' && c <= 'z';
}
char folded(char c) {
    return isUpper(c) ? static_cast<char>(c + 32) : isLower(c) ? static_cast<char>(c - 32) : c;
}

// What the entry field makes of `typed`, key by key: the first letter goes
// upper case, a text that matches no name has its last letter's case folded,
// and a text that still matches nothing loses that character. Returns the
// first-match ordinal the list is positioned on, or -1 when a typed character
// would be refused (the caller then types another prefix).
Ordinal firstMatchAfterTyping(const std::string& typed) {
    std::string buffer;
    Ordinal match = -1;
    for (char c : typed) {
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 125)
            return -1;
        buffer += c;
        if (isLower(buffer[0]))
            buffer[0] = static_cast<char>(buffer[0] - 32);
        match = placeOrdinalOfText(buffer.c_str());
        if (match == -1) {
            buffer.back() = folded(buffer.back());
            match = placeOrdinalOfText(buffer.c_str());
            if (match == -1)
                return -1;
        }
    }
    return match;
}

// How many cursor-down presses after a prefix we allow (the list scrolls
// beyond its tenth row).
constexpr int maxDowns = 14;

// The text of a key for the script: '<' must be written as <lt>.
std::string scriptText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '<')
            out += "<lt>";
        else
            out += c;
    }
    return out;
}

// Keys that take place `target` in an entry field: a prefix of its name, the
// cursor down to it in the list, Enter. Empty when no prefix reaches it.
std::string keysForPlace(const Places& places, int32_t target, std::mt19937& rng) {
    const std::string& name = places.names[static_cast<size_t>(target)];
    if (name.empty() || name.size() >= 60)
        return "";
    const size_t longest = std::min<size_t>(name.size(), 12);
    // Start at a random short prefix and lengthen it until the target is
    // close enough below the first match.
    size_t length = 1 + rng() % std::min<size_t>(longest, 5);
    for (; length <= longest; ++length) {
        const std::string prefix = name.substr(0, length);
        const Ordinal first = firstMatchAfterTyping(prefix);
        if (first == -1 || first > target)
            continue;
        const int32_t downs = target - first;
        if (downs > maxDowns)
            continue;
        std::string keys = scriptText(prefix);
        for (int32_t i = 0; i < downs; ++i)
            keys += "<Down>";
        keys += "<Enter>";
        return keys;
    }
    return "";
}

// ---------------------------------------------------------------------------
// The key script
// ---------------------------------------------------------------------------

struct Mark {
    long trip;
    std::string from;  // texts the two fields must show
    std::string to;
};

struct Script {
    std::string keys;
    std::vector<Mark> marks;  // marks[0] is trip 0 (the first screen)
    long trips = 0;
    long keptDepartures = 0;
    long keptDestinations = 0;
    long tabs = 0;
    long prints = 0;
    long scrolls = 0;
    long declinedEnds = 0;
    long cancelledEdits = 0;
    size_t keyCount = 0;  // keys the planner reads
};

std::string markName(long trip) {
    char name[32];
    std::snprintf(name, sizeof name, "t%06ld", trip);
    return name;
}

Script makeScript(const Places& places, const Options& o) {
    std::mt19937 rng(o.seed);
    Script s;
    auto key = [&](const std::string& k) {
        s.keys += k;
    };
    auto pick = [&]() -> int32_t {
        return places.targets[rng() % places.targets.size()];
    };
    auto placeKeys = [&](int32_t* chosen) {
        for (int attempt = 0;; ++attempt) {
            if (attempt == 100000) {
                std::fprintf(stderr, "zwr-soak: no place name can be typed into the entry field\n");
                std::exit(2);
            }
            const int32_t t = pick();
            std::string k = keysForPlace(places, t, rng);
            if (!k.empty()) {
                *chosen = t;
                return k;
            }
        }
    };
    const std::string marksDir = "../marks/";
    key("x");  // answers "Druk op een toets om verder te gaan"
    key("<snap " + marksDir + markName(0) + ">");
    s.marks.push_back({0, "", ""});

    int32_t from = -1, to = -1;
    for (long trip = 1; trip <= o.trips; ++trip) {
        // The departure: kept (Enter on the previous text) or typed.
        if (from != -1 && rng() % 100 < 25) {
            key("<Enter>");
            ++s.keptDepartures;
        } else {
            key(placeKeys(&from));
        }
        // The destination: kept, so the search continues the tree toward it,
        // or typed.
        if (to != -1 && rng() % 100 < 25) {
            key("<Enter>");
            ++s.keptDestinations;
        } else {
            key(placeKeys(&to));
        }
        if (trip % o.markEvery == 0 || trip == o.trips) {
            key("<snap " + marksDir + markName(trip) + ">");
            s.marks.push_back(
                {trip, places.names[static_cast<size_t>(from)], places.names[static_cast<size_t>(to)]});
        }
        // Between trips, from the departure field.
        const uint32_t r = rng() % 100;
        if (r < 12) {
            key("<Tab>");
            ++s.tabs;
            if (rng() % 3 == 0) {
                key("<Tab>");
                ++s.tabs;
            }
        } else if (r < 18) {
            key("<F7>");
            ++s.prints;
        } else if (r < 28) {
            const int n = 1 + static_cast<int>(rng() % 8);
            for (int i = 0; i < n; ++i)
                key(rng() % 3 ? "<Down>" : "<Up>");
            s.scrolls += n;
        } else if (r < 29) {
            key("<Esc>N");  // the end prompt, declined
            ++s.declinedEnds;
        } else if (r < 30) {
            // An edit begun in the departure field and cancelled: the previous
            // departure stays and the description window is drawn again.
            int32_t ignored;
            std::string k = placeKeys(&ignored);
            k.resize(k.find('<') == std::string::npos ? k.size() : k.find('<'));
            if (k.empty())
                k = "A";
            key(k + "<Esc>");
            ++s.cancelledEdits;
        }
    }
    key("<Esc>J");
    s.trips = o.trips;

    // Count the bytes the planner reads (extended keys are two).
    for (size_t i = 0; i < s.keys.size();) {
        if (s.keys[i] == '<') {
            const size_t close = s.keys.find('>', i);
            const std::string token = s.keys.substr(i + 1, close - i - 1);
            if (token.rfind("snap ", 0) != 0)
                s.keyCount +=
                    (token == "Down" || token == "Up" || token == "F7" || token == "PgUp" || token == "PgDn")
                        ? 2
                        : 1;
            i = close + 1;
        } else {
            ++s.keyCount;
            ++i;
        }
    }
    return s;
}

// ---------------------------------------------------------------------------
// Running and sampling the planner
// ---------------------------------------------------------------------------

struct Sample {
    double seconds;
    long tripsDone;
    long rssKb;
    long hwmKb;
    int fds;
};

long statusField(const std::string& status, const char* field) {
    const size_t at = status.find(field);
    if (at == std::string::npos)
        return -1;
    return std::strtol(status.c_str() + at + std::strlen(field), nullptr, 10);
}

bool readStatus(pid_t pid, long* rss, long* hwm) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    if (!in)
        return false;
    std::stringstream text;
    text << in.rdbuf();
    *rss = statusField(text.str(), "VmRSS:");
    *hwm = statusField(text.str(), "VmHWM:");
    return *rss >= 0;
}

int countFds(pid_t pid) {
    DIR* d = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (!d)
        return -1;
    int n = 0;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.')
            ++n;
    closedir(d);
    return n;
}

std::map<std::string, uintmax_t> listFiles(const fs::path& dir) {
    std::map<std::string, uintmax_t> files;
    for (const auto& e : fs::directory_iterator(dir))
        files[e.path().filename().string()] = e.is_regular_file() ? e.file_size() : 0;
    return files;
}

// A field as the screen shows it: the text cut or padded to 29 columns.
std::string fieldText(const std::string& name) {
    std::string t = name.substr(0, std::min<size_t>(name.size(), 29));
    t.resize(29, ' ');
    return t;
}

// Checks a mark's snapshot: the two fields show the trip's places. "" when
// it holds, else what is wrong.
std::string checkMark(const fs::path& marksDir, const Mark& m) {
    const test::ScreenText screen = test::readScreenText(marksDir / (markName(m.trip) + ".txt"));
    if (!screen.ok())
        return "no snapshot";
    if (screen.row(1).size() < 37 || screen.row(2).size() < 37)
        return "short screen";
    if (m.trip == 0)
        return screen.row(1).find("Van  :") == std::string::npos ? "no first screen" : "";
    const std::string from = screen.text(8, 1, 29);
    const std::string to = screen.text(8, 2, 29);
    if (from != fieldText(m.from))
        return "departure shows '" + from + "', not '" + m.from + "'";
    if (to != fieldText(m.to))
        return "destination shows '" + to + "', not '" + m.to + "'";
    return "";
}

double megabytes(long kb) {
    return static_cast<double>(kb) / 1024.0;
}

// Starts the planner headless in `dir` with a key script and a printer file;
// its standard output goes to /dev/null. The child's pid, or -1.
pid_t startPlanner(const std::string& planner, const fs::path& dir, const fs::path& keys,
                   const fs::path& printer, const fs::path& runtime) {
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (chdir(dir.c_str()) != 0)
        _exit(127);
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "ZWR_ADAPTER"})
        unsetenv(v);
    setenv("ZWR_DISPLAY", "headless", 1);
    setenv("ZWR_KEYS", keys.c_str(), 1);
    setenv("ZWR_PRINTER", printer.c_str(), 1);
    // The planner's own directory of leg files goes here, to be seen gone.
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0)
        dup2(devNull, STDOUT_FILENO);
    execl(planner.c_str(), planner.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

// What the watch over the running planner saw: its samples, when each
// snapshot appeared, how it ended and what it used.
struct Watch {
    std::vector<Sample> samples;
    std::vector<double> markSeconds;
    size_t marksSeen = 0;
    int status = 0;
    rusage usage{};
    double totalSeconds = 0;
};

// Samples the planner every intervalMs until it ends, noting when each
// snapshot of the script appears in marksDir.
Watch watchPlanner(pid_t pid, const Script& script, const fs::path& marksDir, int intervalMs,
                   std::chrono::steady_clock::time_point start) {
    Watch w;
    w.markSeconds.assign(script.marks.size(), -1.0);
    auto noteMarks = [&](double now) {
        while (w.marksSeen < script.marks.size() &&
               fs::exists(marksDir / (markName(script.marks[w.marksSeen].trip) + ".txt")))
            w.markSeconds[w.marksSeen++] = now;
    };
    for (;;) {
        const pid_t done = wait4(pid, &w.status, WNOHANG, &w.usage);
        const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (done == pid)
            break;
        noteMarks(now);
        Sample s{now, w.marksSeen ? script.marks[w.marksSeen - 1].trip : -1, 0, 0, 0};
        if (readStatus(pid, &s.rssKb, &s.hwmKb)) {
            s.fds = countFds(pid);
            w.samples.push_back(s);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
    }
    w.totalSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    noteMarks(w.totalSeconds);
    return w;
}

// Prints how the planner ended, how long it took and its cpu time; false
// where it failed or not every snapshot appeared.
bool reportRun(const Watch& w, const Script& script, long trips, double generateSeconds) {
    bool ok = true;
    const int exitStatus = WIFEXITED(w.status) ? WEXITSTATUS(w.status) : -1;
    if (exitStatus == 127)
        std::printf("\nthe planner could not be started (exit status 127)\n");
    std::printf("\nexit status %d%s\n", exitStatus,
                WIFSIGNALED(w.status) ? (" (signal " + std::to_string(WTERMSIG(w.status)) + ")").c_str()
                                      : "");
    if (exitStatus != 0)
        ok = false;

    const double startupSeconds = w.markSeconds[0];
    const double lastMarkSeconds = w.markSeconds.back();
    if (startupSeconds < 0 || lastMarkSeconds < 0 || w.marksSeen != script.marks.size()) {
        std::printf("FAIL: only %zu of %zu progress snapshots appeared\n", w.marksSeen, script.marks.size());
        ok = false;
    }
    const double tripSeconds = lastMarkSeconds - startupSeconds;
    std::printf(
        "time: %.2f s in all (script made in %.2f s); start-up to the first screen %.3f s; "
        "%ld trips in %.2f s: %.0f trips/s, %.3f ms per trip\n",
        w.totalSeconds, generateSeconds, startupSeconds, trips, tripSeconds,
        tripSeconds > 0 ? trips / tripSeconds : 0.0, tripSeconds > 0 ? 1000.0 * tripSeconds / trips : 0.0);
    std::printf("cpu: %.2f s user, %.2f s system\n", w.usage.ru_utime.tv_sec + w.usage.ru_utime.tv_usec / 1e6,
                w.usage.ru_stime.tv_sec + w.usage.ru_stime.tv_usec / 1e6);
    return ok;
}

// Memory and open files in two windows: the second tenth of the trips
// (after the first tenth) and the last tenth (before the planner ends and
// unloading shrinks it). A leg file, a print job or a snapshot is open for
// a moment now and then, so the fewest open files of a window count.
// Prints the figures; false where memory or open files grew.
bool reportMemory(const Watch& w, long trips) {
    struct Window {
        long from, to;  // trips done, [from, to)
        long rssFirst = -1, rssMax = -1, rssLast = -1;
        int fdsMin = -1;
        size_t samples = 0;
    };
    const long tenth = std::max(1L, trips / 10);
    Window early{tenth, std::min(trips, 2 * tenth)};
    Window late{trips - tenth, trips};
    if (late.from < early.to)
        late.from = early.to;  // very short runs
    long maxRss = 0;
    int maxFds = 0;
    for (const Sample& s : w.samples) {
        maxRss = std::max(maxRss, s.rssKb);
        maxFds = std::max(maxFds, s.fds);
        for (Window* win : {&early, &late}) {
            if (s.tripsDone < win->from || s.tripsDone >= win->to)
                continue;
            if (win->rssFirst < 0)
                win->rssFirst = s.rssKb;
            win->rssMax = std::max(win->rssMax, s.rssKb);
            win->rssLast = s.rssKb;
            win->fdsMin = win->fdsMin < 0 ? s.fds : std::min(win->fdsMin, s.fds);
            ++win->samples;
        }
    }
    // VmHWM is the planner's own high-water mark; getrusage's figure for a
    // child also counts the pages it shared with this program before exec.
    std::printf("memory: peak RSS %.2f MB sampled, VmHWM %.2f MB (getrusage %.2f MB), %zu samples\n",
                megabytes(maxRss), w.samples.empty() ? 0.0 : megabytes(w.samples.back().hwmKb),
                megabytes(w.usage.ru_maxrss), w.samples.size());
    if (early.samples == 0 || late.samples == 0) {
        std::printf(
            "FAIL: too few memory samples for the first and the last tenth (try a smaller --interval-ms "
            "or --mark-every)\n");
        return false;
    }
    bool ok = true;
    std::printf(
        "  RSS after %ld trips %ld kB (at most %ld kB until %ld trips); in the last tenth (%ld to %ld "
        "trips) at most %ld kB, last %ld kB: growth %+ld kB\n",
        early.from, early.rssFirst, early.rssMax, early.to, late.from, late.to, late.rssMax, late.rssLast,
        late.rssMax - early.rssMax);
    std::printf("  open files: %d after %ld trips, %d in the last tenth, at most %d\n", early.fdsMin, early.from,
                late.fdsMin, maxFds);
    // RSS moves by whole pages: more than a page per thousand trips
    // (and a couple of pages of slack) would be a leak.
    const long allowedKb = 8 + 4 * (trips / 1000);
    if (late.rssMax - early.rssMax > allowedKb) {
        std::printf("FAIL: memory grew by %ld kB over the run\n", late.rssMax - early.rssMax);
        ok = false;
    }
    if (late.fdsMin > early.fdsMin) {
        std::printf("FAIL: open files grew from %d to %d\n", early.fdsMin, late.fdsMin);
        ok = false;
    }
    return ok;
}

// Files: the run directory before and after, and the planner's leg
// directory, which lies in a directory of its own and is gone at its end.
// False where a file was left over or went missing.
bool reportFiles(const std::map<std::string, uintmax_t>& before, const fs::path& run,
                 const fs::path& runtime) {
    const auto after = listFiles(run);
    std::vector<std::string> added, removed, changed;
    for (const auto& [name, size] : after) {
        auto it = before.find(name);
        if (it == before.end())
            added.push_back(name);
        else if (it->second != size)
            changed.push_back(name);
    }
    for (const auto& [name, size] : before)
        if (!after.count(name))
            removed.push_back(name);
    std::printf("files: %zu before, %zu after", before.size(), after.size());
    auto list = [](const char* what, const std::vector<std::string>& names) {
        if (names.empty())
            return;
        std::printf("; %s:", what);
        for (const auto& n : names)
            std::printf(" %s", n.c_str());
    };
    list("left over", added);
    list("gone", removed);
    list("size changed", changed);
    std::printf("\n");
    bool ok = added.empty() && removed.empty();
    const auto legDirectories = listFiles(runtime);
    std::printf("leg directory: %s\n", legDirectories.empty() ? "removed at the end" : "LEFT OVER");
    if (!legDirectories.empty())
        ok = false;
    return ok;
}

// The printout (one job per F7, each closed by a form feed) and the
// snapshots; false where a job is missing or a screen is wrong.
bool reportOutput(const Script& script, const fs::path& printerPath, const fs::path& marksDir) {
    bool ok = true;
    const std::string printed = test::readTextFile(printerPath);
    const long formFeeds = static_cast<long>(std::count(printed.begin(), printed.end(), '\f'));
    std::printf("printer file: %zu bytes, %ld jobs (F7 pressed %ld times)\n", printed.size(), formFeeds,
                script.prints);
    if (formFeeds != script.prints)
        ok = false;

    long badMarks = 0;
    for (const Mark& m : script.marks) {
        const std::string problem = checkMark(marksDir, m);
        if (!problem.empty()) {
            if (badMarks < 5)
                std::printf("FAIL: trip %ld: %s\n", m.trip, problem.c_str());
            ++badMarks;
        }
    }
    std::printf("screens checked: %zu, %ld wrong\n", script.marks.size(), badMarks);
    if (badMarks)
        ok = false;
    std::printf(
        "keys: %zu; departures kept %ld, destinations kept %ld, Tab %ld, F7 %ld, scroll keys %ld, "
        "declined ends %ld, cancelled edits %ld\n",
        script.keyCount, script.keptDepartures, script.keptDestinations, script.tabs, script.prints,
        script.scrolls, script.declinedEnds, script.cancelledEdits);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parseOptions(argc, argv, &o)) {
        usage();
        return 2;
    }
    if (access(o.planner.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "zwr-soak: no planner at %s\n", o.planner.c_str());
        return 2;
    }

    // The temporary directory: run/ (the planner's data copy and current
    // directory), marks/ (the checked snapshots), the script, the printer file.
    std::string pattern = (fs::temp_directory_path() / "zwr-soak-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("zwr-soak: mkdtemp");
        return 2;
    }
    const fs::path root = pattern;
    const fs::path run = root / "run", marks = root / "marks", runtime = root / "runtime";
    fs::create_directories(run);
    fs::create_directories(marks);
    fs::create_directories(runtime);
    const int dataFiles = test::copyDataFiles(o.data, run);
    if (dataFiles <= 0) {
        std::fprintf(stderr, "zwr-soak: no .ra files in %s\n", o.data.c_str());
        return 2;
    }

    Places places;
    std::string error;
    if (!readPlaces(run, &places, &error)) {
        std::fprintf(stderr, "zwr-soak: %s\n", error.c_str());
        return 2;
    }
    const auto generateStart = std::chrono::steady_clock::now();
    Script script = makeScript(places, o);
    unloadPlaceNames();
    const double generateSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - generateStart).count();
    const fs::path keysPath = root / "keys.txt", printerPath = root / "printer.out";
    {
        std::ofstream out(keysPath, std::ios::binary);
        out << script.keys;
    }
    const auto before = listFiles(run);

    std::printf("zwr-soak: %ld trips, seed %u, %zu place names (%d extra), script of %zu keys (%zu bytes)\n",
                o.trips, o.seed, places.targets.size(), places.extraCount, script.keyCount,
                script.keys.size());
    std::printf("  planner %s\n  directory %s\n", o.planner.c_str(), root.c_str());
    std::fflush(stdout);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = startPlanner(o.planner, run, keysPath, printerPath, runtime);
    if (pid < 0) {
        std::perror("zwr-soak: fork");
        return 2;
    }
    const Watch watch = watchPlanner(pid, script, marks, o.intervalMs, start);

    // Every check runs and prints, whatever the earlier ones found.
    bool ok = reportRun(watch, script, o.trips, generateSeconds);
    ok = reportMemory(watch, o.trips) && ok;
    ok = reportFiles(before, run, runtime) && ok;
    ok = reportOutput(script, printerPath, marks) && ok;

    if (o.keep) {
        std::printf("kept %s\n", root.c_str());
    } else {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::printf("%s\n", ok ? "soak: OK" : "soak: FAILED");
    return ok ? 0 : 1;
}
