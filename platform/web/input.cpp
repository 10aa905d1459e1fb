// The presses the page makes of the mouse, the wheel and touch (input.js): each becomes a
// key-down at the start of one frame and its key-up at the start of the next, so the
// program sees every one of them, in order, however fast they came.
#include "platform/web/keys.h"
#include "platform/web/page.h"
#include "platform/web/web_platform.h"

namespace {

struct InputState {
    int held = 0;   // the made-up key that is down, 0 for none
};

InputState input_state;

}  // namespace

namespace web_platform {

void feed_presses() {
    InputState& state = input_state;
    if (state.held != 0) {
        const UINT up = key_message(state.held, false, false, false);
        post(up, static_cast<WPARAM>(state.held), key_lparam(up, false));
        state.held = 0;
    }
    const int code = web_input_take();
    if (code == 0) return;
    const UINT down = key_message(code, false, false, true);
    post(down, static_cast<WPARAM>(code), key_lparam(down, false));
    state.held = code;
}

}  // namespace web_platform
