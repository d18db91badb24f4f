// The page's files read from the module's memory. Every fseek and fread on a
// stream of the page's file system is a call out of the module into the
// file system's JavaScript (a seek, then the C library's buffer refilled in
// two reads), and the planner reads its indexes and name lists a few bytes
// at a seek: about a hundred seeks for a route, which took as long as the
// route's search. A file opened for reading alone is therefore read whole at
// its opening into a stream over memory (fmemopen), on which seeks and reads
// stay in the module. The stream holds the bytes the file had when it was
// opened, as a stream of an open file keeps reading the file it opened when
// the name is replaced (the planner's files are replaced through a rename).
//
// The build sends every call of fopen to __wrap_fopen below (the linker's
// --wrap=fopen); __real_fopen is the C library's own.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" std::FILE* __real_fopen(const char* path, const char* mode);

namespace {

// Files larger than this are read through the file system as before.
constexpr size_t largestCopied = 16 << 20;

bool readOnly(const char* mode) {
    return mode != nullptr && (std::strcmp(mode, "r") == 0 || std::strcmp(mode, "rb") == 0);
}

// A stream over a copy of the whole of what `file` holds from its start, or
// nullptr (the file is then read through `file` again from its start): for an
// empty file, a file larger than largestCopied, and one that cannot be read
// (a directory). The file is read to its end rather than measured first: a
// stat looks its path up in the file system once more.
std::FILE* copyToMemory(std::FILE* file) {
    std::vector<char> bytes;
    constexpr size_t chunk = 64 << 10;
    for (;;) {
        const size_t had = bytes.size();
        if (had >= largestCopied)
            return nullptr;
        bytes.resize(had + chunk);
        const size_t got = std::fread(bytes.data() + had, 1, chunk, file);
        bytes.resize(had + got);
        if (got < chunk)
            break;
    }
    if (std::ferror(file) || bytes.empty())
        return nullptr;
    // "r+" on a buffer of its own: the stream reads as many bytes as the
    // file held, which are written into it first (fclose frees the buffer).
    std::FILE* memory = fmemopen(nullptr, bytes.size(), "r+");
    if (memory == nullptr)
        return nullptr;
    if (std::fwrite(bytes.data(), 1, bytes.size(), memory) != bytes.size() || std::fflush(memory) != 0 ||
        std::fseek(memory, 0, SEEK_SET) != 0) {
        std::fclose(memory);
        return nullptr;
    }
    return memory;
}

}  // namespace

extern "C" std::FILE* __wrap_fopen(const char* path, const char* mode) {
    std::FILE* file = __real_fopen(path, mode);
    if (file == nullptr || !readOnly(mode))
        return file;
    const int savedErrno = errno;
    std::FILE* memory = copyToMemory(file);
    if (memory == nullptr) {
        std::rewind(file);
        errno = savedErrno;
        return file;
    }
    std::fclose(file);
    errno = savedErrno;
    return memory;
}
