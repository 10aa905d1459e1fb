// The DirectDraw stand-ins on SDL: one device, one primary surface with its back buffer,
// one clipper.  The back buffer is plain memory; copying it onto the primary puts it into
// a streaming texture and shows that, scaled by a whole factor when one fits, on black.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/winapi/codes.h"
#include "platform/sdl/pacing.h"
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

    // The SDL window itself is held by the window part (sdl_platform::sdl_window()).
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool targets_reset = false;
    bool device_reset = false;

    std::vector<std::uint16_t> pixels;
    bool locked = false;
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

SDL_Renderer* make_renderer(SDL_Window* window) {
    // Presents in step with the screen where the driver can; where it cannot, pacing.cpp
    // holds them to the display's rate.
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, sdl_platform::pacing_renderer_flags());
    if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, 0);
    sdl_platform::pacing_start(renderer, window);
    return renderer;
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
    if (display_state.renderer != nullptr) SDL_DestroyRenderer(display_state.renderer);
    display_state.renderer = nullptr;
    if (SDL_Window* window = sdl_platform::sdl_window(); window != nullptr) {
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

}  // namespace

namespace sdl_platform {

void display_event(const SDL_Event& event) {
    if (event.type == SDL_RENDER_TARGETS_RESET) display_state.targets_reset = true;
    if (event.type == SDL_RENDER_DEVICE_RESET) display_state.device_reset = true;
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
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return DDERR_NODIRECTDRAWHW_CODE;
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
    // No mode switch: a borderless window over the whole desktop, shown by ShowWindow.
    SDL_Rect desktop{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
    SDL_GetDisplayBounds(0, &desktop);
    const std::string title = sdl_platform::window_title();
    SDL_Window* window = SDL_CreateWindow(title.c_str(), desktop.x, desktop.y, desktop.w, desktop.h,
                                          SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_HIDDEN);
    if (window == nullptr) return DDERR_UNSUPPORTEDMODE_CODE;
    SDL_Renderer* renderer = make_renderer(window);
    if (renderer == nullptr) {
        SDL_DestroyWindow(window);
        return DDERR_UNSUPPORTEDMODE_CODE;
    }
    display_state.renderer = renderer;
    display_state.mode_set = true;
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
    if (!make_texture()) return DDERR_OUTOFMEMORY_CODE;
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
    if (surfaces_lost()) return DDERR_SURFACELOST;
    if (SDL_UpdateTexture(display_state.texture, nullptr, display_state.pixels.data(), BACK_BUFFER_PITCH) != 0)
        return DDERR_GENERIC_CODE;
    SDL_SetRenderDrawColor(display_state.renderer, 0, 0, 0, 255);
    SDL_RenderClear(display_state.renderer);
    const SDL_Rect place = picture_rect();
    SDL_RenderCopy(display_state.renderer, display_state.texture, nullptr, &place);
    SDL_RenderPresent(display_state.renderer);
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
