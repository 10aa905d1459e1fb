// The display device: exclusive full-screen 640 x 480 x 16, a primary surface with one back
// buffer into which every frame is drawn and which is then copied onto the primary as a whole.
#pragma once

#include <cstdint>

#include "platform/win32.h"

struct DisplayDevice {
    IDirectDraw* device;               // null until created, null again after release
    IDirectDrawSurface* primary;       // head of the flipping chain; null until created and after release
    IDirectDrawSurface* back_buffer;   // belongs to the chain, never released on its own
    IDirectDrawClipper* clipper;       // held by primary once attached
    DDSURFACEDESC creation_desc;       // describes the primary for its creation
    DDSCAPS back_buffer_caps;          // DDSCAPS_BACKBUFFER, to ask primary for its back buffer
    DDSURFACEDESC lock_desc;           // filled by every lock
};

extern DisplayDevice display;

// 1 when the display is open, 0 when one of the first five set-up steps failed.
std::uint32_t open_display(HWND window, std::uint32_t width, std::uint32_t height, std::uint32_t bits_per_pixel);
void release_display();
void restore_if_lost();
// 1 when the back buffer is locked and lock_desc describes it; 0 when the lock failed and
// nothing may be drawn in this frame.
std::uint32_t lock_frame();
void unlock_frame();
void present_frame();
