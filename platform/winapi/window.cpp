// The window class and the window, the message queue and its rules, activation, the
// cursor, the module and its resources, and the way out: USER32 and KERNEL32 as the program
// sees them, on every driver.
#include <strings.h>

#include "platform/winapi/model.h"

namespace winapi {

WindowModel window_model;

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

bool is_keyboard(UINT message) { return message >= WM_KEYDOWN && message <= 0x0109; }

bool takes_posts(HWND target, UINT message, WPARAM wparam, LPARAM lparam) {
    if (target == WINDOW_HANDLE && window_live()) return true;
    trace([&] {
        return "drop " + message_name(message) + " " + hex(wparam) + " " + hex(static_cast<std::uint64_t>(lparam)) +
               " (no window " + window_name(target) + ")";
    });
    return false;
}

MSG queued(HWND target, UINT message, WPARAM wparam, LPARAM lparam) {
    return MSG{target, message, wparam, lparam, window_model.time, POINT{0, 0}};
}

// The character TranslateMessage makes of a key-down: Windows posts it, and posted
// messages come before keyboard input not yet taken, so it arrives ahead of the key-up.
void post_character(HWND target, UINT message, WPARAM wparam, LPARAM lparam) {
    if (!takes_posts(target, message, wparam, lparam)) return;
    auto& queue = window_model.queue;
    auto at = queue.begin();
    while (at != queue.end() && !is_keyboard(at->message)) ++at;
    queue.insert(at, queued(target, message, wparam, lparam));
}

// A key message queued, or held for the next frame's moment (true): a key-up whose key-down
// no frame has seen, or anything `behind` a held one.
bool queue_or_hold(const MSG& key, bool behind) {
    WindowModel& w = window_model;
    const bool up = key.message == WM_KEYUP || key.message == WM_SYSKEYUP;
    const std::size_t index = key.wParam & 0xFF;
    if (behind || (up && w.down_since_frame[index])) {
        w.held_keys.push_back(key);
        return true;
    }
    if (!up) w.down_since_frame[index] = true;
    w.queue.push_back(key);
    return false;
}

bool matches(const MSG& entry, HWND target, UINT first, UINT last) {
    if (target != nullptr && entry.hwnd != target) return false;
    return (first == 0 && last == 0) || (entry.message >= first && entry.message <= last);
}

bool take_message(MSG* message, HWND target, UINT first, UINT last, UINT remove) {
    WindowModel& w = window_model;
    for (auto entry = w.queue.begin(); entry != w.queue.end(); ++entry) {
        if (!matches(*entry, target, first, last)) continue;
        *message = *entry;
        if ((remove & PM_REMOVE) != 0) w.queue.erase(entry);
        return true;
    }
    const bool quit_wanted = (first == 0 && last == 0) || (WM_QUIT >= first && WM_QUIT <= last);
    if (!w.quit_pending || target != nullptr || !quit_wanted) return false;
    *message = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(w.quit_code), 0, w.time, POINT{0, 0}};
    if ((remove & PM_REMOVE) != 0) {
        w.quit_pending = false;
        trace([&] { return "quit " + std::to_string(w.quit_code); });
    }
    return true;
}

// Names of a module and a resource, for the record (inline: made only where a record is).
inline std::string instance_name(HINSTANCE instance) {
    if (instance == MODULE_HANDLE) return "module";
    return instance == nullptr ? "null" : hex(reinterpret_cast<std::uintptr_t>(instance));
}

inline std::string resource_name(LPCSTR name) {
    const auto id = reinterpret_cast<std::uintptr_t>(name);
    return id <= 0xFFFF ? std::to_string(id) : text_or_null(name);
}

}  // namespace

HWND window() { return WINDOW_HANDLE; }

bool window_live() { return window_model.created && !window_model.destroyed; }

void post(HWND target, UINT message, WPARAM wparam, LPARAM lparam) {
    if (takes_posts(target, message, wparam, lparam)) window_model.queue.push_back(queued(target, message, wparam, lparam));
}

void post_key(UINT message, WPARAM key, LPARAM lparam) {
    if (takes_posts(window(), message, key, lparam))
        queue_or_hold(queued(window(), message, key, lparam), !window_model.held_keys.empty());
}

LRESULT deliver(UINT message, WPARAM wparam, LPARAM lparam, Delivery delivery) {
    WindowModel& w = window_model;
    if (!window_live() || w.window_class.lpfnWndProc == nullptr) return 0;
    if (message == WM_ACTIVATEAPP) {
        const bool was_active = w.active;
        w.active = wparam != 0;
        // Exclusive mode gives the screen back with the activation.
        if (was_active && !w.active) lose_surfaces("deactivated");
    }
    trace([&] {
        const char* how = delivery == Delivery::dispatched ? "dispatch" : delivery == Delivery::sent ? "send" : "box-dispatch";
        return std::string(how) + " " + message_name(message) + " " + hex(wparam) + " " +
               hex(static_cast<std::uint64_t>(static_cast<std::uint32_t>(lparam)));
    });
    if constexpr (!RECORDS) {
        return w.window_class.lpfnWndProc(WINDOW_HANDLE, message, wparam, lparam);
    } else {
        const std::size_t call = driver::window_called(message, wparam, lparam, delivery);
        const LRESULT result = w.window_class.lpfnWndProc(WINDOW_HANDLE, message, wparam, lparam);
        driver::window_answered(call, result);
        return result;
    }
}

void activate(bool on) {
    if (window_live() && window_model.active != on) deliver(WM_ACTIVATEAPP, on ? 1 : 0, 0, Delivery::sent);
}

}  // namespace winapi

using namespace winapi;

HMODULE GetModuleHandleA(LPCSTR module_name) {
    HMODULE result = module_name == nullptr ? MODULE_HANDLE : nullptr;
    trace([&] { return "call GetModuleHandleA " + text_or_null(module_name) + " -> " + (result == nullptr ? "null" : "module"); });
    return result;
}

// The program's one icon resource is 500; the system's icons are not there.
HICON LoadIconA(HINSTANCE instance, LPCSTR icon_name) {
    HICON result = instance == MODULE_HANDLE && icon_name == MAKEINTRESOURCEA(500) ? ICON_HANDLE : nullptr;
    trace([&] {
        return "call LoadIconA " + instance_name(instance) + " " + resource_name(icon_name) + " -> " +
               (result == nullptr ? "null" : "icon");
    });
    return result;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR cursor_name) {
    HCURSOR result = instance == nullptr && cursor_name == IDC_ARROW ? ARROW_HANDLE : nullptr;
    trace([&] {
        return "call LoadCursorA " + instance_name(instance) + " " + resource_name(cursor_name) + " -> " +
               (result == nullptr ? "null" : "arrow");
    });
    return result;
}

// One class: the program registers one.  Class names are compared case-blind, as Windows does.
ATOM RegisterClassA(const WNDCLASSA* window_class) {
    WindowModel& w = window_model;
    if (window_class == nullptr || window_class->lpszClassName == nullptr) {
        misuse([] { return "RegisterClassA without a class"; });
        return 0;
    }
    const WNDCLASSA& c = *window_class;
    ATOM result = 0;
    if (!w.registered && c.lpfnWndProc != nullptr) {
        w.registered = true;
        w.window_class = c;
        w.class_name = c.lpszClassName;
        w.window_class.lpszClassName = nullptr;
        w.window_class.lpszMenuName = nullptr;
        result = CLASS_ATOM;
    }
    trace([&] {
        auto handle = [](const void* value, const void* known, const char* name) {
            return std::string(value == known ? name : value == nullptr ? "null" : "other");
        };
        return "call RegisterClassA class=" + text_or_null(c.lpszClassName) + " style=" + hex(c.style) +
               " wndproc=" + (c.lpfnWndProc == nullptr ? "null" : "set") + " extra=" + std::to_string(c.cbClsExtra) +
               "," + std::to_string(c.cbWndExtra) + " instance=" +
               (c.hInstance == MODULE_HANDLE ? "module" : hex(reinterpret_cast<std::uintptr_t>(c.hInstance))) +
               " icon=" + handle(c.hIcon, ICON_HANDLE, "icon") + " cursor=" + handle(c.hCursor, ARROW_HANDLE, "arrow") +
               " brush=" + hex(reinterpret_cast<std::uintptr_t>(c.hbrBackground)) + " menu=" + text_or_null(c.lpszMenuName) +
               " -> " + hex(result);
    });
    return result;
}

// One window per process.
HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    WindowModel& w = window_model;
    HWND result = nullptr;
    if (w.registered && !w.created && class_name != nullptr && strcasecmp(w.class_name.c_str(), class_name) == 0) {
        w.created = true;
        result = WINDOW_HANDLE;
        driver::window_created(title);
    }
    trace([&] {
        auto coordinate = [](int value) { return value == CW_USEDEFAULT ? std::string("default") : std::to_string(value); };
        return "call CreateWindowExA ex=" + hex(ex_style) + " class=" + text_or_null(class_name) + " title=" +
               text_or_null(title) + " style=" + hex(style) + " " + coordinate(x) + "," + coordinate(y) + "," +
               coordinate(width) + "," + coordinate(height) + " parent=" + window_name(parent) +
               " menu=" + (menu == nullptr ? "null" : "set") + " instance=" +
               (instance == MODULE_HANDLE ? "module" : hex(reinterpret_cast<std::uintptr_t>(instance))) +
               " param=" + (param == nullptr ? "null" : "set") + " -> " + (result == nullptr ? "null" : "window");
    });
    return result;
}

// Nothing to paint: every pixel comes from the display.
BOOL UpdateWindow(HWND target) {
    const BOOL result = target == WINDOW_HANDLE && window_live();
    trace([&] { return "call UpdateWindow " + window_name(target) + " -> " + std::to_string(result); });
    return result;
}

// Showing the window first gives it the activation when the system does (not for the
// SW_ commands that show without activating); hiding the active window gives it away.
BOOL ShowWindow(HWND target, int show_command) {
    WindowModel& w = window_model;
    if (target != WINDOW_HANDLE || !window_live()) {
        trace([&] { return "call ShowWindow " + window_name(target) + " " + std::to_string(show_command) + " -> 0 (no window)"; });
        return FALSE;
    }
    const bool was_visible = w.shown;
    w.shown = show_command != SW_HIDE_COMMAND;
    trace([&] { return "call ShowWindow window " + std::to_string(show_command) + " -> " + std::to_string(was_visible ? 1 : 0); });
    const bool activates = show_command != SW_SHOWNOACTIVATE_COMMAND && show_command != SW_SHOWMINNOACTIVE_COMMAND &&
                           show_command != SW_SHOWNA_COMMAND;
    if (!w.shown) {
        if (w.active) deliver(WM_ACTIVATEAPP, 0, 0, Delivery::sent);
    } else if (!was_visible && driver::window_shown(activates) && activates) {
        deliver(WM_ACTIVATEAPP, 1, 0, Delivery::sent);
    }
    return was_visible ? TRUE : FALSE;
}

int ShowCursor(BOOL show) {
    WindowModel& w = window_model;
    w.cursor += show ? 1 : -1;
    trace([&] { return "call ShowCursor " + std::to_string(show) + " -> " + std::to_string(w.cursor); });
    driver::show_cursor(w.cursor >= 0);
    return w.cursor;
}

// The messages in the order they came, WM_QUIT once the queue is empty.  With nothing to
// give, the driver may have more (the system's events, a new frame's moment).
BOOL PeekMessageA(MSG* message, HWND target, UINT filter_min, UINT filter_max, UINT remove) {
    WindowModel& w = window_model;
    back_buffer_locked("PeekMessageA");
    if (message == nullptr) {
        misuse([] { return "PeekMessageA without a MSG"; });
        return FALSE;
    }
    if ((target != nullptr || filter_min != 0 || filter_max != 0 || remove != PM_REMOVE) && !w.peek_arguments_checked) {
        w.peek_arguments_checked = true;
        misuse([&] {
            return "PeekMessageA with window " + window_name(target) + ", filter " + hex(filter_min) + ".." +
                   hex(filter_max) + ", flags " + hex(remove) + " (the program asks for every message, in order)";
        });
    }
    for (;;) {
        driver::pump();
        if (take_message(message, target, filter_min, filter_max, remove)) return TRUE;
        if (driver::nothing_queued(w.active)) continue;
        // The frame's moment: the keys pressed so far have been down for it, and what waited
        // for it goes in by the same rule.
        w.down_since_frame = {};
        bool holding = false;
        for (std::size_t waiting = w.held_keys.size(); waiting > 0; --waiting) {
            const MSG key = w.held_keys.front();
            w.held_keys.pop_front();
            if (takes_posts(key.hwnd, key.message, key.wParam, key.lParam)) holding = queue_or_hold(key, holding);
        }
        return FALSE;
    }
}

// As on Windows, a key-down of a key that types a character posts that character
// (WM_CHAR, or WM_SYSCHAR with Alt held): digits, letters (lower case), space, Enter, Esc,
// Backspace and Tab.
BOOL TranslateMessage(const MSG* message) {
    if (message == nullptr || (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN)) return FALSE;
    const WPARAM key = message->wParam;
    WPARAM character = 0;
    if ((key >= '0' && key <= '9') || key == VK_SPACE || key == VK_RETURN || key == VK_ESCAPE || key == 0x08 || key == 0x09) {
        character = key;
    } else if (key >= 'A' && key <= 'Z') {
        character = key - 'A' + 'a';
    }
    if (character != 0)
        post_character(message->hwnd, message->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, character, message->lParam);
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* message) {
    back_buffer_locked("DispatchMessageA");
    if (message == nullptr || message->hwnd == nullptr) return 0;
    if (message->hwnd != WINDOW_HANDLE || !window_model.created) {
        misuse([&] { return "DispatchMessageA for unknown window " + window_name(message->hwnd); });
        return 0;
    }
    if (window_model.destroyed) return 0;
    return deliver(message->message, message->wParam, message->lParam, Delivery::dispatched);
}

// Returns once something is queued, or once the window has become active (the program then
// draws again).  An active window that waits on an empty queue draws no frame: misuse.
BOOL WaitMessage() {
    WindowModel& w = window_model;
    trace([] { return std::string("call WaitMessage"); });
    driver::pump();
    const bool was_active = w.active;
    if (!w.queue.empty() || w.quit_pending) return TRUE;
    if (was_active) misuse([] { return "WaitMessage with an empty queue while the window is active"; });
    for (;;) {
        if (!driver::wait()) return FALSE;
        driver::pump();
        if (!w.queue.empty() || w.quit_pending || (w.active && !was_active)) return TRUE;
    }
}

// WM_CLOSE destroys the window; Alt+F4 is the system menu's Close (WM_SYSCOMMAND SC_CLOSE),
// which sends WM_CLOSE; everything else returns 0.
LRESULT DefWindowProcA(HWND target, UINT message, WPARAM wparam, LPARAM lparam) {
    if constexpr (RECORDS) driver::default_called(message, wparam, lparam);
    trace([&] {
        return "defproc " + window_name(target) + " " + message_name(message) + " " + hex(wparam) + " " +
               hex(static_cast<std::uint64_t>(static_cast<std::uint32_t>(lparam)));
    });
    if (target != WINDOW_HANDLE) return 0;
    if (message == WM_CLOSE) {
        DestroyWindow(target);
    } else if (message == WM_SYSKEYDOWN && wparam == VK_F4_KEY && (lparam & (1 << 29)) != 0) {
        deliver(WM_SYSCOMMAND_MESSAGE, SC_CLOSE_COMMAND, 0, Delivery::sent);
    } else if (message == WM_SYSCOMMAND_MESSAGE && (wparam & 0xFFF0) == SC_CLOSE_COMMAND) {
        deliver(WM_CLOSE, 0, 0, Delivery::sent);
    }
    return 0;
}

// The activation moves elsewhere first (the surfaces are lost, as at any deactivation), then
// WM_DESTROY; what is queued for the window goes with it, and so does anything posted later.
BOOL DestroyWindow(HWND target) {
    WindowModel& w = window_model;
    if (target != WINDOW_HANDLE || !window_live() || w.destroying) {
        trace([&] { return "call DestroyWindow " + window_name(target) + " -> 0"; });
        return FALSE;
    }
    trace([] { return std::string("call DestroyWindow window"); });
    w.destroying = true;
    if (w.active) deliver(WM_ACTIVATEAPP, 0, 0, Delivery::sent);
    deliver(WM_DESTROY, 0, 0, Delivery::sent);
    w.destroyed = true;
    w.destroying = false;
    const std::size_t dropped = std::erase_if(w.queue, [](const MSG& entry) { return entry.hwnd == WINDOW_HANDLE; });
    trace([&] {
        return "window destroyed" + (dropped == 0 ? std::string() : ", " + std::to_string(dropped) + " queued messages dropped");
    });
    driver::window_destroyed();
    return TRUE;
}

void PostQuitMessage(int exit_code) {
    window_model.quit_pending = true;
    window_model.quit_code = exit_code;
    trace([&] { return "call PostQuitMessage " + std::to_string(exit_code); });
}

void ExitProcess(UINT exit_code) {
    trace([&] { return "call ExitProcess " + std::to_string(exit_code); });
    driver::exit_process(exit_code);
}
