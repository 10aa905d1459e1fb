// The web driver's display: the page's canvas.  The back buffer is plain memory; a present
// turns its RGB 5-6-5 pixels into the canvas's RGBA and puts them on the canvas, which the
// page scales by whole factors with sharp pixels.  The model (platform/winapi/ddraw.cpp)
// keeps DirectDraw's objects and rules.
#include <cstdint>
#include <vector>

#include "platform/web/page.h"
#include "platform/web/web_platform.h"
#include "platform/winapi/codes.h"
#include "platform/winapi/plain_buffer.h"

namespace {

using winapi::DDERR_UNSUPPORTEDMODE_CODE;

struct DisplayState {
    bool canvas_open = false;
    winapi::PlainBackBuffer back;
    std::vector<std::uint8_t> rgba;   // what the canvas is given
};

DisplayState display_state;

// RGB 5-6-5 to RGBA: each part widened with its top bits repeated below, so that white is
// 255 and the canvas's bytes give the 5-6-5 value back exactly.
void convert_pixel(unsigned pixel, std::uint8_t* target) {
    const unsigned red = (pixel >> 11) & 0x1F;
    const unsigned green = (pixel >> 5) & 0x3F;
    const unsigned blue = pixel & 0x1F;
    target[0] = static_cast<std::uint8_t>((red << 3) | (red >> 2));
    target[1] = static_cast<std::uint8_t>((green << 2) | (green >> 4));
    target[2] = static_cast<std::uint8_t>((blue << 3) | (blue >> 2));
    target[3] = 255;
}

void convert_to_rgba(const std::uint8_t* pixels, LONG pitch) {
    std::uint8_t* target = display_state.rgba.data();
    for (std::size_t y = 0; y < winapi::SCREEN_HEIGHT; ++y) {
        const auto* row = reinterpret_cast<const std::uint16_t*>(pixels + y * static_cast<std::size_t>(pitch));
        for (std::size_t x = 0; x < winapi::SCREEN_WIDTH; ++x, target += 4) convert_pixel(row[x], target);
    }
}

}  // namespace

// ---- the driver's calls -----------------------------------------------------------------

namespace driver {

HRESULT display_step(Step step) {
    if (step == Step::display_mode && !display_state.canvas_open) {
        // No mode switch: the canvas over the whole page.
        if (web_canvas_open(winapi::SCREEN_WIDTH, winapi::SCREEN_HEIGHT) == 0) {
            web_report("The page has no canvas to draw on.");
            return DDERR_UNSUPPORTEDMODE_CODE;
        }
        display_state.canvas_open = true;
    }
    if (step == Step::surface) {
        display_state.back.make();
        display_state.rgba.assign(display_state.back.pixels.size() * 4, 0);
    }
    return DD_OK;
}

BackBuffer back_buffer() { return display_state.back.view(); }

HRESULT lock(BackBuffer& buffer) {
    buffer = back_buffer();
    return DD_OK;
}

void unlocked() {}

// The finished frame onto the canvas.
HRESULT present(const std::uint8_t* pixels, LONG pitch) {
    convert_to_rgba(pixels, pitch);
    web_canvas_present(display_state.rgba.data(), winapi::SCREEN_WIDTH, winapi::SCREEN_HEIGHT);
    return DD_OK;
}

// The canvas keeps its picture while the page is in the background: nothing to make again.
HRESULT restore() { return DD_OK; }

void screen_spoiled() {}

void chain_released() {
    display_state.back.free();
    display_state.rgba = {};
}

void display_closed() { display_state.canvas_open = false; }

}  // namespace driver
