// Fuzzes the text that goes to a terminal (src/platform/printable.cpp) with
// any bytes as an argument or a name: the escaped and the replaced text are
// printable UTF-8, the escaping can be read back to the bytes given, and
// dropping the controls only ever removes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/printable.h"

namespace {

// Reads escapeForMessage's output back: "\xNN" and "\\" to their bytes.
std::string unescape(const std::string& text) {
    std::string out;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\\') {
            out.push_back(text[at]);
            continue;
        }
        if (text[at + 1] == '\\') {
            out.push_back('\\');
            ++at;
            continue;
        }
        out.push_back(static_cast<char>(std::strtol(text.substr(at + 2, 2).c_str(), nullptr, 16)));
        at += 3;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string escaped = zwr::escapeForMessage(text);
    if (!zwr::isPrintableText(escaped) || unescape(escaped) != text)
        std::abort();
    const std::string replaced = zwr::replaceControls(text, '?', "\n");
    for (size_t from = 0;;) {
        const size_t end = replaced.find('\n', from);
        if (!zwr::isPrintableText(std::string_view(replaced).substr(from, end - from)))
            std::abort();
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    if (zwr::withoutControls(text).size() > size)
        std::abort();
    return 0;
}
