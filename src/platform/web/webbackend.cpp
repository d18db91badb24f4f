// The web page's display backend: the framebuffer is drawn onto the page's
// canvas (one canvas pixel per adapter pixel, palette colours as RGBA; the
// page scales the canvas by a whole number, nearest neighbour), and keys come
// from the page's key events. Waiting for a key suspends the planner (Asyncify)
// until the page hands one over, so the planner's loop runs as it does natively.
#include "platform/web/webbackend.h"

#include <emscripten.h>

#include <memory>

#include "platform/backend.h"
#include "platform/webkeys.h"

EM_JS(void, webCanvasOpen, (int width, int height), { Module.zwrOpen(width, height); });
EM_JS(void, webCanvasClose, (), { Module.zwrClose(); });
EM_JS(void, webCanvasPresent, (const uint8_t* pixels, int width, int height, const uint8_t* paletteRgb),
      { Module.zwrPresent(pixels, width, height, paletteRgb); });
// The next key of the page, packed as webKeyPack gives it; waits for one.
EM_ASYNC_JS(uint32_t, webNextKey, (), { return await Module.zwrNextKey(); });

namespace {

class WebBackend : public DisplayBackend {
public:
    bool open(int width, int height) override {
        webCanvasOpen(width, height);
        return true;
    }
    void close() override { webCanvasClose(); }
    void present(const BackendFrame& frame) override {
        webCanvasPresent(frame.pixels, frame.width, frame.height, frame.paletteRgb);
    }
    // The page's input never ends: closing the tab ends the program with it.
    int waitByte() override {
        while (next >= count) {
            uint32_t packed = webNextKey();
            next = 0;
            count = webKeyBytes((int)(packed >> 24), packed & 0xFFFFFF, pending, (int)sizeof pending);
        }
        return pending[next++];
    }
    int inputEnd() const override { return 0; }

private:
    uint8_t pending[2];  // bytes of the key being read (an extended key has two)
    int count = 0;
    int next = 0;
};

}  // namespace

void registerWebBackend() {
    registerDisplayBackend("web", [] { return std::unique_ptr<DisplayBackend>(new WebBackend()); });
}
