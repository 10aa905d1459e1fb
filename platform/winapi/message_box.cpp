// MessageBoxA's contract: the buttons of each style and the answers they give, and the box's
// modal loop, in which every queued message but the keyboard's still reaches the window
// procedure.  The driver shows the box and says what was answered.
#include <algorithm>
#include <iterator>

#include "platform/winapi/model.h"

namespace winapi {

bool BoxButtons::gives(int answer) const {
    return answer == 0 || std::find(std::begin(answers), std::end(answers), answer) != std::end(answers);
}

// By the low four bits of the style.
const BoxButtons& box_buttons(UINT style) {
    static constexpr BoxButtons TABLE[] = {
        {"MB_OK", {IDOK, 0, 0}},           {"MB_OKCANCEL", {IDOK, 2, 0}},
        {"MB_ABORTRETRYIGNORE", {3, 4, 5}}, {"MB_YESNOCANCEL", {IDYES, IDNO, 2}},
        {"MB_YESNO", {IDYES, IDNO, 0}},    {"MB_RETRYCANCEL", {4, 2, 0}},
        {"MB_CANCELTRYCONTINUE", {2, 10, 11}},
    };
    const UINT buttons = style & 0x0F;
    return buttons < std::size(TABLE) ? TABLE[buttons] : TABLE[0];
}

namespace {

bool is_keyboard(UINT message) { return message >= WM_KEYDOWN && message <= 0x0109; }

// What is queued reaches the window procedure, until the queue is empty or the owner is gone;
// the keys are the box's, and so are those that wait for a frame.  WM_QUIT stays pending for
// the program's own loop.
void dispatch_all_but_keys(std::uint32_t index, HWND owner) {
    WindowModel& w = window_model;
    for (const MSG& key : w.held_keys) w.queue.push_back(key);
    w.held_keys.clear();
    while (!w.queue.empty() && !(owner != nullptr && w.destroyed)) {
        const MSG message = w.queue.front();
        w.queue.pop_front();
        if (is_keyboard(message.message)) {
            trace([&] { return "box " + std::to_string(index) + " takes " + message_name(message.message) + " " + hex(message.wParam); });
        } else if (message.hwnd == window() && window_live()) {
            deliver(message.message, message.wParam, message.lParam, Delivery::in_box);
        }
    }
}

}  // namespace

}  // namespace winapi

using namespace winapi;

// A box over a window that is not there, or one the system cannot show, answers 0 at once.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    back_buffer_locked("MessageBoxA");
    const std::uint32_t index = ++window_model.box_count;
    const bool owner_live = owner == nullptr || (owner == window() && window_live());
    if (!driver::box_open(index, owner, owner_live, text, caption, style) || !owner_live) return 0;
    int answer = 0;
    for (;;) {
        driver::pump();
        dispatch_all_but_keys(index, owner);
        answer = driver::box_answer();
        if (answer != 0) break;
        driver::box_wait();
    }
    // An answer is one of the box's buttons.
    const BoxButtons& buttons = box_buttons(style);
    if (!buttons.gives(answer)) answer = buttons.answers[0];
    trace([&] { return "box " + std::to_string(index) + " closed -> " + std::to_string(answer); });
    driver::screen_spoiled();
    return answer;
}
