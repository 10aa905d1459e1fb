// What the SDL platform's tests share: the one window of the process (its procedure records
// every message and passes it on to the program's window procedure), and a message pump
// that runs until a condition holds or time is up.
#pragma once

#include <SDL.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "shell/app.h"
#include "shell/window_procedure.h"

namespace sdl_test {

inline std::vector<MSG>& received() {
    static std::vector<MSG> messages;
    return messages;
}

inline LRESULT CALLBACK recording_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    received().push_back(MSG{window, message, wparam, lparam, 0, {0, 0}});
    return window_procedure(window, message, wparam, lparam);
}

// The process's window, made on first use; it is also the program's MainWindow.
inline HWND test_window() {
    static HWND window = [] {
        WNDCLASSA window_class{};
        window_class.lpfnWndProc = recording_procedure;
        window_class.lpszClassName = "sdl test window";
        RegisterClassA(&window_class);
        return CreateWindowExA(0, "sdl test window", "test", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    }();
    MainWindow = window;
    return window;
}

// Peeks and dispatches until `done` holds for a message dispatched (true) or `milliseconds`
// have passed (false).
inline bool pump_until(const std::function<bool(const MSG&)>& done, Uint32 milliseconds) {
    const Uint32 start = SDL_GetTicks();
    MSG message{};
    while (SDL_GetTicks() - start < milliseconds) {
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE) == 0) {
            SDL_Delay(5);
            continue;
        }
        DispatchMessageA(&message);
        if (done(message)) return true;
    }
    return false;
}

// Every message the pump has now, dispatched.
inline void pump_all() {
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE) != 0) DispatchMessageA(&message);
}

}  // namespace sdl_test
