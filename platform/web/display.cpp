// The DirectDraw stand-ins on the page's canvas: one device, one primary surface with its
// back buffer, one clipper.  The back buffer is plain memory; copying it onto the primary
// hands its RGB 5-6-5 pixels to the page's presenter (present.cpp, screen.js), which shows
// them through WebGL or a 2D canvas, scaled.  The page keeps its picture while it is in the
// background, and redraws it itself when it was spoiled, so the surfaces are never lost.
#include <cstdint>
#include <vector>

#include "platform/web/page.h"
#include "platform/web/web_platform.h"
#include "platform/winapi/codes.h"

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

    bool exclusive = false;
    bool mode_set = false;
    bool locked = false;

    std::vector<std::uint16_t> pixels;   // the back buffer
};

DisplayState display_state;

bool device_ok(const IDirectDraw* device) { return device == &display_state.device && display_state.device_alive; }

bool is_primary(const IDirectDrawSurface* surface) {
    return surface == &display_state.primary && display_state.primary_alive;
}

bool is_back_buffer(const IDirectDrawSurface* surface) {
    return surface == &display_state.back_buffer && display_state.primary_alive;
}

void release_chain() {
    display_state.primary_alive = false;
    display_state.primary_references = 0;
    display_state.back_buffer_references = 0;
    display_state.locked = false;
    display_state.pixels = {};
    if (display_state.clipper_attached) {
        display_state.clipper_attached = false;
        display_state.clipper.Release();
    }
}

void release_device() {
    if (display_state.primary_alive) release_chain();
    display_state.clipper_alive = false;
    display_state.clipper_references = 0;
    display_state.device_alive = false;
    display_state.device_references = 0;
    display_state.exclusive = false;
    display_state.mode_set = false;
}

}  // namespace

HRESULT DirectDrawCreate(GUID* driver, IDirectDraw** device, IUnknown* outer) {
    if (device == nullptr) return DDERR_INVALIDPARAMS_CODE;
    *device = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION_CODE;
    if (driver != nullptr) return DDERR_INVALIDPARAMS_CODE;
    // One device at a time.
    if (display_state.device_alive) return DDERR_GENERIC_CODE;
    display_state.device_alive = true;
    display_state.device_references = 1;
    *device = &display_state.device;
    return DD_OK;
}

HRESULT IDirectDraw::SetCooperativeLevel(HWND window, DWORD flags) {
    if (!device_ok(this)) return DDERR_INVALIDOBJECT_CODE;
    if (window == nullptr || window != web_platform::live_window()) return DDERR_INVALIDPARAMS_CODE;
    display_state.exclusive = (flags & (DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN)) == (DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
    return DD_OK;
}

HRESULT IDirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bits_per_pixel) {
    if (!device_ok(this)) return DDERR_INVALIDOBJECT_CODE;
    if (!display_state.exclusive) return DDERR_NOEXCLUSIVEMODE_CODE;
    if (width != SCREEN_WIDTH || height != SCREEN_HEIGHT || bits_per_pixel != 16) return DDERR_UNSUPPORTEDMODE_CODE;
    if (display_state.mode_set) return DD_OK;
    // No mode switch: the canvas over the whole page.
    if (web_screen_open(SCREEN_WIDTH, SCREEN_HEIGHT) == 0) {
        web_report("The page has no canvas to draw on.");
        return DDERR_UNSUPPORTEDMODE_CODE;
    }
    display_state.mode_set = true;
    return DD_OK;
}

HRESULT IDirectDraw::CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** surface, IUnknown* outer) {
    if (!device_ok(this)) return DDERR_INVALIDOBJECT_CODE;
    if (surface == nullptr || desc == nullptr) return DDERR_INVALIDPARAMS_CODE;
    *surface = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION_CODE;
    constexpr DWORD CHAIN = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    // The one surface this display makes: the primary with one back buffer.
    if (desc->dwSize != sizeof(DDSURFACEDESC) ||
        (desc->dwFlags & (DDSD_CAPS | DDSD_BACKBUFFERCOUNT)) != (DDSD_CAPS | DDSD_BACKBUFFERCOUNT) ||
        desc->ddsCaps.dwCaps != CHAIN || desc->dwBackBufferCount != 1)
        return DDERR_INVALIDPARAMS_CODE;
    if (!display_state.mode_set) return DDERR_NOEXCLUSIVEMODE_CODE;
    if (display_state.primary_alive) return DDERR_PRIMARYSURFACEALREADYEXISTS_CODE;
    const std::size_t count = static_cast<std::size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT;
    display_state.pixels.assign(count, 0);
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
    // The picture fills the canvas anyway: nothing to clip.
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
    return DD_OK;
}

HRESULT IDirectDrawSurface::Restore() {
    if (!is_primary(this) && !is_back_buffer(this)) return DDERR_INVALIDOBJECT_CODE;
    return DD_OK;
}

HRESULT IDirectDrawSurface::Lock(RECT* rect, DDSURFACEDESC* desc, DWORD, HANDLE event) {
    if (!is_primary(this) && !is_back_buffer(this)) return DDERR_INVALIDOBJECT_CODE;
    // The whole back buffer, nothing else.
    if (!is_back_buffer(this) || rect != nullptr || event != nullptr || desc == nullptr ||
        desc->dwSize != sizeof(DDSURFACEDESC))
        return DDERR_INVALIDPARAMS_CODE;
    if (display_state.locked) return DDERR_SURFACEBUSY_CODE;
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
    web_platform::present(display_state.pixels.data(), SCREEN_WIDTH);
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
