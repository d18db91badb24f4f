// Helpers for program-level tests; see planner_run.h.
#include "support/planner_run.h"

#include "platform/cp437.h"
#include "platform/png.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

// The process's own environment, which buildEnvironment copies and filters for the child.
extern char** environ;

namespace zwr::test {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Temporary directories
// ---------------------------------------------------------------------------

namespace {

// The common parent of every TempDir: the build's ZWR_TEST_TMP when defined, otherwise zwr-tests
// under the system temporary directory. A failure to create it is ignored here and shows up only
// when TempDir cannot create its own directory below it.
fs::path tempRoot() {
#ifdef ZWR_TEST_TMP
    fs::path root = ZWR_TEST_TMP;
#else
    fs::path root = fs::temp_directory_path() / "zwr-tests";
#endif
    std::error_code ec;
    fs::create_directories(root, ec);
    return root;
}

// Keeps letters, digits, '-' and '_' and turns every other byte into '_', so "a b/c" becomes
// "a_b_c". An empty tag becomes "run", and a longer one is cut to 60 characters.
std::string sanitiseTag(const std::string& tag) {
    std::string out;
    for (char c : tag)
        out += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    return out.empty() ? std::string("run") : out.substr(0, 60);
}

}  // namespace

TempDir::TempDir(const std::string& tag) {
    // One counter shared by every TempDir in the process, so two made in the same clock tick still
    // get different names.
    static std::atomic<unsigned> counter{0};
    const fs::path root = tempRoot();
    // Taken once. Names then differ by tag, pid, counter, this value modulo 1000000007 and the
    // attempt number.
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::ostringstream name;
        name << sanitiseTag(tag) << '-' << ::getpid() << '-' << counter++ << '-' << (now % 1000000007) << '-'
             << attempt;
        fs::path candidate = root / name.str();
        std::error_code ec;
        // create_directory returns false when the name already exists, so an existing directory is
        // skipped and never shared; up to 1000 names are tried.
        if (fs::create_directory(candidate, ec) && !ec) {
            path_ = candidate;
            return;
        }
    }
    // Reached only after 1000 failures; this directory was not created by this object, so files
    // written into it cannot be opened.
    path_ = root / "unusable";
}

TempDir::~TempDir() {
    // Any value, even an empty one, keeps the directory for inspection after the test.
    if (std::getenv("ZWR_KEEP_TEST_TMP") != nullptr)
        return;
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const {
    return (path_ / name).string();
}

bool writeTextFile(const fs::path& path, const std::string& text) {
    // Binary mode writes the bytes unchanged, and trunc replaces earlier content. The result is
    // false when the file cannot be opened or the write fails.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(out);
}

std::string readTextFile(const fs::path& path) {
    // A missing or unreadable file reads as an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::string();
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Splits at '\n' and drops one '\r' before it, so CRLF text gives the same lines. A last line
// without a newline is kept, but a final newline adds no empty line: "a\r\nb\n\nc" gives "a", "b",
// "", "c".
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) {
        if (line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// ---------------------------------------------------------------------------
// Running the planner
// ---------------------------------------------------------------------------

std::string plannerPath() {
#ifdef ZWR_BIN_DIR
    // ZWR_BIN_DIR is fixed at build time. Without it, the bare "zwr" goes to execve, which does
    // not search PATH, so it names a file in the run directory the child changes into.
    return std::string(ZWR_BIN_DIR) + "/zwr";
#else
    return "zwr";
#endif
}

// One text for failure messages. The exit status is always shown, the signal and timeout only when
// set, then both captured streams.
std::string RunResult::describe() const {
    std::ostringstream s;
    s << "exit status " << exitStatus;
    if (termSignal != 0)
        s << ", killed by signal " << termSignal;
    if (timedOut)
        s << ", timed out";
    s << "\n--- stdout ---\n" << out << "\n--- stderr ---\n" << err << "\n---";
    return s.str();
}

namespace {

bool startsWith(const std::string& s, const char* prefix) {
    // rfind starting at position 0 can only match at the start, so this is a prefix test.
    return s.rfind(prefix, 0) == 0;
}

// The child's environment: a filtered copy of this process's environment plus overrides. set
// replaces the first entry with that name or appends one, so o.env, applied last, wins even over
// ZWR_PRINTER and HOME.
std::vector<std::string> buildEnvironment(const fs::path& dir, const RunOptions& o) {
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string entry = *e;
        // The planner's own data directory below HOME or XDG_DATA_HOME is
        // never the user's: HOME is the run directory (set below).
        if (startsWith(entry, "ZWR_") || startsWith(entry, "XDG_DATA_HOME="))
            continue;
        // Each name is matched with its '=' so that unsetting FOO does not also drop FOOBAR.
        bool drop = false;
        for (const std::string& name : o.unsetEnv)
            if (startsWith(entry, (name + "=").c_str()))
                drop = true;
        if (drop)
            continue;
        // Unless keepXDisplay is set, the run does not inherit the tester's display session
        // variables.
        if (!o.keepXDisplay && (startsWith(entry, "DISPLAY=") || startsWith(entry, "WAYLAND_DISPLAY=") ||
                                startsWith(entry, "XAUTHORITY=")))
            continue;
        env.push_back(entry);
    }
    auto set = [&env](const std::string& name, const std::string& value) {
        const std::string prefix = name + "=";
        for (std::string& entry : env) {
            if (startsWith(entry, prefix.c_str())) {
                entry = prefix + value;
                return;
            }
        }
        env.push_back(prefix + value);
    };
    if (!o.display.empty())
        set("ZWR_DISPLAY", o.display);
    if (!o.adapter.empty())
        set("ZWR_ADAPTER", o.adapter);
    if (o.keys)
        set("ZWR_KEYS", (dir / "keys.txt").string());
    set("ZWR_PRINTER", o.printer ? *o.printer : (dir / "no-such-dir" / "printer").string());
    set("HOME", dir.string());
    for (const auto& [name, value] : o.env)
        set(name, value);
    return env;
}

}  // namespace

RunResult runPlanner(const fs::path& dir, const RunOptions& o) {
    RunResult result;
    // Written before the fork, at the same keys.txt path that buildEnvironment puts into ZWR_KEYS.
    if (o.keys && !writeTextFile(dir / "keys.txt", *o.keys)) {
        result.err = "test support: cannot write the key script";
        return result;
    }
    const std::string program = o.program.empty() ? plannerPath() : o.program;
    std::vector<std::string> args;
    args.push_back(program);
    for (const std::string& a : o.args)
        args.push_back(a);
    const std::vector<std::string> env = buildEnvironment(dir, o);

    // These pointers point into args and env, which stay alive until execve. The const_cast is
    // needed only because execve's parameters are not const.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const std::string workDir = dir.string();

    int outPipe[2];
    int errPipe[2];
    // O_CLOEXEC keeps the pipe ends out of the executed program except for the dup2 copies, which
    // do not inherit the flag. A pipe failure returns a result with empty output and no message.
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        return result;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return result;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
            ::close(fd);
        result.err = "test support: fork failed";
        return result;
    }
    if (pid == 0) {
        // Child: its own process group, so a timeout can end all it started.
        ::setpgid(0, 0);
        // Standard input is /dev/null, so a program that reads it gets end of file instead of
        // waiting.
        int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0)
            ::dup2(devnull, 0);
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        // 126 for a failed chdir and 127 for a failed exec tell support failures apart. _exit
        // avoids running the parent's exit handlers in the child.
        if (::chdir(workDir.c_str()) != 0)
            _exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        const char msg[] = "test support: exec failed\n";
        (void)!::write(2, msg, sizeof msg - 1);
        _exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);

    // timeoutSeconds is turned into milliseconds, so 2.5 gives 2500 ms. The reading loop and the
    // wait below share this deadline.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long>(o.timeoutSeconds * 1000));
    // open counts the streams not yet at end of file. The loop ends when both are closed, that is,
    // when every process holding a write end has closed it.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // kill(-pid) ends the whole process group the child set up. kill(pid) also reaches a child
        // killed before its setpgid has run.
        if (left.count() <= 0) {
            result.timedOut = true;
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            break;
        }
        // Waits at most 200 ms, so the deadline is checked at least that often even when there is
        // no output.
        const int n = ::poll(fds, 2, static_cast<int>(std::min<long>(left.count(), 200)));
        if (n < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP and POLLERR also lead to a read, so end of file is noticed. A closed stream
            // has fd -1 and is skipped.
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // Streams still open after a timeout or a poll error are closed here.
    for (pollfd& f : fds)
        if (f.fd >= 0)
            ::close(f.fd);

    int status = 0;
    for (;;) {
        // After a timeout SIGKILL has been sent, so the wait blocks. Otherwise WNOHANG checks
        // every 10 ms, so a child that closed its output but keeps running is still killed at the
        // deadline.
        const pid_t w = ::waitpid(pid, &status, result.timedOut ? 0 : WNOHANG);
        if (w == pid)
            break;
        if (w < 0 && errno != EINTR)
            break;
        if (w == 0) {
            // Output closed but the process lives on: wait up to the deadline.
            if (std::chrono::steady_clock::now() >= deadline) {
                result.timedOut = true;
                ::kill(-pid, SIGKILL);
                ::kill(pid, SIGKILL);
            } else {
                ::usleep(10000);
            }
        }
    }
    // Only the field that matches how the child ended is set; the other keeps RunResult's default.
    if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.termSignal = WTERMSIG(status);
    }
    return result;
}

// ---------------------------------------------------------------------------
// Saved screens
// ---------------------------------------------------------------------------

std::string ScreenText::row(int r) const {
    // A row outside the screen reads as an empty string.
    if (r < 0 || r >= static_cast<int>(rows.size()))
        return std::string();
    return rows[r];
}

// substr stops at the row's end: in an 80-character row, column 78 with width 10 gives 2
// characters. A column past the end or a width of 0 or less gives an empty string.
std::string ScreenText::text(int column, int r, int width) const {
    const std::string s = row(r);
    if (column < 0 || column >= static_cast<int>(s.size()) || width <= 0)
        return std::string();
    return s.substr(column, width);
}

// Only trailing spaces are removed.
std::string ScreenText::trimmed(int r) const {
    std::string s = row(r);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// Cells outside the colour rows, which may be fewer or shorter than the text rows, give a default
// CellColour.
CellColour ScreenText::colour(int column, int r) const {
    if (r < 0 || r >= static_cast<int>(colours.size()))
        return CellColour{};
    if (column < 0 || column >= static_cast<int>(colours[r].size()))
        return CellColour{};
    return colours[r][column];
}

bool ScreenText::contains(const std::string& needle) const {
    for (const std::string& r : rows)
        if (r.find(needle) != std::string::npos)
            return true;
    return false;
}

std::string ScreenText::dump() const {
    std::string s;
    for (size_t i = 0; i < rows.size(); ++i) {
        char label[24];
        // A two-digit row number before each row and a bar after it, so trailing spaces show in
        // failure messages.
        std::snprintf(label, sizeof label, "%2zu|", i);
        s += label;
        s += rows[i];
        s += "|\n";
    }
    return s;
}

// The rectangle includes both corners and is clamped to the image. Corners given in reverse order
// count nothing.
long IndexedImage::count(uint8_t c, int x1, int y1, int x2, int y2) const {
    long n = 0;
    for (int y = std::max(0, y1); y <= std::min(height - 1, y2); ++y)
        for (int x = std::max(0, x1); x <= std::min(width - 1, x2); ++x)
            if (at(x, y) == c)
                ++n;
    return n;
}

IndexedImage readIndexedPng(const fs::path& pngPath) {
    IndexedImage image;
    int w = 0;
    int h = 0;
    // A failed read gives an empty image, not a partly filled one.
    if (pngReadIndexed(pngPath.c_str(), &image.pixels, &w, &h) != 0)
        return IndexedImage{};
    image.width = w;
    image.height = h;
    return image;
}

// ---------------------------------------------------------------------------
// The shared small data set
// ---------------------------------------------------------------------------

namespace fixture {
// "Dorp" and the number padded to two digits: 3 gives "Dorp03" and 12 gives "Dorp12".
std::string villageName(int number) {
    char name[16];
    std::snprintf(name, sizeof name, "Dorp%02d", number);
    return name;
}
}  // namespace fixture

// The order of the node calls fixes each node's position in d.nodes.
DataSet fixtureDataSet() {
    DataSet d;
    auto node = [&d](uint16_t x, uint16_t y, const std::string& name) {
        DataSetNode n;
        n.x = x;
        n.y = y;
        n.name = name;
        d.nodes.push_back(n);
    };
    node(5000, 20000, "Amsterdam");
    node(5500, 19000, "");
    node(5800, 18500, "*Abcoude");
    node(6000, 17500, "+Breukelen");
    node(6500, 16000, "Utrecht");
    node(12000, 16500, "Arnhem");
    node(7500, 15500, "Zeist");
    node(2000, 17000, "Den Haag");
    // Den Haag, the node just added, gets a second name.
    d.nodes.back().extraNames.push_back("'s-Gravenhage");
    // Villages lie every 300 units east of x 12000 and alternate between y 16700 and 16500:
    // village 1 at (12300, 16700), village 2 at (12600, 16500).
    for (int i = 1; i <= fixture::villageCount; ++i)
        node(static_cast<uint16_t>(12000 + 300 * i), static_cast<uint16_t>(16500 + (i % 2) * 200),
             fixture::villageName(i));

    auto road = [&d](uint32_t a, uint32_t b, uint8_t cls, uint16_t distance, const std::string& name,
                     bool forward = true, bool backward = true) {
        DataSetRoad r;
        r.a = a;
        r.b = b;
        r.roadClass = cls;
        r.distance = distance;
        r.name = name;
        r.forward = forward;
        r.backward = backward;
        d.roads.push_back(r);
    };
    using namespace fixture;
    road(amsterdam, junction, roadclass::motorway, 25, "A2;E25");
    road(junction, abcoude, roadclass::motorway, 15, "A2(Utrecht)");
    road(abcoude, breukelen, roadclass::motorway, 30, "A2;E25");
    road(breukelen, utrecht, roadclass::motorway, 40, "A2");
    road(junction, denHaag, roadclass::motorway, 450, "A4");
    road(utrecht, arnhem, roadclass::motorway, 600, "A12;E35");
    // Only forward is set for this road; backward is false.
    road(utrecht, zeist, roadclass::trunk, 100, "N237", true, false);
    road(zeist, arnhem, roadclass::local, 500, "");
    // A chain from Arnhem through each village to the next, every link N200 with distance 10.
    uint32_t previous = arnhem;
    for (int i = 1; i <= villageCount; ++i) {
        const uint32_t v = static_cast<uint32_t>(firstVillage + i - 1);
        road(previous, v, roadclass::trunk, 10, "N200");
        previous = v;
    }
    // Four segments, each starting where the one before ends, forming a closed rectangle from
    // (1000,14000) to (22000,21500).
    d.border = {{1000, 14000, 22000, 14000},
                {22000, 14000, 22000, 21500},
                {22000, 21500, 1000, 21500},
                {1000, 21500, 1000, 14000}};
    return d;
}

// The message goes to stderr because the bool result cannot carry it.
bool writeDataSetTo(const fs::path& dir, const DataSet& data, WrittenNetwork* written) {
    std::string error;
    if (writeDataSet(dir.string(), data, written, &error) != 0) {
        std::fprintf(stderr, "test support: writeDataSet failed: %s\n", error.c_str());
        return false;
    }
    return true;
}

// Copies only .ra files, overwriting existing ones, and adds owner read and write so copies of
// read-only files can be changed. The result is -1 on the first error, including a source
// directory that cannot be listed, otherwise the number copied.
int copyDataFiles(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    int copied = 0;
    for (const auto& entry : fs::directory_iterator(from, ec)) {
        if (entry.path().extension() != ".ra")
            continue;
        const fs::path target = to / entry.path().filename();
        fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing, ec);
        if (ec)
            return -1;
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
        if (ec)
            return -1;
        ++copied;
    }
    return ec ? -1 : copied;
}

bool writeFixture(const fs::path& dir, WrittenNetwork* written) {
    return writeDataSetTo(dir, fixtureDataSet(), written);
}

namespace {
// A character that is not a hex digit reads as 0.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// A row of the file (UTF-8, the characters the screen shows) as the CP437
// bytes of its cells: the exact inverse of the display's writing, the PC
// symbols of 1..31 and 127 included. A character CP437 lacks (the file was
// not written by the display) reads as '?'.
std::string cp437OfRow(const std::string& utf8) {
    std::string row;
    for (size_t i = 0; i < utf8.size();) {
        uint32_t codePoint;
        i += static_cast<size_t>(utf8Decode(utf8.data() + i, static_cast<int>(utf8.size() - i), &codePoint));
        // A negative result means CP437 has no such character.
        const int byte = cp437FromUnicode(codePoint);
        row.push_back(static_cast<char>(byte < 0 ? '?' : byte));
    }
    return row;
}
}  // namespace

// NAME.txt: one line per text row (UTF-8), then "--", then one line of hex
// pairs (background, foreground) per row.
ScreenText readScreenText(const fs::path& txtPath) {
    ScreenText screen;
    const std::string text = readTextFile(txtPath);
    // A missing or empty file gives a screen with no rows.
    if (text.empty())
        return screen;
    std::vector<std::string> all;
    std::string line;
    // Unlike splitLines, a '\r' is kept as part of the line.
    for (char c : text) {
        if (c == '\n') {
            all.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        all.push_back(line);
    size_t i = 0;
    // Text rows run up to "--". Without it, every line is a text row and colours stays empty.
    for (; i < all.size() && all[i] != "--"; ++i)
        screen.rows.push_back(cp437OfRow(all[i]));
    if (i < all.size()) {
        // Stops once there are as many colour rows as text rows; extra lines are ignored.
        for (++i; i < all.size() && screen.colours.size() < screen.rows.size(); ++i) {
            std::vector<CellColour> row;
            // For each pair the second digit goes to CellColour's first member and the first digit
            // to its second, so "1F" gives {15, 1}. An odd last character is ignored.
            for (size_t k = 0; k + 1 < all[i].size(); k += 2)
                row.push_back(CellColour{static_cast<uint8_t>(hexDigit(all[i][k + 1])),
                                         static_cast<uint8_t>(hexDigit(all[i][k]))});
            screen.colours.push_back(std::move(row));
        }
    }
    return screen;
}

}  // namespace zwr::test
