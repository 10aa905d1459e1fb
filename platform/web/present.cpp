// The finished frame on its way to the page: the rows that differ from the frame the page
// last showed are found here (one memcmp a row) and handed over with the frame, as runs of
// rows; the page's presenter (screen.js) uploads those and, whenever its picture may have
// been spoiled (the first frame, a lost context, a new size), all of them.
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
};

PresentState present_state;

}  // namespace

namespace web_platform {

void present(const std::uint16_t* pixels, int pitch_pixels) {
    PresentState& state = present_state;
    const int count = changed_runs(pixels, pitch_pixels, state.any_shown ? state.shown : nullptr, state.runs);
    for (int i = 0; i < count; ++i)
        for (int y = state.runs[2 * i]; y < state.runs[2 * i + 1]; ++y)
            std::memcpy(state.shown + y * FRAME_WIDTH, pixels + static_cast<std::ptrdiff_t>(y) * pitch_pixels, FRAME_WIDTH * 2);
    state.any_shown = true;
    web_screen_present(pixels, pitch_pixels, state.runs, count);
    frame_presented();
}

}  // namespace web_platform
