#include "display/display.h"

#include "render/frame_buffer.h"

DisplayDevice display;

std::uint32_t open_display(HWND window, std::uint32_t width, std::uint32_t height, std::uint32_t bits_per_pixel) {
    // The first five steps decide; what they created stays until release_display.
    if (DirectDrawCreate(nullptr, &display.device, nullptr) != DD_OK) return 0;
    if (display.device->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN) != DD_OK) return 0;
    if (display.device->SetDisplayMode(width, height, bits_per_pixel) != DD_OK) return 0;

    display.creation_desc = DDSURFACEDESC{};
    display.creation_desc.dwSize = sizeof(DDSURFACEDESC);
    display.creation_desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    display.creation_desc.dwBackBufferCount = 1;
    display.creation_desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    if (display.device->CreateSurface(&display.creation_desc, &display.primary, nullptr) != DD_OK) return 0;

    display.back_buffer_caps.dwCaps = DDSCAPS_BACKBUFFER;
    if (display.primary->GetAttachedSurface(&display.back_buffer_caps, &display.back_buffer) != DD_OK) return 0;

    // The clipper confines copies to the window.  It is a nicety: set-up goes on without it.
    if (display.device->CreateClipper(0, &display.clipper, nullptr) == DD_OK) {
        display.clipper->SetHWnd(0, window);
        display.primary->SetClipper(display.clipper);
        display.clipper->Release();   // from here on the primary holds it
    }
    return 1;
}

void release_display() {
    if (display.device == nullptr) return;
    if (display.primary != nullptr) {
        display.primary->Release();   // takes the back buffer and the clipper with it
        display.primary = nullptr;
    }
    display.device->Release();
    display.device = nullptr;
}

void restore_if_lost() {
    if (display.primary->IsLost() == DDERR_SURFACELOST) display.primary->Restore();
}

std::uint32_t lock_frame() {
    display.lock_desc.dwSize = sizeof(DDSURFACEDESC);
    if (display.back_buffer->Lock(nullptr, &display.lock_desc, DDLOCK_WAIT, nullptr) != DD_OK) {
        frame_buffer.pixels = nullptr;
        return 0;
    }
    frame_buffer.pixels = static_cast<std::uint16_t*>(display.lock_desc.lpSurface);
    return 1;
}

void unlock_frame() { display.back_buffer->Unlock(nullptr); }

void present_frame() { display.primary->Blt(nullptr, display.back_buffer, nullptr, DDBLT_WAIT, nullptr); }
