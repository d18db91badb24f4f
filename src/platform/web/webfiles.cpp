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
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern "C" std::FILE* __real_fopen(const char* path, const char* mode);

namespace {

// Files larger than this are read through the file system as before.
constexpr off_t largestCopied = 16 << 20;

bool readOnly(const char* mode) {
    return mode != nullptr && (std::strcmp(mode, "r") == 0 || std::strcmp(mode, "rb") == 0);
}

// A stream over a copy of the whole of the regular file open on `file`, or
// nullptr (the file then stays read through `file`).
std::FILE* copyToMemory(std::FILE* file) {
    struct stat st;
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        st.st_size > largestCopied)
        return nullptr;
    const size_t size = static_cast<size_t>(st.st_size);
    // "r+" on a buffer of its own: the stream reads `size` bytes, which are
    // written into it first (the C library frees the buffer at fclose).
    std::FILE* memory = fmemopen(nullptr, size, "r+");
    if (memory == nullptr)
        return nullptr;
    char chunk[4096];
    size_t copied = 0;
    while (copied < size) {
        const size_t got = std::fread(chunk, 1, sizeof chunk, file);
        if (got == 0 || std::fwrite(chunk, 1, got, memory) != got)
            break;
        copied += got;
    }
    if (copied != size || std::fflush(memory) != 0 || std::fseek(memory, 0, SEEK_SET) != 0) {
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
