// Fuzzes the key scripts of the headless display: the parser turns any text
// into console bytes and snapshot names. Every item is a byte or a bounded,
// terminated name, a script never gives more items than it has bytes, and a
// text of plain printable ASCII without '<' gives its own bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/keyscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<KeyScriptItem> items;
    keyScriptParse(reinterpret_cast<const char*>(data), size, &items);
    if (items.size() > size) std::abort();
    for (const KeyScriptItem& item : items) {
        if (strnlen(item.snapName, sizeof item.snapName) >= sizeof item.snapName) std::abort();
        if (item.snapName[0] != 0 && item.byte != 0) std::abort();
    }
    bool plain = true;
    for (size_t i = 0; i < size && plain; ++i) plain = data[i] >= 0x20 && data[i] < 0x7F && data[i] != '<';
    if (plain) {
        if (items.size() != size) std::abort();
        for (size_t i = 0; i < size; ++i)
            if (items[i].byte != data[i] || items[i].snapName[0] != 0) std::abort();
    }
    return 0;
}
