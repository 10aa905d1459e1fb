// The SDL driver's display: SDL's video, the window over the desktop (or in a window), its
// renderer and a streaming texture.  The back buffer is plain memory; a present puts it into
// the texture and shows that, scaled by a whole factor when one fits, on black.  The model
// (platform/winapi/ddraw.cpp) keeps DirectDraw's objects and rules.
#include <dlfcn.h>

#include <algorithm>
#include <cstdarg>
#include <string>

#include "platform/winapi/codes.h"
#include "platform/winapi/model.h"
#include "platform/winapi/plain_buffer.h"
#include "platform/sdl/pacing.h"
#include "platform/sdl/sdl_platform.h"

namespace {

using winapi::DDERR_GENERIC_CODE;
using winapi::DDERR_NODIRECTDRAWHW_CODE;
using winapi::DDERR_OUTOFMEMORY_CODE;
using winapi::DDERR_UNSUPPORTEDMODE_CODE;
using winapi::DDERR_WRONGMODE_CODE;

constexpr int SCREEN_WIDTH = static_cast<int>(winapi::SCREEN_WIDTH);
constexpr int SCREEN_HEIGHT = static_cast<int>(winapi::SCREEN_HEIGHT);

struct DisplayState {
    bool video_started = false;
    bool mode_set = false;
    bool chain = false;   // the primary with its back buffer exists

    // The SDL window itself is held by the window part (sdl_platform::sdl_window()).
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool targets_reset = false;
    bool device_reset = false;

    winapi::PlainBackBuffer back;
    bool locked = false;

    bool windowed = false;    // --window: the display opens in a window
    bool in_window = false;   // the display is in a window now (Alt+Enter swaps)
    bool renderer_failure_told = false;
};

DisplayState display_state;

bool window_hidden() {
    SDL_Window* window = sdl_platform::sdl_window();
    if (window == nullptr) return true;
    return (SDL_GetWindowFlags(window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0;
}


SDL_Renderer* make_renderer(SDL_Window* window) {
    // Without a GPU renderer SDL's software renderer would show its window surface through an
    // OpenGL texture (Mesa's llvmpipe threads): about four times the processor time of the X
    // server's own images for the same frames. The environment still decides where it says.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Presents in step with the screen where the driver can; where it cannot, pacing.cpp
    // holds them to the display's rate.
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, sdl_platform::pacing_renderer_flags());
    if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer == nullptr && !display_state.renderer_failure_told) {
        display_state.renderer_failure_told = true;
        sdl_platform::report(std::string("no renderer for the window (") + SDL_GetError() + ")");
    }
    sdl_platform::pacing_start(renderer, window);
    return renderer;
}

// The drivers that show nothing: used only when asked for by name (tests ask for them).
bool shows_nothing(const char* driver) {
    return driver != nullptr && (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0);
}

bool asked_for(const char* driver) {
    const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
    return wanted != nullptr && driver != nullptr && SDL_strcasecmp(wanted, driver) == 0;
}

std::string environment_value(const char* name) {
    const char* value = SDL_getenv(name);
    return value == nullptr ? std::string("unset") : "\"" + std::string(value) + "\"";
}

// libwayland writes its own complaint (no XDG_RUNTIME_DIR, no compositor) to stderr when SDL
// looks for a compositor; this platform says in one line what it means instead.
void quiet_wayland(const char*, va_list) {}

void silence_wayland() {
    static bool done = false;
    if (done) return;
    done = true;
    // The library SDL loads for its Wayland driver is this same one.
    void* wayland = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
    if (wayland == nullptr) return;
    using Handler = void (*)(const char*, va_list);
    using SetHandler = void (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(wayland, "wl_log_set_handler_client")); set != nullptr)
        set(quiet_wayland);
}

// The window's size in --window: 640 x 480 times the largest whole factor that fits the
// desktop's usable area (at least 1).
SDL_Point windowed_size() {
    SDL_Rect usable{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    const int factor = std::max(1, std::min(usable.w / SCREEN_WIDTH, usable.h / SCREEN_HEIGHT));
    return SDL_Point{SCREEN_WIDTH * factor, SCREEN_HEIGHT * factor};
}

bool make_texture() {
    if (display_state.texture != nullptr) SDL_DestroyTexture(display_state.texture);
    display_state.texture = SDL_CreateTexture(display_state.renderer, SDL_PIXELFORMAT_RGB565,
                                              SDL_TEXTUREACCESS_STREAMING, SCREEN_WIDTH, SCREEN_HEIGHT);
    if (display_state.texture == nullptr) return false;
    // Nearest-neighbour whatever SDL_RENDER_SCALE_QUALITY in the environment says (the hint
    // set in DirectDrawCreate gives way to the environment).
    SDL_SetTextureScaleMode(display_state.texture, SDL_ScaleModeNearest);
    return true;
}

void release_chain() {
    if (display_state.texture != nullptr) SDL_DestroyTexture(display_state.texture);
    display_state.texture = nullptr;
    display_state.chain = false;
    display_state.locked = false;
    display_state.back.free();
}

void release_device() {
    if (display_state.chain) release_chain();
    if (display_state.renderer != nullptr) SDL_DestroyRenderer(display_state.renderer);
    display_state.renderer = nullptr;
    if (SDL_Window* window = sdl_platform::sdl_window(); window != nullptr) {
        sdl_platform::detach_sdl_window();
        SDL_DestroyWindow(window);
    }
    if (display_state.video_started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    display_state.video_started = false;
    display_state.mode_set = false;
    display_state.targets_reset = false;
    display_state.device_reset = false;
}

// The picture's place in the renderer's output: a whole multiple of 640 x 480 when one
// fits, else the largest size of the same shape; centred.
SDL_Rect picture_rect() {
    int width = SCREEN_WIDTH;
    int height = SCREEN_HEIGHT;
    SDL_GetRendererOutputSize(display_state.renderer, &width, &height);
    const int factor = std::min(width / SCREEN_WIDTH, height / SCREEN_HEIGHT);
    SDL_Rect rect{0, 0, SCREEN_WIDTH * factor, SCREEN_HEIGHT * factor};
    if (factor < 1) {
        if (width * SCREEN_HEIGHT <= height * SCREEN_WIDTH) {
            rect.w = width;
            rect.h = width * SCREEN_HEIGHT / SCREEN_WIDTH;
        } else {
            rect.h = height;
            rect.w = height * SCREEN_WIDTH / SCREEN_HEIGHT;
        }
    }
    rect.x = (width - rect.w) / 2;
    rect.y = (height - rect.h) / 2;
    return rect;
}

// Shows a 640 x 480 picture (its rows `pitch` bytes apart) on black, scaled into the window.
bool present(const std::uint16_t* pixels, int pitch = winapi::PlainBackBuffer::PITCH) {
    if (display_state.renderer == nullptr || display_state.texture == nullptr) return false;
    if (SDL_UpdateTexture(display_state.texture, nullptr, pixels, pitch) != 0) return false;
    SDL_SetRenderDrawColor(display_state.renderer, 0, 0, 0, 255);
    SDL_RenderClear(display_state.renderer);
    const SDL_Rect place = picture_rect();
    SDL_RenderCopy(display_state.renderer, display_state.texture, nullptr, &place);
    SDL_RenderPresent(display_state.renderer);
    return true;
}

bool on_screen() {
    return display_state.chain && !display_state.targets_reset && !display_state.device_reset && !window_hidden();
}

// The renderer's textures are gone: the surfaces are lost until Restore makes the texture again.
void lose_targets() {
    display_state.targets_reset = true;
    winapi::lose_surfaces("renderer targets reset");
}

// The SDL window: over the whole desktop, or a window of 640 x 480 times a whole factor.
SDL_Window* make_window(bool in_window, Uint32 flags) {
    const std::string title = sdl_platform::window_title();
    SDL_Window* window = nullptr;
    if (in_window) {
        const SDL_Point size = windowed_size();
        window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x, size.y,
                                  SDL_WINDOW_RESIZABLE | flags);
    } else {
        SDL_Rect desktop{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
        SDL_GetDisplayBounds(0, &desktop);
        window = SDL_CreateWindow(title.c_str(), desktop.x, desktop.y, desktop.w, desktop.h,
                                  SDL_WINDOW_FULLSCREEN_DESKTOP | flags);
    }
    if (window == nullptr) {
        sdl_platform::report(std::string("cannot make the reader's window (") + SDL_GetError() + ")");
        return nullptr;
    }
    SDL_SetWindowMinimumSize(window, SCREEN_WIDTH / 2, SCREEN_HEIGHT / 2);
    return window;
}

// SDL's video, started for the first device.
HRESULT start_video() {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    silence_wayland();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        sdl_platform::report(std::string("no display (") + SDL_GetError() + "; DISPLAY is " +
                             environment_value("DISPLAY") + ", WAYLAND_DISPLAY is " + environment_value("WAYLAND_DISPLAY") +
                             ")");
        return DDERR_NODIRECTDRAWHW_CODE;
    }
    // With no X server and no Wayland compositor SDL falls back to a driver that shows
    // nothing: a reader nobody can see, waiting for ever for a focus that never comes.
    if (const char* video = SDL_GetCurrentVideoDriver(); shows_nothing(video) && !asked_for(video)) {
        sdl_platform::report(std::string("no display: neither an X server nor a Wayland compositor answered (DISPLAY is ") +
                             environment_value("DISPLAY") + ", WAYLAND_DISPLAY is " +
                             environment_value("WAYLAND_DISPLAY") + ")");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return DDERR_NODIRECTDRAWHW_CODE;
    }
    display_state.video_started = true;
    return DD_OK;
}

// No mode switch: a borderless window over the whole desktop (or, with --window, a window
// of its own), shown by ShowWindow.
HRESULT open_window() {
    SDL_Window* window = make_window(display_state.windowed, SDL_WINDOW_HIDDEN);
    if (window == nullptr) return DDERR_UNSUPPORTEDMODE_CODE;
    SDL_Renderer* renderer = make_renderer(window);
    if (renderer == nullptr) {
        SDL_DestroyWindow(window);
        return DDERR_UNSUPPORTEDMODE_CODE;
    }
    display_state.renderer = renderer;
    display_state.mode_set = true;
    display_state.in_window = display_state.windowed;
    sdl_platform::attach_sdl_window(window);
    return DD_OK;
}

}  // namespace

namespace sdl_platform {

void set_windowed(bool windowed) { display_state.windowed = windowed; }

const std::uint16_t* last_picture() {
    return on_screen() && !display_state.locked ? display_state.back.pixels.data() : nullptr;
}

bool show_picture(const std::uint16_t* pixels) { return on_screen() && present(pixels); }

void swap_full_screen() {
    SDL_Window* old = sdl_window();
    if (old == nullptr || !display_state.mode_set) return;
    // A new SDL window in the other shape: a full-screen state asked of a window that exists
    // needs a window manager to carry it out, a window made full screen does not.
    const bool shown = (SDL_GetWindowFlags(old) & SDL_WINDOW_HIDDEN) == 0;
    SDL_Window* window = make_window(!display_state.in_window, SDL_WINDOW_HIDDEN);
    if (window == nullptr) return;
    SDL_Renderer* renderer = make_renderer(window);
    if (renderer == nullptr) {
        SDL_DestroyWindow(window);
        return;
    }
    if (display_state.texture != nullptr) SDL_DestroyTexture(display_state.texture);
    display_state.texture = nullptr;
    SDL_DestroyRenderer(display_state.renderer);
    display_state.renderer = renderer;
    detach_sdl_window();
    SDL_DestroyWindow(old);
    display_state.in_window = !display_state.in_window;
    attach_sdl_window(window);
    // A primary that exists gets its texture again; one made later makes its own.
    if (display_state.chain && !make_texture()) lose_targets();
    if (shown) {
        SDL_ShowWindow(window);
        SDL_RaiseWindow(window);
        SDL_SetWindowInputFocus(window);
    }
    // The picture in its new place at once, also while the reader draws no frames.
    if (const std::uint16_t* picture = last_picture(); picture != nullptr) present(picture);
}

void display_event(const SDL_Event& event) {
    if (event.type == SDL_RENDER_TARGETS_RESET) lose_targets();
    if (event.type == SDL_RENDER_DEVICE_RESET) {
        display_state.device_reset = true;
        winapi::lose_surfaces("renderer reset");
    }
    // A window resized or uncovered while no frame runs shows the last picture again.
    if (event.type == SDL_WINDOWEVENT &&
        (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_EXPOSED))
        if (const std::uint16_t* picture = last_picture(); picture != nullptr) present(picture);
}

void shut_down_display() {
    if (display_state.video_started) release_device();
}

}  // namespace sdl_platform

// ---- the driver's calls -----------------------------------------------------------------

namespace driver {

HRESULT display_step(Step step) {
    switch (step) {
        case Step::create:
            return display_state.video_started ? DD_OK : start_video();
        case Step::display_mode:
            return display_state.mode_set ? DD_OK : open_window();
        case Step::surface:
            if (!make_texture()) return DDERR_OUTOFMEMORY_CODE;
            display_state.back.make();
            display_state.chain = true;
            display_state.locked = false;
            return DD_OK;
        case Step::cooperative_level:
        case Step::attach:
        case Step::clipper:
            break;
    }
    return DD_OK;
}

BackBuffer back_buffer() { return display_state.back.view(); }

HRESULT lock(BackBuffer& buffer) {
    buffer = back_buffer();
    display_state.locked = true;
    return DD_OK;
}

void unlocked() { display_state.locked = false; }

HRESULT present(const std::uint8_t* pixels, LONG pitch) {
    if (!::present(reinterpret_cast<const std::uint16_t*>(pixels), pitch)) return DDERR_GENERIC_CODE;
    sdl_platform::pace_present();
    return DD_OK;
}

// Nothing can be restored while the window is not on screen; a reset renderer is made again.
HRESULT restore() {
    if (window_hidden()) return DDERR_WRONGMODE_CODE;
    if (display_state.device_reset) {
        if (display_state.texture != nullptr) SDL_DestroyTexture(display_state.texture);
        display_state.texture = nullptr;
        SDL_DestroyRenderer(display_state.renderer);
        display_state.renderer = make_renderer(sdl_platform::sdl_window());
        if (display_state.renderer == nullptr) return DDERR_GENERIC_CODE;
        display_state.device_reset = false;
        display_state.targets_reset = true;
    }
    if (display_state.targets_reset) {
        if (!make_texture()) return DDERR_GENERIC_CODE;
        display_state.targets_reset = false;
    }
    return DD_OK;
}

void screen_spoiled() {}

void chain_released() { release_chain(); }

void display_closed() { release_device(); }

}  // namespace driver
