// Feeds arbitrary bytes to the name-list reader, in memory: opens them as a
// list, walks the names by ordinal and finds keys. Whatever the bytes, the
// reader must stay inside its buffers and every returned name must fit its
// buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "names/namelist.h"

using namespace zwr;

namespace {

int ignore(int16_t) {
    return 0;
}

void checkName(const NameList* list, const char* name) {
    if (name != nullptr && std::strlen(name) >= list->maxNameLength)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NameList* list = nameListOpenBytes(data, size, 0, ignore);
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
