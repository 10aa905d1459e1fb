// The window, its messages and the display on SDL's dummy video driver.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define BRENVALD_LSAN 1
#endif

#include "display/display.h"
#include "platform/sdl/sdl_platform.h"
#include "render/frame_buffer.h"
#include "tests/sdl/sdl_fixture.h"

namespace {

bool saw(UINT message) {
    for (const MSG& entry : sdl_test::received())
        if (entry.message == message) return true;
    return false;
}

// Ends a child of a death test: 0 when every check held.
[[noreturn]] void leave(bool ok) { std::_Exit(ok ? 0 : 1); }

TEST(SdlWindowDeathTest, CloseRequestDestroysTheWindowAndQuits) {
    EXPECT_EXIT(
        {
            SDL_InitSubSystem(SDL_INIT_EVENTS);
            HWND window = sdl_test::test_window();
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            MSG message{};
            bool closed = false;
            bool quit_seen = false;
            for (int i = 0; i < 100 && !quit_seen; ++i) {
                if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE) == 0) continue;
                if (message.message == WM_QUIT) {
                    quit_seen = true;
                    break;
                }
                closed = closed || message.message == WM_CLOSE;
                DispatchMessageA(&message);
            }
            leave(closed && quit_seen && saw(WM_DESTROY) && sdl_platform::live_window() == nullptr &&
                  DestroyWindow(window) == FALSE);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SdlWindowDeathTest, SigtermBecomesACloseRequest) {
    EXPECT_EXIT(
        {
            sdl_platform::start();
            sdl_test::test_window();
            kill(getpid(), SIGTERM);
            const bool closed = sdl_test::pump_until([](const MSG& m) { return m.message == WM_CLOSE; }, 5000);
            leave(closed);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SdlWindowDeathTest, NoVideoMeansTheDisplayDoesNotOpen) {
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
            const std::uint32_t opened = open_display(sdl_test::test_window(), 640, 480, 16);
            leave(opened == 0 && display.device == nullptr);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SdlWindow, ShowCursorKeepsTheWindowsCounter) {
    const int start = ShowCursor(TRUE) - 1;
    EXPECT_EQ(ShowCursor(FALSE), start);
    EXPECT_EQ(ShowCursor(FALSE), start - 1);
    EXPECT_EQ(ShowCursor(TRUE), start);
}

TEST(SdlWindow, FocusChangesAreSentOnceEach) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
    sdl_test::test_window();
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;   // whatever came before: inactive now
    SDL_PushEvent(&focus);
    sdl_test::pump_all();
    sdl_test::received().clear();
    for (const Uint8 change : {SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_FOCUS_LOST,
                               SDL_WINDOWEVENT_FOCUS_LOST}) {
        focus.window.event = change;
        SDL_PushEvent(&focus);
    }
    sdl_test::pump_all();
    std::vector<WPARAM> activations;
    for (const MSG& entry : sdl_test::received())
        if (entry.message == WM_ACTIVATEAPP) activations.push_back(entry.wParam);
    EXPECT_EQ(activations, (std::vector<WPARAM>{1, 0}));
    EXPECT_EQ(AppActive, 0u);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST(SdlWindow, MessageBoxWithoutAScreenAnswersZero) {
    const char* display_name = std::getenv("DISPLAY");
    const std::string saved = display_name == nullptr ? "" : display_name;
    unsetenv("DISPLAY");
    EXPECT_EQ(MessageBoxA(nullptr, "Ejjjj...! Na pewno chcesz wyj\x9C\xE6?", "x", MB_YESNO | MB_ICONQUESTION), 0);
    if (display_name != nullptr) setenv("DISPLAY", saved.c_str(), 1);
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

SDL_Renderer* renderer() { return SDL_GetRenderer(sdl_platform::sdl_window()); }

// The pixel shown at (x, y) in RGB 5-6-5: each channel's top bits (SDL widens 5-6-5 to
// 8-8-8 in its own way).
Uint32 shown_pixel(int x, int y) {
    Uint32 pixel = 0;
    SDL_Rect one{x, y, 1, 1};
    SDL_RenderReadPixels(renderer(), &one, SDL_PIXELFORMAT_RGB888, &pixel, 4);
    const Uint32 r = (pixel >> 16) & 0xFF;
    const Uint32 g = (pixel >> 8) & 0xFF;
    const Uint32 b = pixel & 0xFF;
    return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
}

// The program's own display code on the platform: set-up, a frame drawn and shown, lost
// surfaces, release.
TEST(SdlDisplay, FramesAreShownCentredOnBlackAndSurvivesResets) {
    // SDL's own software renderer: trying the OpenGL ones on the dummy driver only loads and
    // unloads the GL libraries.
    setenv("SDL_RENDER_DRIVER", "software", 1);
    const SystemLibrariesUnchecked unchecked;
    ASSERT_EQ(open_display(sdl_test::test_window(), 640, 480, 16), 1u);
    ASSERT_NE(sdl_platform::sdl_window(), nullptr);
    ShowWindow(sdl_test::test_window(), SW_SHOWDEFAULT);
    EXPECT_EQ(display.primary->IsLost(), DD_OK);

    ASSERT_EQ(lock_frame(), 1u);
    EXPECT_EQ(display.lock_desc.dwWidth, 640u);
    EXPECT_EQ(display.lock_desc.dwHeight, 480u);
    ASSERT_GE(display.lock_desc.lPitch, 1280);
    auto* pixels = static_cast<std::uint16_t*>(display.lock_desc.lpSurface);
    const auto row = static_cast<std::size_t>(display.lock_desc.lPitch / 2);
    for (std::size_t y = 0; y < 480; ++y)
        for (std::size_t x = 0; x < 640; ++x) pixels[y * row + x] = 0xF800;   // red
    pixels[0] = 0x07E0;                        // green at (0, 0)
    pixels[479 * row + 639] = 0x001F;          // blue at (639, 479)
    unlock_frame();
    present_frame();

    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer(), &width, &height);
    const int factor = std::min(width / 640, height / 480);
    ASSERT_GE(factor, 1);
    const int left = (width - 640 * factor) / 2;
    const int top = (height - 480 * factor) / 2;
    EXPECT_EQ(shown_pixel(left, top), 0x07E0u);
    EXPECT_EQ(shown_pixel(left + factor, top), 0xF800u);
    EXPECT_EQ(shown_pixel(left + 640 * factor - 1, top + 480 * factor - 1), 0x001Fu);
    if (left > 0) {
        EXPECT_EQ(shown_pixel(left - 1, top), 0u);
    }
    if (top > 0) {
        EXPECT_EQ(shown_pixel(left, top - 1), 0u);
    }

    // The renderer lost its targets: lost until restored.
    SDL_Event reset{};
    reset.type = SDL_RENDER_TARGETS_RESET;
    SDL_PushEvent(&reset);
    sdl_test::pump_all();
    EXPECT_EQ(display.primary->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(lock_frame(), 0u);
    restore_if_lost();
    EXPECT_EQ(display.primary->IsLost(), DD_OK);
    reset.type = SDL_RENDER_DEVICE_RESET;
    SDL_PushEvent(&reset);
    sdl_test::pump_all();
    EXPECT_EQ(display.primary->IsLost(), DDERR_SURFACELOST);
    restore_if_lost();
    EXPECT_EQ(display.primary->IsLost(), DD_OK);
    ASSERT_EQ(lock_frame(), 1u);
    unlock_frame();

    // A hidden window: lost while hidden, fine again when shown.
    SDL_HideWindow(sdl_platform::sdl_window());
    EXPECT_EQ(display.primary->IsLost(), DDERR_SURFACELOST);
    EXPECT_NE(display.primary->Restore(), DD_OK);
    SDL_ShowWindow(sdl_platform::sdl_window());
    EXPECT_EQ(display.primary->IsLost(), DD_OK);

    release_display();
    EXPECT_EQ(sdl_platform::sdl_window(), nullptr);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

}  // namespace
