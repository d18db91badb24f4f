// Fuzzes the key scripts of the headless display: the parser turns any text
// into console bytes and snapshot names. Every item is a byte or a bounded,
// terminated name, a script never gives more items than it has bytes, and a
// text of plain printable ASCII without '<' gives its own bytes, any text
// without tokens and line ends the bytes the keyboard types for it. The keyboard
// loads a script from its file in slices: read key by key, it must give the
// same bytes as the whole text parsed at once.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/keyscript.h"

using namespace zwr;

namespace {

const std::string& scriptPath() {
    static std::string path = [] {
        std::string p = fuzzsupport::makeTempDir("keyscript-fuzz") + "/keys.txt";
        setenv("ZWR_DISPLAY", "headless", 1);
        setenv("ZWR_KEYS", p.c_str(), 1);
        return p;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<KeyScriptItem> items;
    keyScriptParse(reinterpret_cast<const char*>(data), size, &items);
    if (items.size() > size)
        std::abort();
    for (const KeyScriptItem& item : items) {
        if (strnlen(item.snapName, sizeof item.snapName) >= sizeof item.snapName)
            std::abort();
        if (item.snapName[0] != 0 && item.byte != 0)
            std::abort();
    }
    // A text without tokens and line ends is typed as the keyboard types it.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (text.find_first_of("<\r\n") == std::string_view::npos) {
        const std::string keys = utf8ToCp437Keys(text);
        if (items.size() != keys.size())
            std::abort();
        for (size_t i = 0; i < keys.size(); ++i)
            if (items[i].byte != static_cast<uint8_t>(keys[i]) || items[i].snapName[0] != 0)
                std::abort();
    }
    bool plain = true;
    for (size_t i = 0; i < size && plain; ++i)
        plain = data[i] >= 0x20 && data[i] < 0x7F && data[i] != '<';
    if (plain) {
        if (items.size() != size)
            std::abort();
        for (size_t i = 0; i < size; ++i)
            if (items[i].byte != data[i] || items[i].snapName[0] != 0)
                std::abort();
    }

    // The same text (without snapshots, which would write files) from the
    // script file, key by key; the keys stop before the script runs out.
    std::string script(reinterpret_cast<const char*>(data), size);
    for (size_t at = script.find("<snap"); at != std::string::npos; at = script.find("<snap", at + 1))
        script[at + 1] = 'x';
    items.clear();
    keyScriptParse(script.data(), script.size(), &items);
    if (!fuzzsupport::writeFile(scriptPath(), script))
        return 0;
    keyboardResetScript();
    for (const KeyScriptItem& item : items)
        if (keyboardReadByte() != item.byte)
            std::abort();
    keyboardResetScript();
    return 0;
}
