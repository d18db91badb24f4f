// Standard output flushed, closed and checked when the program ends.
#include "cli/output.h"

#include <cerrno>
#include <csignal>
#include <signal.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zwr::cli {

namespace {

const char* programName = "zwr";

// Whether standard output is a pipe or socket whose reading end is closed
// (poll reports an error on such a writing end).
bool readerGone() {
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))
        return false;
    pollfd p{STDOUT_FILENO, 0, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP)) != 0;
}

void closeStandardOutput() {
    // A write that failed earlier left the stream's error flag; the bytes
    // still buffered are written by the close. A descriptor that was never
    // open (">&-") with nothing to write is no failure.
    const bool pending = __fpending(stdout) != 0;
    const bool failedBefore = std::ferror(stdout) != 0;
    const bool gone = failedBefore && readerGone();  // asked while the descriptor is open
    errno = 0;
    // The flush writes what is buffered (again, after a failed write) and
    // tells why it cannot; the close then tells about the descriptor.
    const bool flushFailed = std::fflush(stdout) != 0;
    int error = flushFailed ? errno : 0;
    errno = 0;
    const bool closeFailed = std::fclose(stdout) != 0;
    if (error == 0)
        error = errno;
    if (!failedBefore && !flushFailed && !(closeFailed && (pending || error != EBADF)))
        return;
    if (error == 0 && gone)
        error = EPIPE;  // told when the earlier write failed; errno has moved on
    if (error == EPIPE) {
        // The reader went away: end as a filter does, by the signal (given
        // its default action and unblocked for that).
        std::signal(SIGPIPE, SIG_DFL);
        sigset_t pipeOnly;
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        sigprocmask(SIG_UNBLOCK, &pipeOnly, nullptr);
        std::raise(SIGPIPE);
    }
    if (error != 0)
        std::fprintf(stderr, "%s: standard output: %s\n", programName, std::strerror(error));
    else
        std::fprintf(stderr, "%s: standard output could not be written\n", programName);
    _exit(1);
}

}  // namespace

void checkStandardOutputAtExit(const char* program) {
    programName = program;
    std::signal(SIGPIPE, SIG_DFL);
    // Once, also where a main runs more than once in one process (the web
    // page runs zwr-settings' main for its settings panel).
    static const bool registered = std::atexit(closeStandardOutput) == 0;
    (void)registered;
}

}  // namespace zwr::cli
