// File services of the operating system.
#include "platform/osfile.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace zwr {

int osSyncFile(std::FILE* stream) {
    if (!stream)
        return -1;
    if (std::fflush(stream) != 0)
        return -1;
    return fsync(fileno(stream)) == 0 ? 0 : -1;
}

int osReplaceFile(const char* from, const char* to) {
    if (!from || !to)
        return -1;
    return std::rename(from, to) == 0 ? 0 : -1;
}

int osRemoveFile(const char* path) {
    if (!path)
        return -1;
    if (unlink(path) == 0 || errno == ENOENT)
        return 0;
    return -1;
}

}  // namespace zwr
