// A file passed through a pipe (see osfeed.h).
#include "platform/osfeed.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace zwr {

namespace {

// The pipe holds this much, so that the feeder and the reader take turns
// seldom (where the system allows it; else its default).
constexpr int pipeBytes = 1 << 20;
// The pages read are given back every this many bytes.
constexpr uint64_t dropEvery = 8 << 20;

}  // namespace

OsFileFeed::OsFileFeed(const std::string& path) {
    file_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int fds[2];
    if (file_ < 0 || ::pipe2(fds, O_CLOEXEC) != 0)
        return;
    readEnd_ = fds[0];
    writeEnd_ = fds[1];
#ifdef F_SETPIPE_SZ
    ::fcntl(writeEnd_, F_SETPIPE_SZ, pipeBytes);
#endif
    ::posix_fadvise(file_, 0, 0, POSIX_FADV_SEQUENTIAL);
    readerPath_ = "/dev/fd/" + std::to_string(readEnd_);
    opened_ = true;
}

OsFileFeed::~OsFileFeed() {
    for (int fd : {file_, readEnd_, writeEnd_})
        if (fd >= 0)
            ::close(fd);
}

long OsFileFeed::read(char* out, size_t n) {
    for (;;) {
        const ssize_t got = ::read(file_, out, n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got > 0) {
            readBytes_ += static_cast<uint64_t>(got);
            if (readBytes_ - droppedBytes_ >= dropEvery) {
                ::posix_fadvise(file_, 0, static_cast<off_t>(readBytes_), POSIX_FADV_DONTNEED);
                droppedBytes_ = readBytes_;
            }
        }
        return got;
    }
}

bool OsFileFeed::pass(const char* data, size_t n) {
    // A reader that has gone makes write() fail with EPIPE; the signal it
    // would also raise is held back on this thread and taken after.
    sigset_t pipeSignal, before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    bool ok = true;
    while (n > 0) {
        const ssize_t put = ::write(writeEnd_, data, n);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            ok = false;
            break;
        }
        data += put;
        n -= static_cast<size_t>(put);
    }
    if (!ok && errno == EPIPE) {
        const timespec now{0, 0};
        sigtimedwait(&pipeSignal, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return ok;
}

void OsFileFeed::end() {
    ::posix_fadvise(file_, 0, static_cast<off_t>(readBytes_), POSIX_FADV_DONTNEED);
    if (writeEnd_ >= 0)
        ::close(writeEnd_);
    writeEnd_ = -1;
}

void OsFileFeed::releaseReaderEnd() {
    if (readEnd_ >= 0)
        ::close(readEnd_);
    readEnd_ = -1;
}

}  // namespace zwr
