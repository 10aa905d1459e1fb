// The web driver's display: the page's screen (screen.js).  The back buffer is plain memory;
// a present compares each of its rows with the frame the page last showed and hands the
// frame with the runs of rows that changed to the page, which draws them through WebGL (a
// 5-6-5 texture, as it is) or on a 2D canvas (the changed rows as RGBA, converted here),
// scaled.  Anything that may have spoiled the screen sends every row: the model's moments
// (a new mode, a restore, a box closed) and the page's own (a new size, a lost and restored
// context).  The model (platform/winapi/ddraw.cpp) keeps DirectDraw's objects and rules.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/web/page.h"
#include "platform/web/rows.h"
#include "platform/web/web_platform.h"
#include "platform/winapi/codes.h"
#include "platform/winapi/plain_buffer.h"

namespace {

using web_platform::FRAME_HEIGHT;
using web_platform::FRAME_WIDTH;
using winapi::DDERR_UNSUPPORTEDMODE_CODE;

struct DisplayState {
    bool screen_open = false;
    winapi::PlainBackBuffer back;
    // The frame the page shows; `spoiled` until it is all there.
    std::uint16_t shown[FRAME_WIDTH * FRAME_HEIGHT] = {};
    bool spoiled = true;
    // [first, end) row pairs of this frame's changes.
    std::int32_t runs[FRAME_HEIGHT] = {};
    // The picture as RGBA, for a presenter on a 2D canvas (asked once, at the first frame).
    int wants_rgba = -1;
    std::uint32_t rgba[FRAME_WIDTH * FRAME_HEIGHT] = {};
};

DisplayState display_state;

// RGB 5-6-5 to the canvas's RGBA bytes: each part widened with its top bits repeated below, so
// that white is 255 and the canvas's bytes give the 5-6-5 value back exactly.
void convert_row(const std::uint16_t* from, std::uint32_t* to) {
    for (int x = 0; x < FRAME_WIDTH; ++x) {
        const unsigned pixel = from[x];
        const unsigned red = (pixel >> 11) & 0x1F, green = (pixel >> 5) & 0x3F, blue = pixel & 0x1F;
        const unsigned r = (red << 3) | (red >> 2), g = (green << 2) | (green >> 4), b = (blue << 3) | (blue >> 2);
        // Bytes R, G, B, A in memory: WebAssembly is little-endian.
        to[x] = 0xFF000000u | (b << 16) | (g << 8) | r;
    }
}

}  // namespace

// ---- the driver's calls -----------------------------------------------------------------

namespace driver {

HRESULT display_step(Step step) {
    if (step == Step::display_mode && !display_state.screen_open) {
        // No mode switch: the picture over the whole page.
        if (web_screen_open(FRAME_WIDTH, FRAME_HEIGHT) == 0) {
            web_report("The page has no canvas to draw on.");
            return DDERR_UNSUPPORTEDMODE_CODE;
        }
        display_state.screen_open = true;
    }
    if (step == Step::surface) display_state.back.make();
    return DD_OK;
}

BackBuffer back_buffer() { return display_state.back.view(); }

HRESULT lock(BackBuffer& buffer) {
    buffer = back_buffer();
    return DD_OK;
}

void unlocked() {}

// The finished frame to the page: the rows that changed since it last showed one.
HRESULT present(const std::uint8_t* bytes, LONG pitch) {
    DisplayState& state = display_state;
    const auto* pixels = reinterpret_cast<const std::uint16_t*>(bytes);
    const int pitch_pixels = static_cast<int>(pitch / 2);
    if (web_screen_take_spoiled() != 0) state.spoiled = true;
    const int count = web_platform::changed_runs(pixels, pitch_pixels, state.spoiled ? nullptr : state.shown, state.runs);
    if (state.wants_rgba < 0) state.wants_rgba = web_screen_wants_rgba();
    for (int i = 0; i < count; ++i) {
        for (int y = state.runs[2 * i]; y < state.runs[2 * i + 1]; ++y) {
            const std::uint16_t* row = pixels + static_cast<std::ptrdiff_t>(y) * pitch_pixels;
            std::memcpy(state.shown + y * FRAME_WIDTH, row, FRAME_WIDTH * 2);
            if (state.wants_rgba > 0) convert_row(row, state.rgba + y * FRAME_WIDTH);
        }
    }
    state.spoiled = false;
    web_screen_present(pixels, pitch_pixels, state.wants_rgba > 0 ? state.rgba : nullptr, state.runs, count);
    web_platform::frame_presented();
    return DD_OK;
}

// The page keeps its picture while it is in the background: nothing to make again.
HRESULT restore() { return DD_OK; }

void screen_spoiled() { display_state.spoiled = true; }

void chain_released() { display_state.back.free(); }

void display_closed() { display_state.screen_open = false; }

}  // namespace driver
