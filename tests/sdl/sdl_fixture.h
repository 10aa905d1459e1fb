// What the SDL platform's tests share: the one window of the process (its procedure records
// every message and passes it on to the program's window procedure), the display open on
// SDL's dummy video driver, and a message pump that runs until a condition holds or time is
// up.
#pragma once

#include <SDL.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define BRENVALD_LSAN 1
#endif

#include "display/display.h"
#include "platform/sdl/sdl_platform.h"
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

// SDL's video loads system libraries (libudev, and under some environments the Wayland and
// GL ones) and unloads them again at the end: the leak checker would blame their
// allocations, made in libraries no longer there, on nobody in particular.  The display's
// own memory is a std::vector, checked by AddressSanitizer as everything else.
class SystemLibrariesUnchecked {
public:
#ifdef BRENVALD_LSAN
    SystemLibrariesUnchecked() { __lsan_disable(); }
    ~SystemLibrariesUnchecked() { __lsan_enable(); }
#else
    SystemLibrariesUnchecked() {}
    ~SystemLibrariesUnchecked() {}
#endif
    SystemLibrariesUnchecked(const SystemLibrariesUnchecked&) = delete;
    SystemLibrariesUnchecked& operator=(const SystemLibrariesUnchecked&) = delete;
};

// The program's display opened on the test window (and so the SDL window that shows it),
// released at the end of the scope.  Window and key events pushed in a test name the
// window by id(), as SDL's own do.
class OpenDisplay {
public:
    OpenDisplay() {
        // SDL's own software renderer: trying the OpenGL ones on the dummy driver only loads
        // and unloads the GL libraries.
        setenv("SDL_RENDER_DRIVER", "software", 1);
        opened_ = open_display(test_window(), 640, 480, 16) == 1;
    }
    ~OpenDisplay() { release_display(); }
    OpenDisplay(const OpenDisplay&) = delete;
    OpenDisplay& operator=(const OpenDisplay&) = delete;

    bool opened() const { return opened_ && sdl_platform::sdl_window() != nullptr; }
    Uint32 id() const { return sdl_platform::sdl_window() == nullptr ? 0 : SDL_GetWindowID(sdl_platform::sdl_window()); }

private:
    SystemLibrariesUnchecked unchecked_;
    bool opened_ = false;
};

// What the process writes to stderr while this lives (the platform's reports), kept in a
// file of its own.
class CapturedStderr {
public:
    CapturedStderr() : file_(std::tmpfile()) {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        if (file_ != nullptr) dup2(fileno(file_), STDERR_FILENO);
    }
    ~CapturedStderr() {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        if (file_ != nullptr) std::fclose(file_);
    }
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

    std::string text() const {
        std::fflush(stderr);
        std::string out;
        if (file_ == nullptr) return out;
        std::rewind(file_);
        char chunk[512];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file_)) > 0;) out.append(chunk, got);
        return out;
    }

private:
    std::FILE* file_;
    int saved_ = -1;
};

// A window event for the window with this id.
inline SDL_Event window_event(Uint8 what, Uint32 window_id) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.type = SDL_WINDOWEVENT;
    event.window.event = what;
    event.window.windowID = window_id;
    return event;
}

// The pixel the window shows at (x, y) as 0x00RRGGBB (0 outside it), read from its window
// surface, where the reader's picture goes without a GPU.
inline Uint32 window_pixel(int x, int y) {
    SDL_Window* window = sdl_platform::sdl_window();
    SDL_Surface* surface = window == nullptr ? nullptr : SDL_GetWindowSurface(window);
    if (surface == nullptr || x < 0 || y < 0 || x >= surface->w || y >= surface->h) return 0;
    const auto* row = static_cast<const Uint8*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch;
    Uint32 value = 0;
    std::memcpy(&value, row + static_cast<std::ptrdiff_t>(x) * surface->format->BytesPerPixel,
                static_cast<std::size_t>(surface->format->BytesPerPixel));
    Uint8 r = 0;
    Uint8 g = 0;
    Uint8 b = 0;
    SDL_GetRGB(value, surface->format, &r, &g, &b);
    return static_cast<Uint32>(r) << 16 | static_cast<Uint32>(g) << 8 | b;
}

// The size of the window's picture area.
inline SDL_Point window_output_size() {
    int width = 0;
    int height = 0;
    if (SDL_Window* window = sdl_platform::sdl_window(); window != nullptr) SDL_GetWindowSize(window, &width, &height);
    return SDL_Point{width, height};
}

// Peeks and dispatches until `done` holds (true) or `milliseconds` have passed (false).
// `done` sees every message dispatched, and an empty MSG (message 0) whenever the queue is
// empty, so that it may also wait for something other than a message.
inline bool pump_until(const std::function<bool(const MSG&)>& done, Uint32 milliseconds) {
    const Uint32 start = SDL_GetTicks();
    MSG message{};
    while (SDL_GetTicks() - start < milliseconds) {
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE) == 0) {
            if (done(MSG{})) return true;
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
