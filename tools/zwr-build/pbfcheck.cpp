// OpenStreetMap import: PBF blob headers checked before libosmium reads
// them (see pbfcheck.h).
#include "zwr-build/pbfcheck.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <protozero/exception.hpp>
#include <protozero/pbf_reader.hpp>

#include "platform/osfeed.h"
#include "zwr-build/parts.h"

namespace zwr::build {

namespace {

const char* const untypedMessage = "PBF format error: a BlobHeader without a type";

// libosmium (2.19) compares the type of a PBF BlobHeader with strncmp even
// where the header has none, and then passes it a null pointer (undefined
// behaviour). Such a file is refused before libosmium reads it. The walk
// follows libosmium's framing and stops where libosmium stops with an error
// of its own. `bytesAt(offset, n, &bytes)` reads n bytes at offset, false
// where the input ends first.
template <typename BytesAt>
bool pbfBlobHeadersHaveTypes(BytesAt bytesAt) {
    constexpr uint32_t maxHeaderSize = 64 * 1024;
    constexpr uint64_t maxBlobSize = 32UL * 1024 * 1024;
    std::string bytes;
    uint64_t offset = 0;
    for (bool first = true;; first = false) {
        if (!bytesAt(offset, 4, &bytes))
            return true;  // the end
        // The size as libosmium reads it, from chars that may be signed.
        const uint32_t headerSize =
            static_cast<uint32_t>(bytes[3]) | (static_cast<uint32_t>(bytes[2]) << 8U) |
            (static_cast<uint32_t>(bytes[1]) << 16U) | (static_cast<uint32_t>(bytes[0]) << 24U);
        if (headerSize == 0 || headerSize > maxHeaderSize || !bytesAt(offset + 4, headerSize, &bytes))
            return true;
        bool typed = false;
        std::string type;
        size_t blobSize = 0;
        try {
            protozero::pbf_reader header(bytes.data(), bytes.size());
            while (header.next()) {
                if (header.tag_and_type() ==
                    protozero::tag_and_type(1, protozero::pbf_wire_type::length_delimited)) {
                    type = header.get_string();
                    typed = true;
                } else if (header.tag_and_type() ==
                           protozero::tag_and_type(3, protozero::pbf_wire_type::varint)) {
                    blobSize = static_cast<size_t>(header.get_int32());
                } else {
                    header.skip();
                }
            }
        } catch (const protozero::exception&) {
            return true;
        }
        if (blobSize == 0)
            return true;
        if (!typed)
            return false;
        if (std::strncmp(first ? "OSMHeader" : "OSMData", type.data(), type.size()) != 0 ||
            blobSize > maxBlobSize)
            return true;
        offset += 4 + headerSize + blobSize;
    }
}

// The same check on a PBF file or on an extract in memory; anything else
// passes.
void checkPbfBlobHeaders(const osmium::io::File& file) {
    if (file.format() != osmium::io::file_format::pbf ||
        file.compression() != osmium::io::file_compression::none)
        return;
    bool typed = true;
    if (file.buffer()) {
        const char* data = file.buffer();
        const uint64_t size = file.buffer_size();
        typed = pbfBlobHeadersHaveTypes([&](uint64_t offset, size_t n, std::string* out) {
            if (offset > size || n > size - offset)
                return false;
            out->assign(data + offset, n);
            return true;
        });
    } else {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file.filename(), ec))
            return;
        // Unbuffered, and read a window at a time: a blob's size and
        // header are one small read, not a refill of the stream's buffer
        // after every seek.
        std::ifstream in;
        in.rdbuf()->pubsetbuf(nullptr, 0);
        in.open(file.filename(), std::ios::binary);
        std::string window;
        uint64_t windowAt = 0;
        typed = pbfBlobHeadersHaveTypes([&](uint64_t offset, size_t n, std::string* out) {
            if (offset < windowAt || offset - windowAt + n > window.size()) {
                window.resize(std::max<size_t>(n, 256));
                in.clear();
                in.seekg(static_cast<std::streamoff>(offset));
                in.read(window.data(), static_cast<std::streamsize>(window.size()));
                window.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
                windowAt = offset;
                if (window.size() < n)
                    return false;
            }
            out->assign(window.data() + (offset - windowAt), n);
            return true;
        });
    }
    if (!typed)
        throw std::runtime_error(untypedMessage);
}

// A file passed on through `feed`, read a chunk at a time: the bytes before
// an offset are passed on only once the walk has asked for that offset (a
// blob's header is passed on only after it was checked), and a blob's body
// is passed on as it is read, never held whole.
class FeedWalk {
public:
    explicit FeedWalk(OsFileFeed& feed) : feed_(feed) {}

    // The walk's `bytesAt`: the bytes before `offset` passed on, then n
    // bytes at `offset`; false where the file ends first, or the reader has
    // gone.
    bool bytesAt(uint64_t offset, size_t n, std::string* out) {
        if (!passUpTo(offset))
            return false;
        while (held_.size() - (offset - heldAt_) < n)
            if (!readChunk())
                return false;
        out->assign(held_.data() + (offset - heldAt_), n);
        return true;
    }
    // The rest of the file passed on.
    void passRest() { passUpTo(UINT64_MAX); }

private:
    // Passes on the bytes up to `offset` (reading on where it lies beyond
    // what is held); false where the reader has gone, or the file ends
    // first.
    bool passUpTo(uint64_t offset) {
        while (passed_ < offset) {
            const uint64_t heldEnd = heldAt_ + held_.size();
            if (passed_ == heldEnd) {
                if (!readChunk())
                    return false;
                continue;
            }
            const uint64_t n = std::min(offset, heldEnd) - passed_;
            if (!feed_.pass(held_.data() + (passed_ - heldAt_), static_cast<size_t>(n))) {
                gone_ = true;
                return false;
            }
            passed_ += n;
        }
        return true;
    }
    // Reads the next chunk after what is held, first letting go of what
    // was passed on.
    bool readChunk() {
        if (gone_)
            return false;
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(passed_ - heldAt_));
        heldAt_ = passed_;
        const size_t before = held_.size();
        held_.resize(before + chunkBytes);
        const long got = feed_.read(held_.data() + before, chunkBytes);
        held_.resize(before + static_cast<size_t>(std::max(got, 0L)));
        return got > 0;
    }

    static constexpr size_t chunkBytes = 1 << 20;
    OsFileFeed& feed_;
    std::vector<char> held_;  // the file's bytes from heldAt_ on
    uint64_t heldAt_ = 0, passed_ = 0;
    bool gone_ = false;
};

}  // namespace

void readCheckedPbf(const osmium::io::File& file,
                    const std::function<void(const osmium::io::File& file, uint64_t size)>& read) {
    std::error_code ec;
    const bool onDisk = file.format() == osmium::io::file_format::pbf &&
                        file.compression() == osmium::io::file_compression::none && !file.buffer() &&
                        std::filesystem::is_regular_file(file.filename(), ec);
    const uint64_t size = onDisk ? std::filesystem::file_size(file.filename(), ec) : 0;
    OsFileFeed feed(onDisk ? file.filename() : std::string());
    bool typed = true;
    std::exception_ptr failed;  // the feeder's (out of memory)
    std::thread feeder;
    if (!onDisk || !feed.ok() || !startThread(&feeder, [&] {
            try {
                FeedWalk walk(feed);
                typed = pbfBlobHeadersHaveTypes(
                    [&](uint64_t offset, size_t n, std::string* out) { return walk.bytesAt(offset, n, out); });
                if (typed)
                    walk.passRest();
            } catch (...) {
                failed = std::current_exception();
            }
            feed.end();
        })) {
        checkPbfBlobHeaders(file);
        read(file, 0);
        return;
    }
    // Once the read is over, the pipe's reading end is let go of (so that a
    // feeder still passing bytes to a reader that failed stops), the feeder
    // waited for, and what it found thrown first.
    auto finish = [&] {
        feed.releaseReaderEnd();
        feeder.join();
        if (failed)
            std::rethrow_exception(failed);
        if (!typed)
            throw std::runtime_error(untypedMessage);
    };
    try {
        read(osmium::io::File(feed.readerPath(), "pbf"), size);
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

}  // namespace zwr::build
