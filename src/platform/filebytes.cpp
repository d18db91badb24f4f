// Whole files in memory.
#include "platform/filebytes.h"

namespace zwr {

// Reads the stream in 16 KiB chunks into the cleared vector until fread gives nothing, then
// reports success only if ferror is clear.
bool readStreamBytes(std::FILE* stream, std::vector<uint8_t>* bytes) {
    bytes->clear();
    uint8_t buffer[16384];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        bytes->insert(bytes->end(), buffer, buffer + got);
    return std::ferror(stream) == 0;
}

}  // namespace zwr
