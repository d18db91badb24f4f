// A file passed through a pipe: read once, front to back, by the one who
// feeds it (on a thread of its own), who sees every byte before it is passed
// on and may end the feed early; another reader opens `readerPath()` and
// reads only what was passed. The pages read are given back to the kernel
// behind the read, as a reader that reads a file once does.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace zwr {

class OsFileFeed {
public:
    // Opens the file and the pipe; `ok()` says whether both opened.
    explicit OsFileFeed(const std::string& path);
    ~OsFileFeed();
    OsFileFeed(const OsFileFeed&) = delete;
    OsFileFeed& operator=(const OsFileFeed&) = delete;

    bool ok() const { return opened_; }
    // The path by which the reader opens the pipe ("/dev/fd/N").
    const std::string& readerPath() const { return readerPath_; }

    // The feeder's side (one thread). Reads up to `n` bytes at the read
    // position into `out`: the number read, 0 at the end, -1 on an error.
    long read(char* out, size_t n);
    // Passes bytes on to the reader: false where it has gone (or on an
    // error). A write to a reader that has gone raises no signal.
    bool pass(const char* data, size_t n);
    // Ends the feed: the reader meets the end of its input.
    void end();

    // The reader's side, once it has opened the pipe or will not: lets go
    // of the pipe's reading end here, so that a feeder still passing bytes
    // stops once the reader has closed its own.
    void releaseReaderEnd();

private:
    int file_ = -1, readEnd_ = -1, writeEnd_ = -1;
    bool opened_ = false;
    std::string readerPath_;
    uint64_t readBytes_ = 0, droppedBytes_ = 0;
};

}  // namespace zwr
