// The SDL2 window backend: shows the framebuffer at an integer scale (crisp,
// letterboxed, resizable) and turns key and text events into console bytes.
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/png.h"
#include "platform/sdlwindow.h"
#include "platform/windowicon.h"

namespace zwr {

namespace {

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
int textureWidth = 0, textureHeight = 0;
bool videoStarted = false;
uint32_t argb[640 * 480];

// The last frame shown, to redraw it after the window was exposed or resized.
bool haveFrame = false;
// Why the last sdlWindowOpen failed, for the user.
std::string windowOpenFailure;

void destroyWindow() {
    if (texture)
        SDL_DestroyTexture(texture);
    if (renderer)
        SDL_DestroyRenderer(renderer);
    if (window)
        SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    haveFrame = false;
}

void stopVideo() {
    destroyWindow();
    if (videoStarted)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoStarted = false;
}

void redraw() {
    if (!renderer || !texture)
        return;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (haveFrame)
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

// The window's icon: the program's icon (windowicon.h) in ARGB, transparent
// around the tile. A window without it still works: nothing is reported.
void setWindowIcon() {
    const int size = windowIcon.size;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!icon)
        return;
    for (int y = 0; y < size; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(icon->pixels) + y * icon->pitch);
        for (int x = 0; x < size; ++x) {
            const int k = windowIcon.pixels[y * size + x] & 15;
            row[x] = k == windowIcon.transparent
                         ? 0u
                         : 0xFF000000u | (static_cast<uint32_t>(standardPaletteRgb[3 * k]) << 16) |
                               (static_cast<uint32_t>(standardPaletteRgb[3 * k + 1]) << 8) |
                               standardPaletteRgb[3 * k + 2];
        }
    }
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

// A real display is one of a windowing system; SDL would otherwise fall back
// to its off-screen or dummy drivers without a word.
bool haveWindowSystem() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// Opens (or resizes) the window for a w x h framebuffer. 0 or -1; -1 also when
// there is no real display (no X11/Wayland, or SDL fell back to a dummy driver).
int sdlWindowOpen(int w, int h) {
    windowOpenFailure.clear();
    if (w <= 0 || h <= 0 || w > 640 || h > 480) {
        windowOpenFailure = "the window cannot show a " + std::to_string(w) + "x" + std::to_string(h) + " screen";
        return -1;
    }
    if (!window) {
        if (!haveWindowSystem()) {
            windowOpenFailure =
                "no window system: neither DISPLAY nor WAYLAND_DISPLAY is set (ZWR_DISPLAY=headless runs "
                "the planner without a window)";
            return -1;
        }
        if (!videoStarted) {
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
                windowOpenFailure = std::string("the window system could not be reached: ") + SDL_GetError();
                return -1;
            }
            videoStarted = true;
        }
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!driver || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) {
            windowOpenFailure = std::string("the window system could not be reached (SDL's video driver is \"") +
                          (driver ? driver : "") + "\", not x11 or wayland)";
            stopVideo();
            return -1;
        }
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
        // The largest whole scale that fits the desktop comfortably.
        int scale = 1;
        SDL_DisplayMode desktop;
        if (SDL_GetDesktopDisplayMode(0, &desktop) == 0)
            while (w * (scale + 1) <= desktop.w * 9 / 10 && h * (scale + 1) <= desktop.h * 9 / 10)
                ++scale;
        window = SDL_CreateWindow("ZWR Routeplanner", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  w * scale, h * scale, SDL_WINDOW_RESIZABLE);
        if (!window) {
            windowOpenFailure = std::string("the window could not be made: ") + SDL_GetError();
            stopVideo();
            return -1;
        }
        setWindowIcon();
        renderer = SDL_CreateRenderer(window, -1, 0);
        if (!renderer) {
            windowOpenFailure = std::string("the window could not be drawn in: ") + SDL_GetError();
            stopVideo();
            return -1;
        }
        SDL_StartTextInput();
    }
    if (!texture || textureWidth != w || textureHeight != h) {
        if (texture)
            SDL_DestroyTexture(texture);
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!texture) {
            windowOpenFailure = std::string("the window could not be drawn in: ") + SDL_GetError();
            stopVideo();
            return -1;
        }
        textureWidth = w;
        textureHeight = h;
        SDL_RenderSetLogicalSize(renderer, w, h);
        SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
        haveFrame = false;
    }
    return 0;
}

// Shows the framebuffer with the palette (16 RGB triples).
void sdlWindowPresent(const uint8_t* pixels, int w, int h, const uint8_t* paletteRgb) {
    if (!texture || w != textureWidth || h != textureHeight)
        return;
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
        int k = i & 15;
        colours[i] = 0xFF000000u | (static_cast<uint32_t>(paletteRgb[3 * k]) << 16) |
                     (static_cast<uint32_t>(paletteRgb[3 * k + 1]) << 8) | paletteRgb[3 * k + 2];
    }
    for (int i = 0; i < w * h; ++i)
        argb[i] = colours[pixels[i]];
    SDL_UpdateTexture(texture, nullptr, argb, w * static_cast<int>(sizeof(uint32_t)));
    haveFrame = true;
    redraw();
}

}  // namespace

int sdlTranslateEvent(const SDL_Event* e, uint8_t* out, int room) {
    int n = 0;
    auto put = [&](uint8_t b) {
        if (n < room)
            out[n++] = b;
    };
    auto extended = [&](uint8_t scan) {
        if (n + 2 <= room) {
            out[n++] = 0;
            out[n++] = scan;
        }
    };
    switch (e->type) {
        case SDL_QUIT:
            return -1;
        case SDL_WINDOWEVENT:
            if (e->window.event == SDL_WINDOWEVENT_CLOSE)
                return -1;
            break;
        case SDL_KEYDOWN:
            // Keys without text; printable keys arrive as text input only, so
            // that none is delivered twice.
            switch (e->key.keysym.sym) {
                case SDLK_RETURN:
                case SDLK_KP_ENTER:
                    put(13);
                    break;
                case SDLK_TAB:
                    put(9);
                    break;
                case SDLK_ESCAPE:
                    put(27);
                    break;
                case SDLK_BACKSPACE:
                    put(8);
                    break;
                case SDLK_F7:
                    extended(0x41);
                    break;
                case SDLK_UP:
                    extended(0x48);
                    break;
                case SDLK_PAGEUP:
                    extended(0x49);
                    break;
                case SDLK_DOWN:
                    extended(0x50);
                    break;
                case SDLK_PAGEDOWN:
                    extended(0x51);
                    break;
                default:
                    break;
            }
            break;
        case SDL_TEXTINPUT: {
            const std::string_view text(e->text.text, strnlen(e->text.text, sizeof e->text.text));
            for (const char c : utf8ToCp437Keys(text)) {
                const auto byte = static_cast<uint8_t>(c);
                // Control characters come as key events only.
                if (byte >= 32)
                    put(byte);
            }
            break;
        }
        default:
            break;
    }
    return n;
}

namespace {

// Waits for key events and appends their console bytes to `out` (at most
// `room`); returns the number appended, or -1 when the window was closed.
int sdlWindowWaitBytes(uint8_t* out, int room) {
    if (!window)
        return -1;
    int n = 0;
    while (n == 0) {
        SDL_Event e;
        if (!SDL_WaitEvent(&e))
            return -1;
        do {
            if (e.type == SDL_WINDOWEVENT &&
                (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
                redraw();
            int got = sdlTranslateEvent(&e, out + n, room - n);
            if (got < 0)
                return -1;
            n += got;
        } while (n < room - 1 && SDL_PollEvent(&e));
    }
    return n;
}

class SdlWindowBackend final : public DisplayBackend {
public:
    ~SdlWindowBackend() override { stopVideo(); }
    bool open(int width, int height) override { return sdlWindowOpen(width, height) == 0; }
    std::string openFailure() const override { return windowOpenFailure; }
    void close() override { stopVideo(); }
    void present(const BackendFrame& frame) override {
        if (window)
            sdlWindowPresent(frame.pixels, frame.width, frame.height, frame.paletteRgb);
    }
    int waitByte() override {
        while (pendingNext >= pendingCount) {
            if (ended)
                return -1;
            pendingNext = 0;
            pendingCount = sdlWindowWaitBytes(pending, static_cast<int>(sizeof pending));
            if (pendingCount < 0) {
                pendingCount = 0;
                ended = true;
            }
        }
        return pending[pendingNext++];
    }
    int inputEnd() const override { return ended ? keyboardWindowClosed : 0; }

private:
    // Bytes of events already received.
    uint8_t pending[64];
    int pendingCount = 0;
    int pendingNext = 0;
    bool ended = false;
};

}  // namespace

std::unique_ptr<DisplayBackend> makeSdlWindowBackend() {
    return std::make_unique<SdlWindowBackend>();
}

void registerSdlWindowBackend() {
    registerDisplayBackend("window", makeSdlWindowBackend);
}

}  // namespace zwr
