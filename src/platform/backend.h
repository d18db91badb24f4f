// Inner interface between the display/keyboard and the SDL window backend.
#pragma once
#include <cstdint>

union SDL_Event;

// True when ZWR_DISPLAY=headless selects the headless backend.
bool backendHeadless();

// Opens (or resizes) the window for a w x h framebuffer. 0 or -1; -1 also when
// there is no real display (no X11/Wayland, or SDL fell back to a dummy driver).
int sdlWindowOpen(int w, int h);
void sdlWindowClose();
bool sdlWindowIsOpen();
// Shows the framebuffer with the palette (16 RGB triples).
void sdlWindowPresent(const uint8_t* pixels, int w, int h, const uint8_t* paletteRgb);
// Console bytes of one SDL event (at most `room`): the number stored, or -1
// when the event closes the window.
int sdlTranslateEvent(const SDL_Event* event, uint8_t* out, int room);
// Waits for key events and appends their console bytes to `out` (at most
// `room`); returns the number appended, or -1 when the window was closed.
int sdlWindowWaitBytes(uint8_t* out, int room);

// The 16 palette entries (RGB) of the current mode.
const uint8_t* displayPaletteRgb();
