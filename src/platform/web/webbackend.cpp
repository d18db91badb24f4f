// The web page's display backend: the framebuffer is drawn onto the page's
// canvas, and keys come from the page's key events as the window backend's
// console bytes. Waiting for a key suspends the planner (Asyncify) until the
// page hands one over, so the planner's loop runs as it does natively.
#include "platform/web/webbackend.h"

#include <memory>

#include "platform/backend.h"
#include "platform/web/webcanvas.h"
#include "platform/webkeys.h"

namespace zwr {

namespace {

class WebBackend : public DisplayBackend {
public:
    bool open(int width, int height) override {
        webCanvasOpen(width, height);
        return true;
    }
    void close() override { webCanvasClose(); }
    void present(const BackendFrame& frame) override {
        webCanvasShow(frame.pixels, frame.width, frame.height, frame.paletteRgb);
    }
    // The page's input never ends: closing the tab ends the program with it.
    int waitByte() override {
        while (next >= count) {
            uint32_t packed = webNextKey();
            next = 0;
            count = webKeyBytes(static_cast<int>(packed >> 24), packed & 0xFFFFFF, pending,
                                static_cast<int>(sizeof pending));
        }
        return pending[next++];
    }
    int inputEnd() const override { return 0; }

private:
    uint8_t pending[2] = {0, 0};  // bytes of the key being read (an extended key has two)
    int count = 0;
    int next = 0;
};

}  // namespace

void registerWebBackend() {
    registerDisplayBackend("web", [] { return std::unique_ptr<DisplayBackend>(new WebBackend()); });
}

}  // namespace zwr
