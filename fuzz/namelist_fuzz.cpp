// Feeds arbitrary bytes to the name-list reader as a file: opens it, walks
// the names by ordinal and finds keys. Whatever the bytes, the reader must
// stay inside its buffers and every returned name must fit its buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "names/namelist.h"

using namespace zwr;

namespace {

std::string inputPath;

void removeInput() {
    if (!inputPath.empty())
        unlink(inputPath.c_str());
}

const std::string& pathForInput() {
    if (inputPath.empty()) {
        char pattern[] = "/tmp/namelist_fuzz_XXXXXX";
        int fd = mkstemp(pattern);
        if (fd >= 0)
            close(fd);
        inputPath = pattern;
        std::atexit(removeInput);
    }
    return inputPath;
}

int ignore(int16_t) {
    return 0;
}

void checkName(const NameList* list, const char* name) {
    if (name != nullptr && std::strlen(name) >= list->maxNameLength)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = pathForInput();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, file);
    std::fclose(file);

    NameList* list = nameListOpen(path.c_str(), 0, ignore);
    if (list == nullptr)
        return 0;
    int32_t count = nameListCount(list);
    int32_t limit = count < 300 ? count : 300;
    std::string keys[8];
    for (int32_t i = 0; i < limit; ++i) {
        const char* name = nameListByOrdinal(list, i);
        checkName(list, name);
        if (name != nullptr)
            keys[i % 8] = name;
        nameListOrdinal(list);
    }
    for (int32_t i = limit - 1; i >= 0; i -= 3)
        checkName(list, nameListByOrdinal(list, i));
    checkName(list, nameListByOrdinal(list, count - 1));
    checkName(list, nameListByOrdinal(list, count));
    checkName(list, nameListFind(list, nullptr));
    checkName(list, nameListFind(list, ""));
    for (const std::string& key : keys) {
        checkName(list, nameListFind(list, key.c_str()));
        nameListOrdinal(list);
        if (key.size() > 2)
            checkName(list, nameListFind(list, key.substr(0, 2).c_str()));
    }
    // A key from the input's last bytes.
    std::string tail(reinterpret_cast<const char*>(data) + (size > 12 ? size - 12 : 0),
                     size > 12 ? 12 : size);
    checkName(list, nameListFind(list, tail.c_str()));
    nameListClose(list);
    return 0;
}
