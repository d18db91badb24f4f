// The planner in a real SDL window on a virtual X display (Xvfb), driven by
// xdotool: it opens its window, takes typed keys, computes a trip and ends on
// Esc J with its route leg file removed.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "support/planner_run.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An Xvfb server on a display number it chooses itself (-displayfd).
class VirtualDisplay {
public:
    VirtualDisplay() {
        int fds[2];
        if (::pipe(fds) != 0) return;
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
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                     "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(fds[1]);
        // The server writes its display number once it accepts clients.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (::poll(&p, 1, 200) <= 0) continue;
            char c;
            const ssize_t n = ::read(fds[0], &c, 1);
            if (n <= 0) break;
            if (c == '\n') break;
            number += c;
        }
        ::close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            for (int i = 0; i < 50 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(20ms);
            if (::waitpid(pid_, &status, WNOHANG) == 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
            }
        }
    }
    bool ok() const { return !name_.empty(); }
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// Runs xdotool on the display; returns its output.
zwrtest::RunResult xdotool(const std::string& display, const fs::path& dir, std::vector<std::string> args) {
    zwrtest::RunOptions o;
    o.program = "/usr/bin/xdotool";
    o.display = "";
    o.adapter = "";
    o.keys.reset();
    o.args = std::move(args);
    o.env = {{"DISPLAY", display}};
    o.timeoutSeconds = 20;
    return zwrtest::runPlanner(dir, o);
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return condition();
}

TEST(Xvfb, WindowTakesTypedTripAndEndsOnEscJ) {
    if (::access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
    VirtualDisplay display;
    if (!display.ok()) GTEST_SKIP() << "Xvfb could not start";

    zwrtest::TempDir dir("xvfb");
    ASSERT_TRUE(zwrtest::writeFixture(dir.path()));
    zwrtest::TempDir tools("xvfb-tools");

    zwrtest::RunResult planner;
    std::thread run([&] {
        zwrtest::RunOptions o;
        o.display = "";  // the SDL window backend
        o.keys.reset();
        o.env = {{"DISPLAY", display.name()}};
        // Under the sanitizers: the X and D-Bus client libraries keep memory
        // to the end of the process, which the leak checker would report as
        // the planner's. Leaks of the planner itself are checked by the
        // headless runs.
        const char* asan = std::getenv("ASAN_OPTIONS");
        o.env.emplace_back("ASAN_OPTIONS", std::string(asan ? asan : "") + (asan && *asan ? ":" : "") +
                                               "detect_leaks=0");
        o.timeoutSeconds = 90;
        planner = zwrtest::runPlanner(dir.path(), o);
    });

    std::string window;
    const bool found = waitFor(
        [&] {
            const zwrtest::RunResult r = xdotool(display.name(), tools.path(), {"search", "--name", "^ZWR Routeplanner$"});
            const auto lines = zwrtest::splitLines(r.out);
            if (r.exitStatus != 0 || lines.empty()) return false;
            window = lines.front();
            return true;
        },
        30s);
    if (!found) {
        run.join();
        FAIL() << "no planner window appeared\n" << planner.describe();
    }

    auto send = [&](std::vector<std::string> args) {
        const zwrtest::RunResult r = xdotool(display.name(), tools.path(), std::move(args));
        EXPECT_EQ(r.exitStatus, 0) << r.describe();
    };
    send({"windowfocus", "--sync", window});
    // Any key past the intro page; then the trip, a key at a time.
    send({"key", "--delay", "50", "space"});
    std::this_thread::sleep_for(300ms);
    send({"type", "--delay", "60", "Amst"});
    send({"key", "Return"});
    send({"type", "--delay", "60", "Utr"});
    send({"key", "Return"});

    // The route was taken: its leg file stands in the planner's directory.
    const fs::path leg = dir.path() / "maprte00.00";
    EXPECT_TRUE(waitFor([&] { return fs::exists(leg); }, 20s)) << "the route was not stored";

    send({"key", "Escape"});
    std::this_thread::sleep_for(200ms);
    send({"type", "J"});
    run.join();

    EXPECT_EQ(planner.exitStatus, 0) << planner.describe();
    EXPECT_FALSE(planner.timedOut);
    EXPECT_FALSE(fs::exists(leg));
}

}  // namespace
