// The SDL2 window backend: shows the framebuffer in a window at an integer
// scale and turns the window's key and text events into console bytes. Only
// programs that open a window link it (the library zwr_window).
#pragma once
#include <cstdint>
#include <memory>

#include "platform/backend.h"

union SDL_Event;

namespace zwr {

std::unique_ptr<DisplayBackend> makeSdlWindowBackend();
// Registers the SDL window backend as "window" (the default of ZWR_DISPLAY).
void registerSdlWindowBackend();

// Console bytes of one SDL event (at most `room`): the number stored, or -1
// when the event closes the window.
int sdlTranslateEvent(const SDL_Event* event, uint8_t* out, int room);

}  // namespace zwr
