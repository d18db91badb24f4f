// Console bytes of the web page's keys.
#include "platform/webkeys.h"

#include <cstring>
#include <string>

#include "platform/cp437.h"

namespace zwr {

int webKeyBytes(int key, uint32_t codePoint, uint8_t* out, int room) {
    if (room <= 0)
        return 0;
    auto one = [&](uint8_t b) {
        out[0] = b;
        return 1;
    };
    auto extended = [&](uint8_t scan) {
        if (room < 2)
            return 0;
        out[0] = 0;
        out[1] = scan;
        return 2;
    };
    switch (key) {
        case webKeyText: {
            // As the window types the character (one or two bytes: "IJ").
            std::string bytes;
            appendCp437Key(codePoint, &bytes);
            if (bytes.empty() || static_cast<uint8_t>(bytes[0]) < 32)
                return 0;  // no character; control characters come as named keys only
            if (bytes.size() > static_cast<size_t>(room))
                return 0;
            std::memcpy(out, bytes.data(), bytes.size());
            return static_cast<int>(bytes.size());
        }
        case webKeyEnter:
            return one(13);
        case webKeyTab:
            return one(9);
        case webKeyEscape:
            return one(27);
        case webKeyBackspace:
            return one(8);
        case webKeyF7:
            return extended(0x41);
        case webKeyUp:
            return extended(0x48);
        case webKeyDown:
            return extended(0x50);
        case webKeyPageUp:
            return extended(0x49);
        case webKeyPageDown:
            return extended(0x51);
        default:
            return 0;
    }
}

}  // namespace zwr
