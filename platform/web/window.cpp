// The program's window in a web page: its class and procedure, the message queue fed from
// the page's events, the pacing of frames by the browser's animation frames, the pointer
// and the way out.
#include <emscripten/html5.h>
#include <strings.h>

#include <deque>
#include <string>

#include "platform/web/keys.h"
#include "platform/web/page.h"
#include "platform/web/web_platform.h"
#include "platform/winapi/cp1250.h"

namespace {

struct WindowState {
    // Addresses that serve as the handles of the one module, window and cursor.
    char module_token = 0;
    char window_token = 0;
    char cursor_token = 0;

    std::string class_name;
    WNDPROC class_procedure = nullptr;

    bool created = false;
    bool destroying = false;
    bool destroyed = false;
    bool shown = false;
    bool active = false;   // as WM_ACTIVATEAPP last told the procedure
    WNDPROC procedure = nullptr;

    // What the page says: the reader is active while the page is visible and has the focus.
    bool page_visible = true;
    bool page_focused = true;

    std::deque<MSG> queue;
    bool quit_pending = false;
    int quit_code = 0;
    int cursor_counter = 0;
    bool box_open = false;
    // An animation frame has come since the last frame started.
    bool frame_due = false;
    // A page that starts without the focus (embedded, or in a window behind) is active
    // until its first frame is shown, so that it shows a picture under its notice.
    bool first_frame_shown = false;
    bool started = false;
};

WindowState window_state;

HWND window_handle() { return reinterpret_cast<HWND>(&window_state.window_token); }

bool is_live(HWND window) {
    return window != nullptr && window == window_handle() && window_state.created && !window_state.destroyed;
}

LRESULT call_procedure(UINT message, WPARAM wparam, LPARAM lparam) {
    if (window_state.procedure == nullptr || !is_live(window_handle())) return 0;
    return window_state.procedure(window_handle(), message, wparam, lparam);
}

bool is_keyboard_message(UINT message) { return message >= WM_KEYDOWN && message <= WM_SYSCHAR; }

EM_BOOL on_key(int event_type, const EmscriptenKeyboardEvent* event, void*) {
    const int code = web_platform::virtual_key(event->code);
    if (code == 0) return EM_FALSE;
    const bool pressed = event_type == EMSCRIPTEN_EVENT_KEYDOWN;
    // Alt+Enter: the whole screen, or back to the window (the program sees the key too).
    if (pressed && code == VK_RETURN && event->altKey && !event->repeat) web_toggle_full_screen();
    // While a message box is open the keys are the box's.
    if (!window_state.box_open) {
        const UINT message = web_platform::key_message(code, event->altKey != 0, event->ctrlKey != 0, pressed);
        web_platform::post(message, static_cast<WPARAM>(code), web_platform::key_lparam(message, event->repeat != 0));
        web_wake();
    }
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

// Windows sends WM_ACTIVATEAPP once per change.
void follow_activation() {
    if (!is_live(window_handle()) || !window_state.shown) return;
    const bool on = window_state.page_visible && (window_state.page_focused || !window_state.first_frame_shown);
    if (window_state.active == on) return;
    window_state.active = on;
    call_procedure(WM_ACTIVATEAPP, on ? 1 : 0, 0);
}

bool matches(const MSG& entry, HWND window, UINT first, UINT last) {
    if (window != nullptr && entry.hwnd != window) return false;
    if (first == 0 && last == 0) return true;
    return entry.message >= first && entry.message <= last;
}

bool take_message(MSG* message, HWND window, UINT first, UINT last, UINT remove) {
    for (auto entry = window_state.queue.begin(); entry != window_state.queue.end(); ++entry) {
        if (!matches(*entry, window, first, last)) continue;
        *message = *entry;
        if ((remove & PM_REMOVE) != 0) window_state.queue.erase(entry);
        return true;
    }
    const bool quit_wanted = (first == 0 && last == 0) || (WM_QUIT >= first && WM_QUIT <= last);
    if (window_state.quit_pending && window == nullptr && quit_wanted) {
        *message = MSG{};
        message->message = WM_QUIT;
        message->wParam = static_cast<WPARAM>(window_state.quit_code);
        if ((remove & PM_REMOVE) != 0) window_state.quit_pending = false;
        return true;
    }
    return false;
}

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

HWND live_window() { return is_live(window_handle()) ? window_handle() : nullptr; }

void pump() {
    follow_activation();
    take_song_ends();
}

void post(UINT message, WPARAM wparam, LPARAM lparam) {
    if (!is_live(window_handle())) return;
    MSG entry{};
    entry.hwnd = window_handle();
    entry.message = message;
    entry.wParam = wparam;
    entry.lParam = lparam;
    entry.time = static_cast<DWORD>(emscripten_get_now());
    window_state.queue.push_back(entry);
}

void wait_for_page() { web_wait(0); }

void set_box_open(bool open) { window_state.box_open = open; }

// The next look at the page (pump) takes the activation back from a page without the focus.
void frame_presented() { window_state.first_frame_shown = true; }

void dispatch_all_but_keys() {
    while (!window_state.queue.empty() && is_live(window_handle())) {
        const MSG entry = window_state.queue.front();
        window_state.queue.pop_front();
        if (!is_keyboard_message(entry.message)) call_procedure(entry.message, entry.wParam, entry.lParam);
    }
}

}  // namespace web_platform

// ---- USER32 and KERNEL32 ---------------------------------------------------------------

HMODULE GetModuleHandleA(LPCSTR module_name) {
    if (module_name != nullptr) return nullptr;
    return reinterpret_cast<HMODULE>(&window_state.module_token);
}

HICON LoadIconA(HINSTANCE instance, LPCSTR icon_name) {
    // The page's icon is its own file; the handle only has to be there.
    if (instance == nullptr || instance != GetModuleHandleA(nullptr) || icon_name != MAKEINTRESOURCEA(500))
        return nullptr;
    return reinterpret_cast<HICON>(&window_state.module_token);
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR cursor_name) {
    if (instance != nullptr || cursor_name != IDC_ARROW) return nullptr;
    return reinterpret_cast<HCURSOR>(&window_state.cursor_token);
}

ATOM RegisterClassA(const WNDCLASSA* window_class) {
    // One class: the program registers one.
    if (window_class == nullptr || window_class->lpfnWndProc == nullptr || window_class->lpszClassName == nullptr ||
        !window_state.class_name.empty())
        return 0;
    window_state.class_name = window_class->lpszClassName;
    window_state.class_procedure = window_class->lpfnWndProc;
    return 0xC000;
}

HWND CreateWindowExA(DWORD, LPCSTR class_name, LPCSTR window_name, DWORD, int, int, int, int, HWND, HMENU,
                     HINSTANCE, LPVOID) {
    // One window per page: the canvas shows it.
    if (class_name == nullptr || window_state.created || window_state.class_name.empty() ||
        strcasecmp(window_state.class_name.c_str(), class_name) != 0)
        return nullptr;
    window_state.created = true;
    window_state.procedure = window_state.class_procedure;
    web_set_title(winapi::utf8_from_cp1250(window_name).c_str());
    return window_handle();
}

BOOL UpdateWindow(HWND window) {
    // Nothing to paint: every pixel comes from the display.
    return is_live(window) ? TRUE : FALSE;
}

BOOL ShowWindow(HWND window, int) {
    if (!is_live(window)) return FALSE;
    const bool was_shown = window_state.shown;
    window_state.shown = true;
    // The reader becomes active as the page is: at once when it is visible and has the focus.
    follow_activation();
    return was_shown ? TRUE : FALSE;
}

int ShowCursor(BOOL show) {
    window_state.cursor_counter += show != FALSE ? 1 : -1;
    web_show_cursor(window_state.cursor_counter >= 0 ? 1 : 0);
    return window_state.cursor_counter;
}

BOOL PeekMessageA(MSG* message, HWND window, UINT filter_min, UINT filter_max, UINT remove) {
    if (message == nullptr) return FALSE;
    for (;;) {
        web_platform::pump();
        if (take_message(message, window, filter_min, filter_max, remove)) return TRUE;
        // An empty queue while active starts a frame: one per animation frame of the page,
        // and the browser runs in between.
        if (!window_state.active || window_state.frame_due) {
            window_state.frame_due = false;
            return FALSE;
        }
        window_state.frame_due = web_wait(1) != 0;
        if (window_state.frame_due) web_platform::feed_presses();
    }
}

BOOL TranslateMessage(const MSG* message) {
    // No WM_CHAR is made: the program reads keys only.
    (void)message;
    return FALSE;
}

LRESULT DispatchMessageA(const MSG* message) {
    if (message == nullptr || !is_live(message->hwnd)) return 0;
    return call_procedure(message->message, message->wParam, message->lParam);
}

BOOL WaitMessage() {
    for (;;) {
        web_platform::pump();
        if (!window_state.queue.empty() || window_state.quit_pending || window_state.active) return TRUE;
        web_platform::wait_for_page();
    }
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (!is_live(window)) return 0;
    if (message == WM_CLOSE) {
        DestroyWindow(window);
        return 0;
    }
    // Alt+F4 closes the window, as the system menu's Close does.
    constexpr WPARAM VK_F4_CODE = 0x73;
    if (message == WM_SYSKEYDOWN && wparam == VK_F4_CODE && (static_cast<std::uintptr_t>(lparam) & (1u << 29)) != 0) {
        call_procedure(WM_CLOSE, 0, 0);
        return 0;
    }
    return 0;
}

BOOL DestroyWindow(HWND window) {
    if (!is_live(window) || window_state.destroying) return FALSE;
    window_state.destroying = true;
    // The activation moves elsewhere first, as on Windows.
    if (window_state.active) {
        window_state.active = false;
        call_procedure(WM_ACTIVATEAPP, 0, 0);
    }
    call_procedure(WM_DESTROY, 0, 0);
    window_state.destroyed = true;
    window_state.destroying = false;
    std::erase_if(window_state.queue, [window](const MSG& entry) { return entry.hwnd == window; });
    return TRUE;
}

void PostQuitMessage(int exit_code) {
    window_state.quit_pending = true;
    window_state.quit_code = exit_code;
}

void ExitProcess(UINT exit_code) {
    web_platform::shut_down_music();
    web_show_closing_screen(static_cast<int>(exit_code));
    // The program's stack is never resumed: the page stays with its closing screen.
    for (;;) web_halt();
}
