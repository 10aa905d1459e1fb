// The DirectDraw stand-ins on SDL: one device, one primary surface with its back buffer,
// one clipper.  The back buffer is plain memory; copying it onto the primary hands it to
// present.cpp, which sends the screen the rows that changed.
#include <dlfcn.h>

#include <algorithm>
#include <optional>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "platform/winapi/codes.h"
#include "platform/sdl/pacing.h"
#include "platform/sdl/place.h"
#include "platform/sdl/pointer.h"
#include "platform/sdl/present.h"
#include "platform/sdl/sdl_platform.h"

namespace {

using namespace winapi;

constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 480;
constexpr LONG BACK_BUFFER_PITCH = SCREEN_WIDTH * 2;

struct DisplayState {
    IDirectDraw device;
    IDirectDrawSurface primary;
    IDirectDrawSurface back_buffer;
    IDirectDrawClipper clipper;

    bool device_alive = false;
    ULONG device_references = 0;
    bool primary_alive = false;
    ULONG primary_references = 0;
    ULONG back_buffer_references = 0;
    bool clipper_alive = false;
    ULONG clipper_references = 0;
    bool clipper_attached = false;

    bool video_started = false;
    bool exclusive = false;
    bool mode_set = false;

    // The SDL window itself is held by the window part (sdl_platform::sdl_window()), the
    // way to its screen by present.cpp.
    bool presenting = false;
    bool targets_reset = false;
    bool device_reset = false;

    std::vector<std::uint16_t> pixels;
    bool locked = false;

    bool windowed = false;    // --window: the display opens in a window
    bool in_window = false;   // the display is in a window now (Alt+Enter swaps)
};

DisplayState display_state;

bool device_ok(const IDirectDraw* device) { return device == &display_state.device && display_state.device_alive; }

bool is_primary(const IDirectDrawSurface* surface) {
    return surface == &display_state.primary && display_state.primary_alive;
}

bool is_back_buffer(const IDirectDrawSurface* surface) {
    return surface == &display_state.back_buffer && display_state.primary_alive;
}

bool window_hidden() {
    SDL_Window* window = sdl_platform::sdl_window();
    if (window == nullptr) return true;
    return (SDL_GetWindowFlags(window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0;
}

bool surfaces_lost() { return display_state.targets_reset || display_state.device_reset || window_hidden(); }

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
    display_state.primary_alive = false;
    display_state.primary_references = 0;
    display_state.back_buffer_references = 0;
    display_state.locked = false;
    display_state.pixels.clear();
    display_state.pixels.shrink_to_fit();
    if (display_state.clipper_attached) {
        display_state.clipper_attached = false;
        display_state.clipper.Release();
    }
}

void release_device() {
    if (display_state.primary_alive) release_chain();
    if (display_state.clipper_alive) {
        display_state.clipper_alive = false;
        display_state.clipper_references = 0;
    }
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
    display_state.device_alive = false;
    display_state.device_references = 0;
    display_state.exclusive = false;
    display_state.mode_set = false;
    display_state.targets_reset = false;
    display_state.device_reset = false;
}

// Shows a 640 x 480 picture on black, scaled into the window.
bool present(const std::uint16_t* pixels) {
    return display_state.presenting && sdl_platform::present_picture(pixels, BACK_BUFFER_PITCH);
}

bool on_screen() { return display_state.primary_alive && !surfaces_lost(); }

// The SDL window: over the whole desktop, or a window of 640 x 480 times a whole factor.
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

}  // namespace

namespace sdl_platform {

void set_windowed(bool windowed) { display_state.windowed = windowed; }

const std::uint16_t* last_picture() {
    return on_screen() && !display_state.locked ? display_state.pixels.data() : nullptr;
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
    if (event.type == SDL_RENDER_TARGETS_RESET) display_state.targets_reset = true;
    if (event.type == SDL_RENDER_DEVICE_RESET) display_state.device_reset = true;
    // Whatever may have spoiled the screen: the next present sends the whole picture.
    sdl_platform::present_spoiled();
    // A window resized or uncovered while no frame runs shows the last picture again.
    if (event.type == SDL_WINDOWEVENT &&
        (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_EXPOSED))
        if (const std::uint16_t* picture = last_picture(); picture != nullptr) present(picture);
}

void shut_down_display() {
    if (display_state.device_alive) release_device();
}

}  // namespace sdl_platform

HRESULT DirectDrawCreate(GUID* driver, IDirectDraw** device, IUnknown* outer) {
    if (device == nullptr) return DDERR_INVALIDPARAMS_CODE;
    *device = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION_CODE;
    if (driver != nullptr) return DDERR_INVALIDPARAMS_CODE;
    // One device at a time.
    if (display_state.device_alive) return DDERR_GENERIC_CODE;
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
    display_state.device_alive = true;
    display_state.device_references = 1;
    *device = &display_state.device;
    return DD_OK;
}

HRESULT IDirectDraw::SetCooperativeLevel(HWND window, DWORD flags) {
    if (!device_ok(this)) return DDERR_INVALIDOBJECT_CODE;
    if (window == nullptr || window != sdl_platform::live_window()) return DDERR_INVALIDPARAMS_CODE;
    display_state.exclusive = (flags & (DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN)) == (DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
    return DD_OK;
}

HRESULT IDirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bits_per_pixel) {
    if (!device_ok(this)) return DDERR_INVALIDOBJECT_CODE;
    if (!display_state.exclusive) return DDERR_NOEXCLUSIVEMODE_CODE;
    if (width != SCREEN_WIDTH || height != SCREEN_HEIGHT || bits_per_pixel != 16) return DDERR_UNSUPPORTEDMODE_CODE;
    if (display_state.mode_set) return DD_OK;
    // No mode switch: a borderless window over the whole desktop (or, with --window, a
    // window of its own), shown by ShowWindow.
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

HRESULT IDirectDraw::CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** surface, IUnknown* outer) {
    if (!device_ok(this)) return DDERR_INVALIDOBJECT_CODE;
    if (surface == nullptr || desc == nullptr) return DDERR_INVALIDPARAMS_CODE;
    *surface = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION_CODE;
    constexpr DWORD CHAIN = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    // The one surface this display makes: the primary with one back buffer.
    if (desc->dwSize != sizeof(DDSURFACEDESC) || (desc->dwFlags & (DDSD_CAPS | DDSD_BACKBUFFERCOUNT)) !=
                                                     (DDSD_CAPS | DDSD_BACKBUFFERCOUNT) ||
        desc->ddsCaps.dwCaps != CHAIN || desc->dwBackBufferCount != 1)
        return DDERR_INVALIDPARAMS_CODE;
    if (!display_state.mode_set) return DDERR_NOEXCLUSIVEMODE_CODE;
    if (display_state.primary_alive) return DDERR_PRIMARYSURFACEALREADYEXISTS_CODE;
    sdl_platform::present_spoiled();
    display_state.pixels.assign(static_cast<std::size_t>(BACK_BUFFER_PITCH / 2) * SCREEN_HEIGHT, 0);
    display_state.primary_alive = true;
    display_state.primary_references = 1;
    display_state.back_buffer_references = 1;
    display_state.locked = false;
    *surface = &display_state.primary;
    return DD_OK;
}

HRESULT IDirectDraw::CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) {
    if (!device_ok(this)) return DDERR_INVALIDOBJECT_CODE;
    if (clipper == nullptr || flags != 0) return DDERR_INVALIDPARAMS_CODE;
    *clipper = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION_CODE;
    if (display_state.clipper_alive) return DDERR_GENERIC_CODE;   // one clipper at a time
    display_state.clipper_alive = true;
    display_state.clipper_references = 1;
    *clipper = &display_state.clipper;
    return DD_OK;
}

ULONG IDirectDraw::Release() {
    if (!device_ok(this)) return 0;
    if (--display_state.device_references != 0) return display_state.device_references;
    release_device();
    return 0;
}

HRESULT IDirectDrawClipper::SetHWnd(DWORD flags, HWND) {
    if (this != &display_state.clipper || !display_state.clipper_alive) return DDERR_INVALIDOBJECT_CODE;
    if (flags != 0) return DDERR_INVALIDPARAMS_CODE;
    // The picture fills the window anyway: nothing to clip.
    return DD_OK;
}

ULONG IDirectDrawClipper::Release() {
    if (this != &display_state.clipper || !display_state.clipper_alive) return 0;
    if (--display_state.clipper_references == 0) display_state.clipper_alive = false;
    return display_state.clipper_references;
}

HRESULT IDirectDrawSurface::GetAttachedSurface(DDSCAPS* caps, IDirectDrawSurface** attached) {
    if (!is_primary(this) && !is_back_buffer(this)) return DDERR_INVALIDOBJECT_CODE;
    if (caps == nullptr || attached == nullptr) return DDERR_INVALIDPARAMS_CODE;
    *attached = nullptr;
    if (!is_primary(this) || caps->dwCaps != DDSCAPS_BACKBUFFER) return DDERR_NOTFOUND_CODE;
    ++display_state.back_buffer_references;
    *attached = &display_state.back_buffer;
    return DD_OK;
}

HRESULT IDirectDrawSurface::SetClipper(IDirectDrawClipper* clipper) {
    if (!is_primary(this)) return DDERR_INVALIDOBJECT_CODE;
    if (clipper != nullptr && (clipper != &display_state.clipper || !display_state.clipper_alive))
        return DDERR_INVALIDPARAMS_CODE;
    if (display_state.clipper_attached) {
        display_state.clipper_attached = false;
        display_state.clipper.Release();
    }
    if (clipper != nullptr) {
        ++display_state.clipper_references;
        display_state.clipper_attached = true;
    }
    return DD_OK;
}

HRESULT IDirectDrawSurface::IsLost() {
    if (!is_primary(this) && !is_back_buffer(this)) return DDERR_INVALIDOBJECT_CODE;
    return surfaces_lost() ? DDERR_SURFACELOST : DD_OK;
}

HRESULT IDirectDrawSurface::Restore() {
    if (!is_primary(this) && !is_back_buffer(this)) return DDERR_INVALIDOBJECT_CODE;
    // Nothing can be restored while the window is not on screen.
    if (window_hidden()) return DDERR_WRONGMODE_CODE;
    if (display_state.device_reset || display_state.targets_reset) {
        if (!sdl_platform::present_restore(display_state.device_reset)) return DDERR_GENERIC_CODE;
        display_state.device_reset = false;
        display_state.targets_reset = false;
    }
    return DD_OK;
}

HRESULT IDirectDrawSurface::Lock(RECT* rect, DDSURFACEDESC* desc, DWORD, HANDLE event) {
    if (!is_primary(this) && !is_back_buffer(this)) return DDERR_INVALIDOBJECT_CODE;
    // The whole back buffer, nothing else.
    if (!is_back_buffer(this) || rect != nullptr || event != nullptr || desc == nullptr ||
        desc->dwSize != sizeof(DDSURFACEDESC))
        return DDERR_INVALIDPARAMS_CODE;
    if (display_state.locked) return DDERR_SURFACEBUSY_CODE;
    if (surfaces_lost()) return DDERR_SURFACELOST;
    winapi::describe_locked_back_buffer(desc, display_state.pixels.data(), BACK_BUFFER_PITCH);
    display_state.locked = true;
    return DD_OK;
}

HRESULT IDirectDrawSurface::Unlock(LPVOID) {
    if (!is_primary(this) && !is_back_buffer(this)) return DDERR_INVALIDOBJECT_CODE;
    if (!is_back_buffer(this) || !display_state.locked) return DDERR_NOTLOCKED_CODE;
    display_state.locked = false;
    return DD_OK;
}

HRESULT IDirectDrawSurface::Blt(RECT* dest_rect, IDirectDrawSurface* source, RECT* source_rect, DWORD,
                                DDBLTFX* fx) {
    if (!is_primary(this) && !is_back_buffer(this)) return DDERR_INVALIDOBJECT_CODE;
    // The whole back buffer onto the whole primary.
    if (!is_primary(this) || !is_back_buffer(source) || dest_rect != nullptr || source_rect != nullptr || fx != nullptr)
        return DDERR_INVALIDPARAMS_CODE;
    if (display_state.locked) return DDERR_SURFACEBUSY_CODE;
    // A frame has run: the mouse's next key press for the next one.
    sdl_platform::pointer_frame_shown();
    if (surfaces_lost()) return DDERR_SURFACELOST;
    if (!present(display_state.pixels.data())) return DDERR_GENERIC_CODE;
    sdl_platform::pace_present();
    return DD_OK;
}

ULONG IDirectDrawSurface::Release() {
    if (is_back_buffer(this)) {
        // Part of the chain: it goes with the primary.
        if (display_state.back_buffer_references > 1) --display_state.back_buffer_references;
        return display_state.back_buffer_references;
    }
    if (!is_primary(this)) return 0;
    if (--display_state.primary_references != 0) return display_state.primary_references;
    release_chain();
    return 0;
}
