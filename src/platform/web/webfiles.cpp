// The page's files read from the module's memory. Every fseek and fread on a
// stream of the page's file system is a call out of the module into the
// file system's JavaScript (a seek, then the C library's buffer refilled in
// two reads), and the planner reads its indexes and name lists a few bytes
// at a seek: about a hundred seeks for a route, which took as long as the
// route's search. A small file opened for reading alone (largestCopied) is
// therefore read whole at its opening into a stream over memory (fmemopen),
// on which seeks and reads stay in the module. The stream holds the bytes the
// file had when it was opened, as a stream of an open file keeps reading the
// file it opened when the name is replaced (the planner's files are replaced
// through a rename).
//
// The build sends every call of fopen to __wrap_fopen below (the linker's
// --wrap=fopen); __real_fopen is the C library's own.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" std::FILE* __real_fopen(const char* path, const char* mode);

namespace {

// Files larger than this are read through the file system as before. The
// planner's look-ups seek in files of a few kilobytes (the indexes, name
// lists, border and legs of the bundled data set); a larger file, such as the
// extra place names, whose look-ups open it to read one record, would cost
// more to copy at each opening than its reads do.
constexpr long largestCopied = 32 << 10;

bool readOnly(const char* mode) {
    return mode != nullptr && (std::strcmp(mode, "r") == 0 || std::strcmp(mode, "rb") == 0);
}

// A stream over a copy of the whole of the file open on `file`, or nullptr
// (the file is then read through `file` from its start): for an empty file,
// one larger than largestCopied, and one that cannot be read (a directory).
// The size is taken from the stream (a seek to its end) rather than by a
// stat, which looks the path up in the file system once more.
std::FILE* copyToMemory(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0)
        return nullptr;
    const long size = std::ftell(file);
    if (size <= 0 || size > largestCopied || std::fseek(file, 0, SEEK_SET) != 0)
        return nullptr;
    std::vector<char> bytes(static_cast<size_t>(size));
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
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
