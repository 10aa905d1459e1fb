// The SDL driver's display: SDL's video and the window over the desktop (or in a window of
// its own, whose size and place are remembered).  The back buffer is plain memory; a present
// hands it to present.cpp, which sends the screen the rows that changed.  The model
// (platform/winapi/ddraw.cpp) keeps DirectDraw's objects and rules.
#include <dlfcn.h>

#include <algorithm>
#include <cstdarg>
#include <optional>
#include <string>

#include "platform/winapi/codes.h"
#include "platform/winapi/model.h"
#include "platform/winapi/plain_buffer.h"
#include "platform/sdl/pacing.h"
#include "platform/sdl/place.h"
#include "platform/sdl/present.h"
#include "platform/sdl/sdl_platform.h"

namespace {

using winapi::DDERR_GENERIC_CODE;
using winapi::DDERR_NODIRECTDRAWHW_CODE;
using winapi::DDERR_UNSUPPORTEDMODE_CODE;
using winapi::DDERR_WRONGMODE_CODE;

constexpr int SCREEN_WIDTH = static_cast<int>(winapi::SCREEN_WIDTH);
constexpr int SCREEN_HEIGHT = static_cast<int>(winapi::SCREEN_HEIGHT);

struct DisplayState {
    bool video_started = false;
    bool mode_set = false;
    bool chain = false;   // the primary with its back buffer exists

    // The SDL window itself is held by the window part (sdl_platform::sdl_window()), the
    // way to its screen by present.cpp.
    bool presenting = false;
    bool targets_reset = false;
    bool device_reset = false;

    winapi::PlainBackBuffer back;
    bool locked = false;

    bool windowed = false;    // --window: the display opens in a window
    bool in_window = false;   // the display is in a window now (Alt+Enter swaps)
};

DisplayState display_state;

bool window_hidden() {
    SDL_Window* window = sdl_platform::sdl_window();
    if (window == nullptr) return true;
    return (SDL_GetWindowFlags(window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0;
}


bool open_presenter(SDL_Window* window) {
    display_state.presenting = sdl_platform::present_open(window);
    return display_state.presenting;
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

// A window of its own is about to go: its size and place are kept for the next one.
void remember_place(SDL_Window* window) {
    if (!display_state.in_window || window == nullptr) return;
    sdl_platform::WindowPlace place{};
    SDL_GetWindowPosition(window, &place.x, &place.y);
    SDL_GetWindowSize(window, &place.width, &place.height);
    sdl_platform::remember_window_place(place);
}

// The remembered place, when it still lies on a display: made to fit that display's
// usable area.
bool fitting_place(SDL_Rect& place) {
    const std::optional<sdl_platform::WindowPlace> remembered = sdl_platform::remembered_window_place();
    if (!remembered) return false;
    const SDL_Rect wanted{remembered->x, remembered->y, remembered->width, remembered->height};
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect usable{};
        if (SDL_GetDisplayUsableBounds(i, &usable) != 0 && SDL_GetDisplayBounds(i, &usable) != 0) continue;
        SDL_Rect common{};
        // At least a good grip of it on this display.
        if (!SDL_IntersectRect(&wanted, &usable, &common) || common.w < 64 || common.h < 64) continue;
        place = wanted;
        place.w = std::min(place.w, usable.w);
        place.h = std::min(place.h, usable.h);
        place.x = std::clamp(place.x, usable.x, usable.x + usable.w - place.w);
        place.y = std::clamp(place.y, usable.y, usable.y + usable.h - place.h);
        return true;
    }
    return false;
}

void release_chain() {
    display_state.chain = false;
    display_state.locked = false;
    display_state.back.free();
}

void release_device() {
    if (display_state.chain) release_chain();
    sdl_platform::present_close();
    display_state.presenting = false;
    if (SDL_Window* window = sdl_platform::sdl_window(); window != nullptr) {
        remember_place(window);
        sdl_platform::keep_window_place();
        sdl_platform::detach_sdl_window();
        SDL_DestroyWindow(window);
    }
    if (display_state.video_started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    display_state.video_started = false;
    display_state.mode_set = false;
    display_state.targets_reset = false;
    display_state.device_reset = false;
}

// Shows a 640 x 480 picture (its rows `pitch` bytes apart) on black, scaled into the window.
bool present(const std::uint16_t* pixels, LONG pitch = winapi::PlainBackBuffer::PITCH) {
    return display_state.presenting && sdl_platform::present_picture(pixels, pitch);
}

bool on_screen() {
    return display_state.chain && !display_state.targets_reset && !display_state.device_reset && !window_hidden();
}

// The renderer's textures are gone: the surfaces are lost until Restore makes them again.
void lose_targets() {
    display_state.targets_reset = true;
    winapi::lose_surfaces("renderer targets reset");
}

// The SDL window: over the whole desktop, or a window where it was last, or else of 640 x 480
// times a whole factor.
SDL_Window* make_window(bool in_window, Uint32 flags) {
    const std::string title = sdl_platform::window_title();
    SDL_Window* window = nullptr;
    if (SDL_Rect place{}; in_window && fitting_place(place)) {
        window = SDL_CreateWindow(title.c_str(), place.x, place.y, place.w, place.h, SDL_WINDOW_RESIZABLE | flags);
    } else if (in_window) {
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
    if (!open_presenter(window)) {
        SDL_DestroyWindow(window);
        return DDERR_UNSUPPORTEDMODE_CODE;
    }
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
    remember_place(old);
    SDL_Window* window = make_window(!display_state.in_window, SDL_WINDOW_HIDDEN);
    if (window == nullptr) return;
    if (!open_presenter(window)) {
        SDL_DestroyWindow(window);
        open_presenter(old);
        return;
    }
    detach_sdl_window();
    SDL_DestroyWindow(old);
    display_state.in_window = !display_state.in_window;
    attach_sdl_window(window);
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
    // Whatever may have spoiled the screen: the next present sends the whole picture.
    sdl_platform::present_spoiled();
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
    if (display_state.device_reset || display_state.targets_reset) {
        if (!sdl_platform::present_restore(display_state.device_reset)) return DDERR_GENERIC_CODE;
        display_state.device_reset = false;
        display_state.targets_reset = false;
    }
    return DD_OK;
}

void screen_spoiled() { sdl_platform::present_spoiled(); }

void chain_released() { release_chain(); }

void display_closed() { release_device(); }

}  // namespace driver
