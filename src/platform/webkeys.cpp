// Console bytes of the web page's keys.
#include "platform/webkeys.h"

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
            int byte = cp437FromUnicode(codePoint);
            if (byte < 0)
                return one('?');  // a character code page 437 lacks
            if (byte < 32)
                return 0;  // control characters come as named keys only
            return one(static_cast<uint8_t>(byte));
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
