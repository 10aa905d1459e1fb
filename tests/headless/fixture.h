// A stand-in window procedure and a fixture that starts the platform with a script.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/harness.h"
#include "platform/win32.h"

namespace headless_test {

struct Received {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

// What the stand-in window procedure saw, and what it does: by default it posts quit on
// WM_DESTROY and leaves everything else to DefWindowProcA.
inline std::vector<Received> received;
inline std::function<void(UINT, WPARAM, LPARAM)> on_message;

inline LRESULT CALLBACK test_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    received.push_back(Received{message, wparam, lparam});
    if (on_message) {
        on_message(message, wparam, lparam);
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

inline std::vector<UINT> received_messages() {
    std::vector<UINT> out;
    for (const Received& entry : received) {
        out.push_back(entry.message);
    }
    return out;
}

class PlatformTest : public ::testing::Test {
protected:
    void TearDown() override { harness::reset(); }

    void start(std::string_view script) {
        std::string errors;
        ASSERT_TRUE(harness::load_script(script, &errors)) << errors;
        received.clear();
        on_message = nullptr;
    }

    // Registers the class, creates the window and shows it, as the program does.
    void open_window() {
        WNDCLASSA window_class{};
        window_class.style = CS_HREDRAW | CS_VREDRAW;
        window_class.lpfnWndProc = test_procedure;
        window_class.hInstance = GetModuleHandleA(nullptr);
        window_class.hIcon = LoadIconA(window_class.hInstance, MAKEINTRESOURCEA(500));
        window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1));
        window_class.lpszClassName = "DD brenvald";
        ASSERT_NE(RegisterClassA(&window_class), 0);
        window_ = CreateWindowExA(0, "DD brenvald", "Test", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, nullptr, nullptr, window_class.hInstance, nullptr);
        ASSERT_NE(window_, nullptr);
        ShowWindow(window_, SW_SHOWDEFAULT);
        UpdateWindow(window_);
    }

    // Peeks once; returns the message, or 0 when the queue was empty (a frame may have started).
    UINT peek(MSG* out = nullptr) {
        MSG message{};
        if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            return 0;
        }
        if (out != nullptr) {
            *out = message;
        }
        return message.message;
    }

    // Peeks and dispatches until a frame starts; returns the messages taken on the way.
    std::vector<UINT> run_to_frame() {
        std::vector<UINT> taken;
        MSG message{};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            taken.push_back(message.message);
            if (message.message == WM_QUIT) {
                break;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        return taken;
    }

    HWND window_ = nullptr;
};

}  // namespace headless_test
