// The finished frame on its way to the page: the rows that differ from the frame the page
// last showed are found here (one memcmp a row) and handed over with the frame, as runs of
// rows; the page's presenter (screen.js) uploads those and, whenever its picture may have
// been spoiled (the first frame, a lost context, a new size), all of them.  A presenter on a
// 2D canvas is given the picture as RGBA too, its changed rows converted here.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/web/page.h"
#include "platform/web/rows.h"
#include "platform/web/web_platform.h"

namespace {

using web_platform::FRAME_HEIGHT;
using web_platform::FRAME_WIDTH;

struct PresentState {
    std::uint16_t shown[FRAME_WIDTH * FRAME_HEIGHT] = {};
    bool any_shown = false;
    // [first, end) row pairs of this frame's changes.
    std::int32_t runs[FRAME_HEIGHT] = {};
    // The picture as RGBA, for a presenter on a 2D canvas (asked once, at the first frame).
    int wants_rgba = -1;
    std::uint32_t rgba[FRAME_WIDTH * FRAME_HEIGHT] = {};
};

PresentState present_state;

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

namespace web_platform {

void present(const std::uint16_t* pixels, int pitch_pixels) {
    PresentState& state = present_state;
    const int count = changed_runs(pixels, pitch_pixels, state.any_shown ? state.shown : nullptr, state.runs);
    if (state.wants_rgba < 0) state.wants_rgba = web_screen_wants_rgba();
    for (int i = 0; i < count; ++i) {
        for (int y = state.runs[2 * i]; y < state.runs[2 * i + 1]; ++y) {
            const std::uint16_t* row = pixels + static_cast<std::ptrdiff_t>(y) * pitch_pixels;
            std::memcpy(state.shown + y * FRAME_WIDTH, row, FRAME_WIDTH * 2);
            if (state.wants_rgba > 0) convert_row(row, state.rgba + y * FRAME_WIDTH);
        }
    }
    state.any_shown = true;
    web_screen_present(pixels, pitch_pixels, state.wants_rgba > 0 ? state.rgba : nullptr, state.runs, count);
    frame_presented();
}

}  // namespace web_platform
