// The first parallel printer port as a byte sink: a file or device path, a
// command the bytes are piped to, or the system's default printer through the
// installed print system.
#include "platform/printerport.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>
#include <vector>

#include "platform/cp437.h"

extern char** environ;

namespace zwr {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t statusReady = printerNotBusy | printerSelected;  // 0x90
constexpr char defaultTitle[] = "ZWR route";
// Bytes gathered before they are written to a command's pipe.
constexpr size_t pipeChunk = 4096;

enum class Sink { none, file, command, printSystem };

struct PrinterPort {
    Sink sink = Sink::none;
    std::FILE* stream = nullptr;  // the file sink
    int pipeFd = -1;              // the command's standard input (our end, non-blocking)
    pid_t child = -1;             // the command of the current job
    bool utf8 = false;            // the job's bytes are converted to UTF-8
    std::string pending;          // CP437 bytes not written yet (all of a print-system job)
    Clock::time_point deadline;   // a command job gives up waiting after this
    bool failed = false;          // the job has lost bytes (or could not start)
    bool absent = false;          // no printer configured and no default printer
    bool exitHookSet = false;
    std::string title = defaultTitle;
    const PrintSystem* printSystem = nullptr;
    int commandWaitMs = 5000;
    std::vector<pid_t> running;  // commands handed over, not reaped yet
};

PrinterPort port;

void flushAtExit() {
    printerPortFlush();
}

// Reaps the commands handed over that have ended since, without waiting.
void reapRunning() {
    std::erase_if(port.running, [](pid_t pid) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

// Whether the job's bytes go out in UTF-8: ZWR_PRINTER_ENCODING decides when
// it names an encoding, else a path keeps CP437 and the rest get UTF-8.
bool jobInUtf8(Sink sink) {
    const char* setting = std::getenv("ZWR_PRINTER_ENCODING");
    if (setting && (strcasecmp(setting, "utf-8") == 0 || strcasecmp(setting, "utf8") == 0))
        return true;
    if (setting && strcasecmp(setting, "cp437") == 0)
        return false;
    return sink != Sink::file;
}

// The job's bytes in the encoding they go out in; control codes (line feed,
// carriage return, form feed) stay themselves in both.
std::string encoded(std::string_view cp437, bool utf8) {
    return utf8 ? cp437ToUtf8(cp437, Cp437Controls::keep) : std::string(cp437);
}

// Starts `command` through /bin/sh with its standard input on a new pipe and
// its standard output and error on /dev/null, so that nothing it says reaches
// the planner's screen or terminal. No other descriptor of the planner is
// passed on. 0 when started.
int startCommand(const char* command) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The child starts with the default SIGPIPE action even though the
    // planner ignores it.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    char sh[] = "/bin/sh", dashC[] = "-c";
    char* argv[] = {sh, dashC, const_cast<char*>(command), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(fds[0]);
    if (rc != 0) {
        close(fds[1]);
        return -1;
    }
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    port.pipeFd = fds[1];
    port.child = pid;
    return 0;
}

int remainingMs() {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(port.deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Writes the pending bytes to the command's pipe, waiting for room until the
// job's deadline. A command that ended or stopped reading loses the job.
void drainPipe() {
    const std::string bytes = encoded(port.pending, port.utf8);
    size_t done = 0;
    while (!port.failed && done < bytes.size()) {
        const ssize_t n = write(port.pipeFd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{port.pipeFd, POLLOUT, 0};
            const int ms = remainingMs();
            if (ms == 0 || poll(&p, 1, ms) <= 0 || (p.revents & (POLLERR | POLLHUP)) != 0)
                port.failed = true;
        } else {
            port.failed = true;  // EPIPE: the command no longer reads
        }
    }
    port.pending.clear();
}

// Waits for the job's command until the deadline. 0 when it ended with status
// 0 or is still running (then it is left to finish and reaped later), -1 when
// it failed.
int awaitCommand() {
    const pid_t pid = port.child;
    port.child = -1;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
        if (r < 0 && errno != EINTR)
            return -1;
        if (r == 0 && remainingMs() == 0) {
            port.running.push_back(pid);
            return 0;
        }
        // Short naps keep the wait bounded without a signal handler.
        timespec nap{0, 5 * 1000 * 1000};
        nanosleep(&nap, nullptr);
    }
}

// Opens the sink of the current job if it is not open yet. 0 when open.
int openSink() {
    if (port.sink != Sink::none)
        return 0;
    if (port.failed || port.absent)
        return -1;
    const char* setting = std::getenv("ZWR_PRINTER");
    if (setting && *setting) {
        if (setting[0] == '|') {
            const char* command = setting + 1;
            // A command that ends early must not take the planner down with it.
            std::signal(SIGPIPE, SIG_IGN);
            port.deadline = Clock::now() + std::chrono::milliseconds(port.commandWaitMs);
            if (!*command || startCommand(command) != 0) {
                port.failed = true;
                return -1;
            }
            port.sink = Sink::command;
        } else {
            port.stream = std::fopen(setting, "abe");
            if (!port.stream) {
                port.failed = true;
                return -1;
            }
            port.sink = Sink::file;
        }
    } else if (port.printSystem && port.printSystem->ready()) {
        port.sink = Sink::printSystem;
    } else {
        port.absent = true;
        return -1;
    }
    port.utf8 = jobInUtf8(port.sink);
    if (!port.exitHookSet) {
        std::atexit(flushAtExit);
        port.exitHookSet = true;
    }
    return 0;
}

}  // namespace

// The port is ready when its sink can take bytes: a path is opened now (so a
// path that cannot be opened reports an I/O error), a command is started only
// by the first byte, so that checking the port prints no empty job; the
// default printer is asked whether it exists and accepts jobs.
uint8_t printerPortStatus() {
    reapRunning();
    if (port.sink != Sink::none)
        return port.failed ? printerIoError : statusReady;
    port.failed = false;  // a sink that failed or was missing before is tried afresh
    port.absent = false;
    const char* setting = std::getenv("ZWR_PRINTER");
    if (setting && *setting) {
        if (setting[0] == '|')
            return setting[1] ? statusReady : printerIoError;
        return openSink() == 0 ? statusReady : printerIoError;
    }
    return port.printSystem && port.printSystem->ready() ? statusReady : printerTimeOut;
}

uint8_t printerPortWrite(uint8_t byte) {
    if (openSink() != 0)
        return port.failed ? printerIoError : printerTimeOut;
    if (port.failed)
        return printerIoError;  // the job is lost; keep the bytes away
    switch (port.sink) {
        case Sink::file:
            if (port.utf8) {
                const char c = static_cast<char>(byte);
                const std::string bytes = encoded(std::string_view(&c, 1), true);
                if (std::fwrite(bytes.data(), 1, bytes.size(), port.stream) != bytes.size())
                    port.failed = true;
            } else if (std::fputc(byte, port.stream) == EOF) {
                port.failed = true;
            }
            break;
        case Sink::command:
            port.pending.push_back(static_cast<char>(byte));
            if (port.pending.size() >= pipeChunk)
                drainPipe();
            break;
        case Sink::printSystem:
            port.pending.push_back(static_cast<char>(byte));
            break;
        case Sink::none:
            break;
    }
    return port.failed ? printerIoError : statusReady;
}

int printerPortFlush() {
    reapRunning();
    // Bytes were written while the sink could not be opened: the job is lost.
    bool lost = port.failed || port.absent;
    switch (port.sink) {
        case Sink::file:
            if (std::fclose(port.stream) != 0)
                lost = true;
            break;
        case Sink::command:
            drainPipe();
            lost = lost || port.failed;
            close(port.pipeFd);
            if (awaitCommand() != 0)
                lost = true;
            break;
        case Sink::printSystem:
            if (!lost) {
                const std::string text = encoded(port.pending, port.utf8);
                if (port.printSystem->submit(port.title.c_str(), text.data(), text.size()) != 0)
                    lost = true;
            }
            break;
        case Sink::none:
            break;
    }
    port.stream = nullptr;
    port.pipeFd = -1;
    port.child = -1;
    port.pending.clear();
    port.pending.shrink_to_fit();
    port.sink = Sink::none;
    port.failed = false;
    port.absent = false;
    port.title = defaultTitle;
    return lost ? -1 : 0;
}

void printerPortSetJobTitle(const char* title) {
    port.title = title && *title ? title : defaultTitle;
}

void printerPortUsePrintSystem(const PrintSystem* system) {
    port.printSystem = system;
}

void printerPortSetCommandWait(int milliseconds) {
    port.commandWaitMs = std::max(0, milliseconds);
}

int printerPortRunningCommands() {
    reapRunning();
    return static_cast<int>(port.running.size());
}

}  // namespace zwr
