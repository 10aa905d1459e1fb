// The web driver's window side: the page's key, focus and visibility events into the model
// (keys as Windows key messages, the activation as the page's), the pacing of frames by the
// browser's animation frames, the pointer, the title and the way out.
#include <emscripten/html5.h>

#include <string>

#include "platform/web/keys.h"
#include "platform/web/page.h"
#include "platform/web/web_platform.h"
#include "platform/winapi/codes.h"
#include "platform/winapi/cp1250.h"
#include "platform/winapi/model.h"

namespace {

struct WindowState {
    // What the page says: the reader is active while the page is visible and has the focus,
    // once the window is shown.
    bool page_visible = true;
    bool page_focused = true;
    bool shown = false;
    // An animation frame has come since the last frame started.
    bool frame_due = false;
    bool started = false;
};

WindowState window_state;

EM_BOOL on_key(int event_type, const EmscriptenKeyboardEvent* event, void*) {
    const int code = web_platform::virtual_key(event->code);
    if (code == 0) return EM_FALSE;
    const bool pressed = event_type == EMSCRIPTEN_EVENT_KEYDOWN;
    // Alt+Enter: the whole screen, or back to the window (the program sees the key too).
    if (pressed && code == VK_RETURN && event->altKey && !event->repeat) web_toggle_full_screen();
    const UINT message = winapi::key_message(code, event->altKey != 0, event->ctrlKey != 0, pressed);
    winapi::window_model.time = static_cast<DWORD>(emscripten_get_now());
    winapi::post_key(message, static_cast<WPARAM>(code), winapi::key_lparam(message, event->repeat != 0));
    web_wake();
    // The browser keeps its own keys and every key with Ctrl or the Meta key.
    return web_platform::browser_keeps(code) || event->ctrlKey || event->metaKey ? EM_FALSE : EM_TRUE;
}

EM_BOOL on_visibility(int, const EmscriptenVisibilityChangeEvent* event, void*) {
    window_state.page_visible = event->hidden == 0;
    web_wake();
    return EM_FALSE;
}

EM_BOOL on_focus(int event_type, const EmscriptenFocusEvent*, void*) {
    window_state.page_focused = event_type == EMSCRIPTEN_EVENT_FOCUS;
    web_wake();
    return EM_FALSE;
}

bool page_active() { return window_state.page_visible && window_state.page_focused; }

}  // namespace

namespace web_platform {

void start() {
    if (window_state.started) return;
    window_state.started = true;
    web_page_start();
    prepare_folders();
    EmscriptenVisibilityChangeEvent visibility{};
    if (emscripten_get_visibility_status(&visibility) == EMSCRIPTEN_RESULT_SUCCESS)
        window_state.page_visible = visibility.hidden == 0;
    window_state.page_focused = web_page_has_focus() != 0;
    const char* page = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    emscripten_set_keydown_callback(page, nullptr, EM_FALSE, on_key);
    emscripten_set_keyup_callback(page, nullptr, EM_FALSE, on_key);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, on_visibility);
    emscripten_set_focus_callback(page, nullptr, EM_FALSE, on_focus);
    emscripten_set_blur_callback(page, nullptr, EM_FALSE, on_focus);
}

HWND live_window() { return winapi::window_live() ? winapi::window() : nullptr; }

void post(UINT message, WPARAM wparam, LPARAM lparam) {
    winapi::window_model.time = static_cast<DWORD>(emscripten_get_now());
    winapi::post(winapi::window(), message, wparam, lparam);
}

void wait_for_page() { web_wait(0); }

}  // namespace web_platform

// ---- the driver's calls -----------------------------------------------------------------

namespace driver {

// The activation follows the page's; songs that ended are noticed.
void pump() {
    if (window_state.shown) winapi::activate(page_active());
    web_platform::take_song_ends();
}

// An empty queue while active starts a frame: one per animation frame of the page, and the
// browser runs in between.
bool nothing_queued(bool active) {
    if (!active || window_state.frame_due) {
        window_state.frame_due = false;
        return false;
    }
    window_state.frame_due = web_wait(1) != 0;
    return true;
}

bool wait() {
    web_platform::wait_for_page();
    return true;
}

void window_created(const char* title) { web_set_title(winapi::utf8_from_cp1250(title).c_str()); }

// The reader becomes active as the page is: at once when it is visible and has the focus.
bool window_shown(bool) {
    window_state.shown = true;
    return page_active();
}

void window_destroyed() {}

void show_cursor(bool shown) { web_show_cursor(shown ? 1 : 0); }

void exit_process(UINT exit_code) {
    web_platform::shut_down_music();
    web_show_closing_screen(static_cast<int>(exit_code));
    // The program's stack is never resumed: the page stays with its closing screen.
    for (;;) web_halt();
}

}  // namespace driver
