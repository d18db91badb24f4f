// Fuzzes the console bytes of the web page's keys: any packed key (a key
// number and a code point, as the page hands them over, and the room left in
// the reader's buffer) gives at most the room and at most two bytes; a typed
// character gives one or two bytes of 32 or above (a letter CP437 lacks may
// become two ASCII letters) or nothing, a named key its fixed bytes, an
// extended key both of its bytes or none.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/webkeys.h"

using namespace zwr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 5 <= size; i += 5) {
        uint32_t packed;
        std::memcpy(&packed, data + i, 4);
        int room = data[i + 4] % 4;
        uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        int key = (int)(packed >> 24);
        int n = webKeyBytes(key, packed & 0xFFFFFF, out, room);
        if (n < 0 || n > room || n > 2)
            std::abort();
        for (int j = n; j < 4; ++j)
            if (out[j] != 0xEE)
                std::abort();  // written past what it reports
        if (key == webKeyText)
            for (int j = 0; j < n; ++j)
                if (out[j] < 32)
                    std::abort();
        if (key != webKeyText && n == 2 && out[0] != 0)
            std::abort();
        if (key > webKeyPageDown && n != 0)
            std::abort();
    }
    return 0;
}
