// The native planner's side of the web page's latency figures: the planner's
// main loop on a backend that hands it the keys of the command line at once
// and times, for each key, the span from handing it over to the planner's
// next wait for a key (the frame presented before it), as the page times a
// key from its arrival to the planner waiting again with the frame drawn.
// Presenting converts the whole frame to 32-bit pixels, as the window
// backend does before it hands the frame to SDL (the upload to the screen,
// which needs a display, is not timed).
//
//   web_latency_native KEYS     (run in a data directory)
//
// KEYS are characters and named keys in angle brackets (<Enter>, <Tab>,
// <Esc>), as the web test writes them. Prints the milliseconds of each key on
// one line when the keys have run out (the planner then ends).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/webkeys.h"
#include "shell/mainloop.h"

using namespace zwr;

namespace {

using Clock = std::chrono::steady_clock;

std::vector<uint32_t> keys;  // packed as the page packs them
std::vector<double> spans;   // ms of each key

void printSpans() {
    for (size_t i = 0; i < spans.size(); ++i)
        std::printf("%s%.3f", i ? " " : "", spans[i]);
    std::printf("\n");
    std::fflush(stdout);
}

class TimedBackend : public DisplayBackend {
public:
    bool open(int, int) override { return true; }
    void close() override {}
    void present(const BackendFrame& frame) override {
        uint32_t colours[256];
        for (int i = 0; i < 256; ++i) {
            const int k = i & 15;
            colours[i] = 0xFF000000u | static_cast<uint32_t>(frame.paletteRgb[3 * k]) << 16 |
                         static_cast<uint32_t>(frame.paletteRgb[3 * k + 1]) << 8 | frame.paletteRgb[3 * k + 2];
        }
        pixels.resize(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = colours[frame.pixels[i]];
    }
    int waitByte() override {
        while (next >= count) {
            const Clock::time_point now = Clock::now();
            if (timing)
                spans.push_back(std::chrono::duration<double, std::milli>(now - given).count());
            if (keyIndex >= keys.size()) {
                timing = false;
                return -1;
            }
            const uint32_t packed = keys[keyIndex++];
            next = 0;
            count = webKeyBytes(static_cast<int>(packed >> 24), packed & 0xFFFFFF, pending,
                                static_cast<int>(sizeof pending));
            given = Clock::now();
            timing = true;
        }
        return pending[next++];
    }
    int inputEnd() const override { return keyIndex >= keys.size() && next >= count ? 1 : 0; }

private:
    std::vector<uint32_t> pixels;  // the frame as the window would upload it
    uint8_t pending[2] = {0, 0};
    int count = 0;
    int next = 0;
    size_t keyIndex = 0;
    bool timing = false;
    Clock::time_point given;
};

bool parseKeys(const char* text) {
    static const struct {
        const char* name;
        int key;
    } named[] = {{"<Enter>", webKeyEnter}, {"<Tab>", webKeyTab}, {"<Esc>", webKeyEscape},
                 {"<Backspace>", webKeyBackspace}, {"<F7>", webKeyF7}};
    while (*text) {
        bool found = false;
        for (const auto& n : named) {
            const size_t length = std::strlen(n.name);
            if (std::strncmp(text, n.name, length) == 0) {
                keys.push_back(webKeyPack(n.key, 0));
                text += length;
                found = true;
            }
        }
        if (!found) {
            if (static_cast<unsigned char>(*text) >= 0x80)
                return false;  // ASCII only
            keys.push_back(webKeyPack(webKeyText, static_cast<unsigned char>(*text++)));
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || !parseKeys(argv[1])) {
        std::fprintf(stderr, "usage: web_latency_native KEYS (ASCII and <Enter>, <Tab>, <Esc>, ...)\n");
        return 2;
    }
    registerDisplayBackend("timed", [] { return std::unique_ptr<DisplayBackend>(new TimedBackend()); });
    setenv("ZWR_DISPLAY", "timed", 1);
    std::atexit(printSpans);
    char* planner[] = {argv[0], nullptr};
    mainLoop(1, planner);
}
