// The Windows platform's window title under Wine in an English locale (code page 1252): the
// title given as Windows-1250 bytes is the window's text in UTF-16, as a task bar shows it.
// The exit question's box is checked on screen (tests/wine/system_e2e.py).
#include <gtest/gtest.h>

// The system's declarations come with the platform's own header.
#include "platform/windows/system.h"

namespace {

LRESULT CALLBACK forward(HWND window, UINT message, WPARAM w, LPARAM l) {
    return DefWindowProcA(window, message, w, l);
}

// "Wyjście" in Windows-1250: ś is 0x9C, which 1252 reads as œ.
constexpr char TITLE_1250[] = "Wyj\x9C" "cie";

struct Case {
    const char* what;
    bool through_platform;
    const wchar_t* title;
};

class Title : public ::testing::TestWithParam<Case> {};

TEST_P(Title, IsTheTextInUtf16) {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = forward;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.lpszClassName = "system test";
    RegisterClassA(&window_class);
    HWND window = GetParam().through_platform
                      ? windows_platform::create_window(0, "system test", TITLE_1250, 0, 0, 0, 0, 0, HWND_MESSAGE,
                                                        nullptr, window_class.hInstance, nullptr)
                      : CreateWindowExA(0, "system test", TITLE_1250, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        window_class.hInstance, nullptr);
    // A message-only window: it needs no display, and keeps its text as any other.
    ASSERT_NE(window, nullptr);
    // The text as the window keeps it, read as another process (a task bar) reads it:
    // GetWindowTextW would ask this process's ANSI window procedure, in code page 1252.
    wchar_t shown[64] = {};
    InternalGetWindowText(window, shown, 64);
    DestroyWindow(window);
    EXPECT_STREQ(shown, GetParam().title) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    English, Title,
    ::testing::Values(
        // The system's code page alone: what the program's title would be without the platform
        // (and the proof that this runs in a code page other than 1250).
        Case{"CreateWindowExA", false, L"Wyj\u0153cie"},
        Case{"windows_platform::create_window", true, L"Wyj\u015Bcie"}));

}  // namespace
