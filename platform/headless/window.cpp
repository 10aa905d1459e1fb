// The window, its message queue, the cursor and message boxes, in memory.
//
// A frame starts when PeekMessageA finds the queue empty while the window is active; in
// that idle moment the harness may post what the desktop does (hooks.idle).  A message box
// answers what box_answers gives it, by default its first button.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/headless/state.h"
#include "platform/winapi/codes.h"

namespace headless {

namespace {

HMODULE const MODULE_HANDLE = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x00400000));
HICON const ICON_HANDLE = reinterpret_cast<HICON>(static_cast<std::uintptr_t>(0x000101F4));
HCURSOR const ARROW_HANDLE = reinterpret_cast<HCURSOR>(static_cast<std::uintptr_t>(0x00010003));
HWND const WINDOW_HANDLE = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x00010010));
constexpr ATOM CLASS_ATOM = 0xC001;
constexpr UINT WM_SYSCOMMAND_MESSAGE = 0x0112;
constexpr WPARAM SC_CLOSE_COMMAND = 0xF060;
constexpr int VK_F4_KEY = 0x73;
constexpr int SW_HIDE_COMMAND = 0;
constexpr int SW_SHOWNOACTIVATE_COMMAND = 4;
constexpr int SW_SHOWMINNOACTIVE_COMMAND = 7;
constexpr int SW_SHOWNA_COMMAND = 8;
constexpr std::uint64_t POLL_LIMIT = 1000000;   // empty polls in a row while inactive

// The buttons of each MB_ style (the low four bits) and the answers they give, the first
// button first: Enter picks it.  0 is always possible: the box could not be shown.
struct BoxButtons {
    const char* name;
    int answers[3];

    bool gives(int answer) const {
        return answer == 0 || std::find(std::begin(answers), std::end(answers), answer) != std::end(answers);
    }
    std::string listed() const {
        std::string out;
        for (const int a : answers) {
            if (a != 0) {
                out += (out.empty() ? "" : ",") + std::to_string(a);
            }
        }
        return out;
    }
};

const BoxButtons& box_buttons(UINT style) {
    static constexpr BoxButtons TABLE[] = {
        {"MB_OK", {1, 0, 0}},                  {"MB_OKCANCEL", {1, 2, 0}},
        {"MB_ABORTRETRYIGNORE", {3, 4, 5}},    {"MB_YESNOCANCEL", {6, 7, 2}},
        {"MB_YESNO", {6, 7, 0}},               {"MB_RETRYCANCEL", {4, 2, 0}},
        {"MB_CANCELTRYCONTINUE", {2, 10, 11}},
    };
    const UINT buttons = style & 0x0F;
    return buttons < std::size(TABLE) ? TABLE[buttons] : TABLE[0];
}

std::string text_or_null(const char* text) {
    return text == nullptr ? "null" : quote(text);
}

}  // namespace

HWND window() {
    return WINDOW_HANDLE;
}


namespace {

// Scan codes of the keys a script names, for lParam bits 16..23; bit 24 marks the
// extended keys.
std::uint32_t key_scan_bits(std::uint32_t key) {
    struct Scan {
        std::uint32_t key;
        std::uint32_t code;
        bool extended;
    };
    static constexpr Scan TABLE[] = {
        {0x1B, 0x01, false}, {0x0D, 0x1C, false}, {0x20, 0x39, false}, {0x09, 0x0F, false}, {0x08, 0x0E, false},
        {0x12, 0x38, false}, {0x10, 0x2A, false}, {0x11, 0x1D, false}, {0x26, 0x48, true},  {0x28, 0x50, true},
        {0x25, 0x4B, true},  {0x27, 0x4D, true},  {0x21, 0x49, true},  {0x22, 0x51, true},  {0x24, 0x47, true},
        {0x23, 0x4F, true},  {0x2D, 0x52, true},  {0x2E, 0x53, true},  {0x30, 0x0B, false},
    };
    for (const Scan& entry : TABLE) {
        if (entry.key == key) {
            return (entry.code << 16) | (entry.extended ? (1u << 24) : 0u);
        }
    }
    if (key >= 0x31 && key <= 0x39) {
        return (key - 0x31 + 0x02) << 16;
    }
    if (key >= 0x70 && key <= 0x79) {
        return (key - 0x70 + 0x3B) << 16;
    }
    if (key == 0x7A || key == 0x7B) {   // F11, F12 come after the keypad
        return (key - 0x7A + 0x57) << 16;
    }
    return 0;
}

LPARAM key_lparam(std::uint32_t key, bool up, bool alt) {
    return winapi::key_message_lparam(key_scan_bits(key), alt, up, up);
}

bool is_keyboard(UINT message) {
    return message >= WM_KEYDOWN && message <= 0x0109;
}

bool take_message(MSG* message, UINT remove) {
    HeadlessState& s = headless_state;
    if (!s.queue.empty()) {
        *message = s.queue.front();
        if ((remove & PM_REMOVE) != 0) {
            s.queue.pop_front();
        }
        s.empty_polls = 0;
        return true;
    }
    if (s.quit_pending) {
        *message = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(s.quit_code), 0, s.frames_started, POINT{0, 0}};
        if ((remove & PM_REMOVE) != 0) {
            s.quit_pending = false;
            record("quit " + std::to_string(s.quit_code));
        }
        s.empty_polls = 0;
        return true;
    }
    return false;
}

}  // namespace

namespace {

bool window_takes_posts(HWND target, UINT message, WPARAM wparam, LPARAM lparam) {
    const HeadlessState& s = headless_state;
    if (target != WINDOW_HANDLE || !s.window.created || s.window.destroyed) {
        record("drop " + message_name(message) + " " + hex(wparam) + " " + hex(static_cast<std::uint64_t>(lparam)) +
               " (no window " + window_name(target) + ")");
        return false;
    }
    return true;
}

// The character TranslateMessage makes of a key-down: Windows posts it, and posted
// messages come before keyboard input not yet taken, so it arrives ahead of the key-up.
void post_character(HWND target, UINT message, WPARAM wparam, LPARAM lparam) {
    HeadlessState& s = headless_state;
    if (!window_takes_posts(target, message, wparam, lparam)) {
        return;
    }
    auto at = s.queue.begin();
    while (at != s.queue.end() && !is_keyboard(at->message)) {
        ++at;
    }
    s.queue.insert(at, MSG{target, message, wparam, lparam, s.frames_started, POINT{0, 0}});
}

}  // namespace

void post_to_window(HWND target, UINT message, WPARAM wparam, LPARAM lparam) {
    HeadlessState& s = headless_state;
    if (window_takes_posts(target, message, wparam, lparam)) {
        s.queue.push_back(MSG{target, message, wparam, lparam, s.frames_started, POINT{0, 0}});
    }
}

LRESULT call_window_procedure(UINT message, WPARAM wparam, LPARAM lparam, Delivery delivery) {
    HeadlessState& s = headless_state;
    if (!s.window.created || s.window.destroyed || s.window.window_class.lpfnWndProc == nullptr) {
        return 0;
    }
    if (message == WM_ACTIVATEAPP) {
        const bool was_active = s.window.active;
        s.window.active = wparam != 0;
        if (was_active && !s.window.active) {
            lose_surfaces("deactivated");
        }
    }
    const char* how = delivery == Delivery::dispatched ? "dispatch" : delivery == Delivery::sent ? "send" : "box-dispatch";
    record(std::string(how) + " " + message_name(message) + " " + hex(wparam) + " " +
           hex(static_cast<std::uint64_t>(static_cast<std::uint32_t>(lparam))));
    const std::size_t index = s.window_calls.size();
    s.window_calls.push_back(WindowCall{s.frames_started, message, wparam, lparam, 0, delivery});
    const LRESULT result = s.window.window_class.lpfnWndProc(WINDOW_HANDLE, message, wparam, lparam);
    headless_state.window_calls[index].result = result;
    return result;
}

void post_key(std::uint32_t key, bool down, bool up, bool alt) {
    if (down) {
        post_to_window(WINDOW_HANDLE, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, key_lparam(key, false, alt));
    }
    if (up) {
        post_to_window(WINDOW_HANDLE, alt ? WM_SYSKEYUP : WM_KEYUP, key, key_lparam(key, true, alt));
    }
}

}  // namespace headless

using namespace headless;

HMODULE GetModuleHandleA(LPCSTR module_name) {
    HMODULE result = module_name == nullptr ? MODULE_HANDLE : nullptr;
    record("call GetModuleHandleA " + text_or_null(module_name) + " -> " + (result == nullptr ? "null" : "module"));
    return result;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR icon_name) {
    const auto id = reinterpret_cast<std::uintptr_t>(icon_name);
    HICON result = instance == MODULE_HANDLE && id == 500 ? ICON_HANDLE : nullptr;
    record("call LoadIconA " + std::string(instance == MODULE_HANDLE ? "module" : hex(reinterpret_cast<std::uintptr_t>(instance))) +
           " " + (id <= 0xFFFF ? std::to_string(id) : text_or_null(icon_name)) + " -> " + (result == nullptr ? "null" : "icon"));
    return result;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR cursor_name) {
    const auto id = reinterpret_cast<std::uintptr_t>(cursor_name);
    HCURSOR result = instance == nullptr && id == 32512 ? ARROW_HANDLE : nullptr;
    record("call LoadCursorA " + std::string(instance == nullptr ? "null" : hex(reinterpret_cast<std::uintptr_t>(instance))) +
           " " + (id <= 0xFFFF ? std::to_string(id) : text_or_null(cursor_name)) + " -> " + (result == nullptr ? "null" : "arrow"));
    return result;
}

ATOM RegisterClassA(const WNDCLASSA* window_class) {
    HeadlessState& s = headless_state;
    if (window_class == nullptr || window_class->lpszClassName == nullptr) {
        violation("RegisterClassA without a class");
        return 0;
    }
    const WNDCLASSA& c = *window_class;
    ATOM result = 0;
    if (!s.window.registered && c.lpfnWndProc != nullptr) {
        s.window.registered = true;
        s.window.window_class = c;
        s.window.class_name = c.lpszClassName;
        s.window.window_class.lpszClassName = nullptr;
        s.window.window_class.lpszMenuName = nullptr;
        result = CLASS_ATOM;
    }
    record("call RegisterClassA class=" + text_or_null(c.lpszClassName) + " style=" + hex(c.style) +
           " wndproc=" + (c.lpfnWndProc == nullptr ? "null" : "set") + " extra=" + std::to_string(c.cbClsExtra) + "," +
           std::to_string(c.cbWndExtra) + " instance=" + (c.hInstance == MODULE_HANDLE ? "module" : hex(reinterpret_cast<std::uintptr_t>(c.hInstance))) +
           " icon=" + (c.hIcon == ICON_HANDLE ? "icon" : c.hIcon == nullptr ? "null" : "other") +
           " cursor=" + (c.hCursor == ARROW_HANDLE ? "arrow" : c.hCursor == nullptr ? "null" : "other") +
           " brush=" + hex(reinterpret_cast<std::uintptr_t>(c.hbrBackground)) + " menu=" + text_or_null(c.lpszMenuName) +
           " -> " + hex(result));
    return result;
}

HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name_text, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    HeadlessState& s = headless_state;
    auto coordinate = [](int value) { return value == CW_USEDEFAULT ? std::string("default") : std::to_string(value); };
    HWND result = nullptr;
    if (s.window.registered && !s.window.created && class_name != nullptr && s.window.class_name == class_name) {
        s.window.created = true;
        result = WINDOW_HANDLE;
    }
    record("call CreateWindowExA ex=" + hex(ex_style) + " class=" + text_or_null(class_name) + " title=" +
           text_or_null(window_name_text) + " style=" + hex(style) + " " + coordinate(x) + "," + coordinate(y) + "," +
           coordinate(width) + "," + coordinate(height) + " parent=" + window_name(parent) +
           " menu=" + (menu == nullptr ? "null" : "set") +
           " instance=" + (instance == MODULE_HANDLE ? "module" : hex(reinterpret_cast<std::uintptr_t>(instance))) +
           " param=" + (param == nullptr ? "null" : "set") + " -> " + (result == nullptr ? "null" : "window"));
    return result;
}

BOOL UpdateWindow(HWND target) {
    const BOOL result = target == WINDOW_HANDLE && headless_state.window.created && !headless_state.window.destroyed;
    record("call UpdateWindow " + window_name(target) + " -> " + std::to_string(result));
    return result;
}

BOOL ShowWindow(HWND target, int show_command) {
    HeadlessState& s = headless_state;
    if (target != WINDOW_HANDLE || !s.window.created || s.window.destroyed) {
        record("call ShowWindow " + window_name(target) + " " + std::to_string(show_command) + " -> 0 (no window)");
        return FALSE;
    }
    const bool was_visible = s.window.shown;
    s.window.shown = show_command != SW_HIDE_COMMAND;
    record("call ShowWindow window " + std::to_string(show_command) + " -> " + std::to_string(was_visible ? 1 : 0));
    const bool activates = show_command != SW_SHOWNOACTIVATE_COMMAND && show_command != SW_SHOWMINNOACTIVE_COMMAND &&
                           show_command != SW_SHOWNA_COMMAND;
    if (!s.window.shown) {
        if (s.window.active) {   // hiding the active window gives the activation away
            call_window_procedure(WM_ACTIVATEAPP, 0, 0, Delivery::sent);
        }
    } else if (!was_visible && activates && !s.start_inactive) {
        call_window_procedure(WM_ACTIVATEAPP, 1, 0, Delivery::sent);
    }
    return was_visible ? TRUE : FALSE;
}

int ShowCursor(BOOL show) {
    HeadlessState& s = headless_state;
    s.cursor += show ? 1 : -1;
    record("call ShowCursor " + std::to_string(show) + " -> " + std::to_string(s.cursor));
    return s.cursor;
}

BOOL PeekMessageA(MSG* message, HWND target, UINT filter_min, UINT filter_max, UINT remove) {
    HeadlessState& s = headless_state;
    back_buffer_locked("PeekMessageA");
    if (message == nullptr) {
        violation("PeekMessageA without a MSG");
        return FALSE;
    }
    if ((target != nullptr || filter_min != 0 || filter_max != 0 || remove != PM_REMOVE) && !s.peek_arguments_checked) {
        s.peek_arguments_checked = true;
        violation("PeekMessageA with window " + window_name(target) + ", filter " + hex(filter_min) + ".." +
                  hex(filter_max) + ", flags " + hex(remove) + " (the platform takes every message in order)");
    }
    if (take_message(message, remove)) {
        return TRUE;
    }
    if (!s.window.active) {
        if (++s.empty_polls > POLL_LIMIT) {
            stuck("stuck: polling an empty queue while inactive");
        }
        return FALSE;
    }
    const std::uint32_t next = s.frames_started + 1;
    while (s.hooks.idle != nullptr && s.hooks.idle(next)) {
        if (take_message(message, remove)) {
            return TRUE;
        }
    }
    s.frames_started = next;
    s.empty_polls = 0;
    record("start");
    return FALSE;
}

// As on Windows, a key-down of a key that types a character posts that character
// (WM_CHAR, or WM_SYSCHAR with Alt held): digits, letters (lower case), space, Enter, Esc,
// Backspace and Tab.
BOOL TranslateMessage(const MSG* message) {
    if (message == nullptr || (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN)) return FALSE;
    const WPARAM key = message->wParam;
    WPARAM character = 0;
    if ((key >= '0' && key <= '9') || key == VK_SPACE || key == VK_RETURN || key == VK_ESCAPE || key == 0x08 ||
        key == 0x09) {
        character = key;
    } else if (key >= 'A' && key <= 'Z') {
        character = key - 'A' + 'a';
    }
    if (character != 0)
        post_character(message->hwnd, message->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, character,
                       message->lParam);
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* message) {
    HeadlessState& s = headless_state;
    back_buffer_locked("DispatchMessageA");
    if (message == nullptr || message->hwnd == nullptr) {
        return 0;
    }
    if (message->hwnd != WINDOW_HANDLE || !s.window.created) {
        violation("DispatchMessageA for unknown window " + window_name(message->hwnd));
        return 0;
    }
    if (s.window.destroyed) {
        return 0;
    }
    return call_window_procedure(message->message, message->wParam, message->lParam, Delivery::dispatched);
}

BOOL WaitMessage() {
    HeadlessState& s = headless_state;
    record("call WaitMessage");
    if (!s.queue.empty() || s.quit_pending) {
        return TRUE;
    }
    if (s.window.active) {
        // Windows would block here until the next message: an active program that waits
        // stops drawing frames.
        violation("WaitMessage with an empty queue while the window is active");
    }
    while (s.hooks.wait != nullptr && s.hooks.wait()) {
        if (!s.queue.empty() || s.quit_pending) {
            return TRUE;
        }
    }
    stuck("stuck: waiting with no event left");
}

LRESULT DefWindowProcA(HWND target, UINT message, WPARAM wparam, LPARAM lparam) {
    HeadlessState& s = headless_state;
    s.default_calls.push_back(DefaultCall{s.frames_started, message, wparam, lparam});
    record("defproc " + window_name(target) + " " + message_name(message) + " " + hex(wparam) + " " +
           hex(static_cast<std::uint64_t>(static_cast<std::uint32_t>(lparam))));
    if (target != WINDOW_HANDLE) {
        return 0;
    }
    if (message == WM_CLOSE) {
        DestroyWindow(target);
    } else if (message == WM_SYSKEYDOWN && wparam == VK_F4_KEY && (lparam & (1 << 29)) != 0) {
        call_window_procedure(WM_SYSCOMMAND_MESSAGE, SC_CLOSE_COMMAND, 0, Delivery::sent);
    } else if (message == WM_SYSCOMMAND_MESSAGE && (wparam & 0xFFF0) == SC_CLOSE_COMMAND) {
        call_window_procedure(WM_CLOSE, 0, 0, Delivery::sent);
    }
    return 0;
}

BOOL DestroyWindow(HWND target) {
    HeadlessState& s = headless_state;
    if (target != WINDOW_HANDLE || !s.window.created || s.window.destroyed || s.window.destroying) {
        record("call DestroyWindow " + window_name(target) + " -> 0");
        return FALSE;
    }
    record("call DestroyWindow window");
    s.window.destroying = true;
    if (s.window.active) {
        // The activation moves to another window before this one goes.
        call_window_procedure(WM_ACTIVATEAPP, 0, 0, Delivery::sent);
    }
    call_window_procedure(WM_DESTROY, 0, 0, Delivery::sent);
    s.window.destroyed = true;
    s.window.destroying = false;
    std::size_t dropped = 0;
    for (auto it = s.queue.begin(); it != s.queue.end();) {
        if (it->hwnd == WINDOW_HANDLE) {
            it = s.queue.erase(it);
            ++dropped;
        } else {
            ++it;
        }
    }
    record("window destroyed" + (dropped == 0 ? std::string() : ", " + std::to_string(dropped) + " queued messages dropped"));
    return TRUE;
}

void PostQuitMessage(int exit_code) {
    HeadlessState& s = headless_state;
    s.quit_pending = true;
    s.quit_code = exit_code;
    record("call PostQuitMessage " + std::to_string(exit_code));
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    HeadlessState& s = headless_state;
    back_buffer_locked("MessageBoxA");
    const std::uint32_t index = ++s.box_count;
    const BoxButtons& buttons = box_buttons(style);
    int answer = buttons.answers[0];
    const auto scripted = s.box_answers.find(index);
    if (scripted != s.box_answers.end()) {
        answer = scripted->second;
        if (!buttons.gives(answer)) {
            violation("box " + std::to_string(index) + " answer " + std::to_string(answer) + " is no button of " +
                      buttons.name + " (answers " + buttons.listed() + "); it gives " +
                      std::to_string(buttons.answers[0]));
            answer = buttons.answers[0];
        }
    }
    const bool owner_gone = owner != nullptr && (owner != WINDOW_HANDLE || !s.window.created || s.window.destroyed);
    if (owner_gone) {
        answer = 0;
    }
    const std::string text_bytes = text == nullptr ? "" : text;
    const std::string caption_bytes = caption == nullptr ? "" : caption;
    s.boxes.push_back(Box{s.frames_started, index, owner, text_bytes, caption_bytes, style, answer});
    record("box " + std::to_string(index) + " owner=" + window_name(owner) + " style=" + hex(style) +
           " caption=" + text_or_null(caption) + " text=" + text_or_null(text) + " -> " + std::to_string(answer) +
           (owner_gone ? " (owner is not a window)" : ""));
    if (answer == 0) {
        return 0;
    }
    if (s.hooks.box_opened != nullptr) {
        s.hooks.box_opened(index);
    }
    // The box's modal loop: every queued message is dispatched until the queue is empty or
    // the owner is gone; WM_QUIT stays pending for the program's own loop.
    while (!s.queue.empty() && !(owner != nullptr && s.window.destroyed)) {
        const MSG message = s.queue.front();
        s.queue.pop_front();
        if (is_keyboard(message.message)) {
            record("box " + std::to_string(index) + " takes " + message_name(message.message) + " " + hex(message.wParam));
            continue;
        }
        if (message.hwnd == WINDOW_HANDLE && !s.window.destroyed) {
            call_window_procedure(message.message, message.wParam, message.lParam, Delivery::in_box);
        }
    }
    record("box " + std::to_string(index) + " closed -> " + std::to_string(answer));
    return answer;
}
