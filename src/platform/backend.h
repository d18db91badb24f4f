// The seam below the display adapter: a backend shows the adapter's
// framebuffer and supplies the console key bytes. The planner never sees a
// backend; it draws through display.h and reads keys through keyboard.h.
//
// Backends are registered by name and one is chosen when a graphics mode is
// set (or, before any mode was set, when the first key is read): ZWR_DISPLAY
// names it, unset or empty means "window". "headless" (the key script of
// ZWR_KEYS, nothing shown) is always registered; the SDL window backend is
// registered by the programs that link it (the planner `zwr`, and tests that
// open a window). A name nothing was registered under means no graphics mode.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace zwr {

// One frame to show: width * height palette indexes, and the 16 RGB triples
// of the adapter's palette (a 2-colour mode uses entries 0 and 1).
struct BackendFrame {
    const uint8_t* pixels;
    int width;
    int height;
    const uint8_t* paletteRgb;
};

class DisplayBackend {
public:
    virtual ~DisplayBackend() = default;

    // A graphics mode of width x height is set: opens (or resizes) the output.
    // False when the backend cannot show one (no window system, say); the
    // mode is then refused.
    virtual bool open(int width, int height) = 0;
    // The graphics mode ends (back to text mode). Before this the display
    // calls takeDueSnapshots, so a script can photograph the last screen.
    virtual void close() = 0;
    // Shows the frame; called before every wait for a key and after a mode
    // is set.
    virtual void present(const BackendFrame& frame) = 0;
    // Waits for the next console byte (see keyboard.h) and returns it, or -1
    // when the input has ended; once ended it stays ended (inputEnd says why).
    virtual int waitByte() = 0;
    // Why the input ended: a KeyboardEnd (keyboard.h), 0 while it has not.
    virtual int inputEnd() const = 0;
    // Takes the snapshots the input asks for before its next key, without
    // reading a key (display.h's displaySnapshot writes them). A backend
    // without scripted snapshots does nothing.
    virtual void takeDueSnapshots() {}
    // Why the last open failed, in English for the user (say, no window
    // system); empty when it did not fail or the backend cannot tell.
    virtual std::string openFailure() const { return {}; }
};

using DisplayBackendFactory = std::unique_ptr<DisplayBackend> (*)();

// Registers (or replaces) the backend of a name. Registering takes effect at
// the next choice; the backend in use stays until then.
void registerDisplayBackend(const char* name, DisplayBackendFactory factory);

// The backend in use: chosen now by ZWR_DISPLAY when none is (null when
// ZWR_DISPLAY names no registered backend).
DisplayBackend* currentDisplayBackend();
// Chooses anew by ZWR_DISPLAY (the old backend is closed and dropped); the
// display calls it when a graphics mode is set from text mode.
DisplayBackend* chooseDisplayBackend();
// The names backends are registered under, for a message: "window or
// headless" (in the order they were registered, the last after "or").
std::string displayBackendNames();

}  // namespace zwr
