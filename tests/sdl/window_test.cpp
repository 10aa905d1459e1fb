// The window, its messages and the display on SDL's dummy video driver.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "display/display.h"
#include "platform/sdl/present.h"
#include "platform/sdl/sdl_platform.h"
#include "render/frame_buffer.h"
#include "tests/sdl/sdl_fixture.h"

// SDL's window or window surface refused on request, for the display's failure path.  These
// definitions come before SDL's in this program; the real functions are found with dlsym.
enum class Refuse { nothing, window, surface };
Refuse refuse = Refuse::nothing;
Uint32 refused_surface_window = 0;   // the window a refused surface was asked for

extern "C" SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
    if (refuse == Refuse::window) {
        SDL_SetError("window refused by the test");
        return nullptr;
    }
    using Real = SDL_Window* (*)(const char*, int, int, int, int, Uint32);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "SDL_CreateWindow"));
    return real(title, x, y, w, h, flags);
}

extern "C" SDL_Surface* SDL_GetWindowSurface(SDL_Window* window) {
    if (refuse == Refuse::surface) {
        refused_surface_window = SDL_GetWindowID(window);
        SDL_SetError("surface refused by the test");
        return nullptr;
    }
    using Real = SDL_Surface* (*)(SDL_Window*);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "SDL_GetWindowSurface"));
    return real(window);
}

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

// A signal while SDL's box is open ends the box's process, the child the main thread forked
// once the box was open, and no other child of the reader.
[[noreturn]] void signal_while_a_box_is_open() {
    sdl_platform::start();
    sdl_test::test_window();
    const pid_t bystander = fork();   // a child from before the box
    if (bystander == 0) {
        pause();
        _exit(0);
    }
    sdl_platform::set_box_open(true);
    const pid_t box = fork();   // as SDL forks its box's process
    if (box == 0) {
        pause();
        _exit(0);
    }
    kill(getpid(), SIGTERM);
    int status = 0;
    waitpid(box, &status, 0);   // until the watcher has ended it
    sdl_platform::set_box_open(false);
    const bool box_ended = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    const bool bystander_lives = waitpid(bystander, &status, WNOHANG) == 0;
    kill(bystander, SIGKILL);
    waitpid(bystander, &status, 0);
    leave(box_ended && bystander_lives && sdl_platform::signal_waiting());
}

TEST(SdlWindowDeathTest, ASignalEndsOnlyTheBoxsProcess) {
    EXPECT_EXIT(signal_while_a_box_is_open(), ::testing::ExitedWithCode(0), "");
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

// How many more events SDL's queue takes now (it holds 65535 at most): filled with events of
// a type of the test's own, counted, and emptied of them again.
int room_in_sdls_queue() {
    static const Uint32 filler = SDL_RegisterEvents(1);
    SDL_Event event{};
    event.type = filler;
    int room = 0;
    while (SDL_PushEvent(&event) == 1) ++room;
    SDL_FlushEvent(filler);
    return room;
}

// Waiting for a message leaves nothing behind in SDL's queue, whatever the video driver.
// The dummy one has no wait of its own: SDL polls it every millisecond, and a wait that
// only looks at the queue (SDL_WaitEvent(nullptr)) leaves a marker there at each poll, so
// that after some 70 s of an inactive reader the queue is full and refuses the signal
// watcher's wake-up.  Counted here over waits of 100 ms (some 95 markers each before).
TEST(SdlWindowDeathTest, WaitingForAMessageLeavesSdlsQueueAsItWas) {
    EXPECT_EXIT(
        {
            const sdl_test::OpenDisplay screen;
            sdl_platform::start();
            sdl_test::pump_all();
            const int before = room_in_sdls_queue();
            std::vector<int> after;
            for (int round = 0; round < 3; ++round) {
                // A message posted from another thread ends each wait, some 100 ms later.
                std::thread poster([] {
                    SDL_Delay(100);
                    sdl_platform::post_from_any_thread(sdl_test::test_window(), MM_MCINOTIFY, MCI_NOTIFY_ABORTED, 0);
                });
                WaitMessage();
                poster.join();
                after.push_back(room_in_sdls_queue());   // as the wait left it
                sdl_test::pump_all();
            }
            // SDL keeps one end-of-poll marker of its own at most.
            if (std::any_of(after.begin(), after.end(), [before](int room) { return room < before - 1; })) {
                std::fprintf(stderr, "room before %d, after each wait %d %d %d\n", before, after[0], after[1], after[2]);
                leave(false);
            }
            leave(screen.opened() && saw(MM_MCINOTIFY));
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

// A window or window surface that cannot be made fails the display mode (the third step); the
// half-open device is released whole and SDL's video goes with it.
TEST(SdlWindowDeathTest, NoWindowOrSurfaceMeansTheDisplayDoesNotOpen) {
    for (const Refuse what : {Refuse::window, Refuse::surface}) {
        EXPECT_EXIT(
            {
                setenv("SDL_RENDER_DRIVER", "software", 1);
                const sdl_test::SystemLibrariesUnchecked unchecked;
                refuse = what;
                IDirectDraw* device = nullptr;
                bool ok = DirectDrawCreate(nullptr, &device, nullptr) == DD_OK &&
                          device->SetCooperativeLevel(sdl_test::test_window(), DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN) == DD_OK &&
                          device->SetDisplayMode(640, 480, 16) != DD_OK && sdl_platform::sdl_window() == nullptr;
                // The window made for a refused surface is gone again.
                if (what == Refuse::surface)
                    ok = ok && refused_surface_window != 0 && SDL_GetWindowFromID(refused_surface_window) == nullptr;
                ok = ok && SDL_WasInit(SDL_INIT_VIDEO) != 0 && device->Release() == 0 && SDL_WasInit(SDL_INIT_VIDEO) == 0;
                // The program's own set-up stops at the same step and releases alike.
                ok = ok && open_display(sdl_test::test_window(), 640, 480, 16) == 0 && display.device != nullptr;
                release_display();
                leave(ok && display.device == nullptr && SDL_WasInit(SDL_INIT_VIDEO) == 0 &&
                      sdl_platform::sdl_window() == nullptr);
            },
            ::testing::ExitedWithCode(0), "")
            << (what == Refuse::window ? "window refused" : "surface refused");
    }
}

TEST(SdlWindow, FocusChangesAreSentOnceEach) {
    const sdl_test::OpenDisplay screen;
    ASSERT_TRUE(screen.opened());
    SDL_Event focus = sdl_test::window_event(SDL_WINDOWEVENT_FOCUS_LOST, screen.id());   // inactive now
    SDL_PushEvent(&focus);
    sdl_test::pump_all();
    sdl_test::received().clear();
    for (const Uint8 change : {SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_FOCUS_LOST,
                               SDL_WINDOWEVENT_FOCUS_LOST}) {
        focus.window.event = change;
        SDL_PushEvent(&focus);
    }
    // Another window's focus is not the window's.
    focus = sdl_test::window_event(SDL_WINDOWEVENT_FOCUS_GAINED, screen.id() + 1);
    SDL_PushEvent(&focus);
    sdl_test::pump_all();
    std::vector<WPARAM> activations;
    for (const MSG& entry : sdl_test::received())
        if (entry.message == WM_ACTIVATEAPP) activations.push_back(entry.wParam);
    EXPECT_EQ(activations, (std::vector<WPARAM>{1, 0}));
    EXPECT_EQ(AppActive, 0u);
}

// The Windows counter decides whether SDL shows the pointer, also for a count taken before
// the window existed.
TEST(SdlWindow, ShowCursorHidesAndShowsSdlsPointer) {
    int count = ShowCursor(FALSE);
    while (count >= 0) count = ShowCursor(FALSE);
    const sdl_test::OpenDisplay screen;
    ASSERT_TRUE(screen.opened());
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    while (count < 0) count = ShowCursor(TRUE);
    ASSERT_EQ(count, 0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    struct Step {
        BOOL show;
        int count;
        int shown;
    };
    for (const Step& step : {Step{FALSE, -1, SDL_DISABLE}, Step{FALSE, -2, SDL_DISABLE}, Step{TRUE, -1, SDL_DISABLE},
                             Step{TRUE, 0, SDL_ENABLE}, Step{TRUE, 1, SDL_ENABLE}, Step{FALSE, 0, SDL_ENABLE}}) {
        EXPECT_EQ(ShowCursor(step.show), step.count);
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), step.shown) << "count " << step.count;
    }
}

// DISPLAY and WAYLAND_DISPLAY unset for the scope: SDL can show no box of its own.
class NoDesktop {
public:
    NoDesktop() {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
            if (const char* value = std::getenv(name); value != nullptr) saved_.emplace_back(name, value);
            unsetenv(name);
        }
    }
    ~NoDesktop() {
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    }
    NoDesktop(const NoDesktop&) = delete;
    NoDesktop& operator=(const NoDesktop&) = delete;

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

// With no screen at all a box cannot ask: it answers as its Esc button (No, OK), so that the
// exit question never leaves unasked, and what it says goes to stderr with its caption (an
// error box always does).
TEST(SdlWindow, ABoxThatCannotBeShownAnswersNoAndIsWrittenToStderr) {
    const NoDesktop no_desktop;
    struct Case {
        const char* text;
        UINT style;
        int answer;
        const char* line;
    };
    const Case cases[] = {
        {"Ejjjj...! Na pewno chcesz wyj\x9C\xE6?", MB_YESNO | MB_ICONQUESTION, IDNO,
         "Brenvald: Ejjjj...! Na pewno chcesz wyj\xC5\x9B\xC4\x87?\n"},
        {"DirectDraw init error!", MB_ICONERROR, IDOK, "Brenvald: DirectDraw init error!\n"},
        {"two\r\nlines", MB_OK, IDOK, "Brenvald: two lines\n"},
    };
    for (const Case& c : cases) {
        const sdl_test::CapturedStderr captured;
        EXPECT_EQ(MessageBoxA(nullptr, c.text, "Brenvald", c.style), c.answer) << c.text;
        const std::string told = captured.text();
        EXPECT_NE(told.find(c.line), std::string::npos) << told;
        EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), told.find("SDL cannot show") == std::string::npos ? 1 : 2)
            << told;
    }
}

TEST(SdlWindow, TheDesktopsLanguageIsPolishWhenTheFirstLocaleVariableSetSaysSo) {
    struct Case {
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        bool polish;
    };
    const Case cases[] = {
        {"pl_PL.UTF-8", nullptr, nullptr, true},  {nullptr, "pl_PL", "en_GB.UTF-8", true},
        {nullptr, nullptr, "pl", true},           {nullptr, nullptr, "pl_PL@euro", true},
        {"C", nullptr, "pl_PL.UTF-8", false},     {"", "", "pl_PL.UTF-8", true},
        {nullptr, nullptr, "plx_XX", false},      {nullptr, nullptr, "en_US.UTF-8", false},
        {nullptr, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        for (const auto& [name, value] :
             {std::pair{"LC_ALL", c.lc_all}, std::pair{"LC_MESSAGES", c.lc_messages}, std::pair{"LANG", c.lang}}) {
            if (value == nullptr) unsetenv(name);
            else setenv(name, value, 1);
        }
        EXPECT_EQ(sdl_platform::polish_desktop(), c.polish)
            << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_messages ? c.lc_messages : "-") << " " << (c.lang ? c.lang : "-");
    }
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    unsetenv("LANG");
}

// The pixel shown at (x, y) in RGB 5-6-5: each channel's top bits (SDL widens 5-6-5 to
// 8-8-8 in its own way).
Uint32 shown_pixel(int x, int y) {
    const Uint32 pixel = sdl_test::window_pixel(x, y);
    const Uint32 r = (pixel >> 16) & 0xFF;
    const Uint32 g = (pixel >> 8) & 0xFF;
    const Uint32 b = pixel & 0xFF;
    return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
}

// The program's own display code on the platform: set-up, a frame drawn and shown, lost
// surfaces, release.
TEST(SdlDisplay, FramesAreShownCentredOnBlackAndSurvivesResets) {
    sdl_test::OpenDisplay screen;
    ASSERT_TRUE(screen.opened());
    ShowWindow(sdl_test::test_window(), SW_SHOWDEFAULT);
    // The activation comes with SDL's focus (Restore needs it, as exclusive mode does).
    SDL_Event focus = sdl_test::window_event(SDL_WINDOWEVENT_FOCUS_GAINED, screen.id());
    SDL_PushEvent(&focus);
    sdl_test::pump_all();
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

    // SDL's dummy desktop is 1024 x 768: filled at 4:3 by default, at 1 x with --scale=whole.
    ASSERT_EQ(sdl_test::window_output_size().x, 1024);
    ASSERT_EQ(sdl_test::window_output_size().y, 768);
    struct Place {
        const char* what;
        sdl_platform::ScaleRule rule;
        int left, top, width, height;
        int second_red;   // the first column that shows the second source pixel alone
    };
    for (const Place& p : {Place{"filled", sdl_platform::ScaleRule::fill, 0, 0, 1024, 768, 2},
                           Place{"whole factors", sdl_platform::ScaleRule::whole, 192, 144, 640, 480, 1}}) {
        sdl_platform::set_scale_rule(p.rule);
        SDL_Event exposed = sdl_test::window_event(SDL_WINDOWEVENT_EXPOSED, screen.id());
        SDL_PushEvent(&exposed);
        sdl_test::pump_all();
        EXPECT_EQ(shown_pixel(p.left, p.top), 0x07E0u) << p.what;
        EXPECT_EQ(shown_pixel(p.left + p.second_red, p.top), 0xF800u) << p.what;
        EXPECT_EQ(shown_pixel(p.left + p.width - 1, p.top + p.height - 1), 0x001Fu) << p.what;
        // Black around it.
        EXPECT_EQ(shown_pixel(std::max(p.left - 1, 0), p.top), p.left > 0 ? 0u : 0x07E0u) << p.what;
        EXPECT_EQ(shown_pixel(p.left, std::max(p.top - 1, 0)), p.top > 0 ? 0u : 0x07E0u) << p.what;
    }
    sdl_platform::set_scale_rule(sdl_platform::ScaleRule::fill);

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

    // A hidden window: lost once SDL says so, and restored only when shown again.
    SDL_HideWindow(sdl_platform::sdl_window());
    sdl_test::pump_all();
    EXPECT_EQ(display.primary->IsLost(), DDERR_SURFACELOST);
    EXPECT_NE(display.primary->Restore(), DD_OK);
    EXPECT_EQ(display.primary->IsLost(), DDERR_SURFACELOST);
    SDL_ShowWindow(sdl_platform::sdl_window());
    sdl_test::pump_all();
    EXPECT_EQ(display.primary->Restore(), DD_OK);
    EXPECT_EQ(display.primary->IsLost(), DD_OK);

    release_display();
    EXPECT_EQ(sdl_platform::sdl_window(), nullptr);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

}  // namespace
