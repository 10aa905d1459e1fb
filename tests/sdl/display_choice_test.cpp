// Where the SDL platform shows the reader: never on a driver that shows nothing unless it
// was named, in a window with --window, swapped with full screen by Alt+Enter; and the
// question drawn in the reader's own window where SDL has no box.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "display/display.h"
#include "platform/sdl/sdl_platform.h"
#include "shell/app.h"
#include "tests/sdl/sdl_fixture.h"

namespace {

[[noreturn]] void leave(bool ok) { std::_Exit(ok ? 0 : 1); }

// The display's set-up on a video driver chosen by SDL_VIDEODRIVER (unset: SDL's choice),
// with no X server and no compositor to be found.
[[noreturn]] void open_on(const char* driver) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (driver == nullptr) unsetenv("SDL_VIDEODRIVER");
    else setenv("SDL_VIDEODRIVER", driver, 1);
    const sdl_test::SystemLibrariesUnchecked unchecked;
    const bool opened = open_display(sdl_test::test_window(), 640, 480, 16) == 1;
    release_display();
    leave(opened);
}

TEST(SdlDisplayChoiceDeathTest, ADriverThatShowsNothingIsUsedOnlyWhenNamed) {
    // Not named: SDL would fall back to its offscreen driver; the set-up fails and says why.
    EXPECT_EXIT(open_on(nullptr), ::testing::ExitedWithCode(1),
                "brenvald: no display: neither an X server nor a Wayland compositor answered \\(DISPLAY is unset, "
                "WAYLAND_DISPLAY is unset\\)");
    EXPECT_EXIT(open_on("x11"), ::testing::ExitedWithCode(1), "brenvald: no display \\(");
    // Named, as the tests name them: used.
    EXPECT_EXIT(open_on("offscreen"), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(open_on("dummy"), ::testing::ExitedWithCode(0), "");
}

SDL_Window* window() { return sdl_platform::sdl_window(); }

// --window opens a resizable window of 640 x 480 times the largest whole factor the desktop
// takes (the dummy desktop is 1024 x 768: factor 1); Alt+Enter swaps it with a window over
// the whole desktop and back, and the picture follows, centred.
TEST(SdlDisplayChoice, WindowAndFullScreenSwapByAltEnter) {
    sdl_platform::set_windowed(true);
    {
        const sdl_test::OpenDisplay screen;
        ASSERT_TRUE(screen.opened());
        ShowWindow(sdl_test::test_window(), SW_SHOWDEFAULT);
        SDL_Rect desktop{};
        SDL_GetDisplayBounds(0, &desktop);
        const int factor = std::max(1, std::min(desktop.w / 640, desktop.h / 480));
        ASSERT_EQ(lock_frame(), 1u);
        auto* pixels = static_cast<std::uint16_t*>(display.lock_desc.lpSurface);
        for (std::size_t i = 0; i < 640u * 480u; ++i) pixels[i] = 0xF800;
        unlock_frame();
        present_frame();
        struct Step {
            const char* what;
            bool full;
        };
        for (const Step& step : {Step{"at start", false}, Step{"after Alt+Enter", true}, Step{"after Alt+Enter again", false}}) {
            if (step.full || std::string(step.what) != "at start") {
                SDL_Event key{};
                key.type = SDL_KEYDOWN;
                key.key.windowID = SDL_GetWindowID(window());
                key.key.keysym.scancode = SDL_SCANCODE_RETURN;
                key.key.keysym.sym = SDLK_RETURN;
                key.key.keysym.mod = KMOD_LALT;
                SDL_PushEvent(&key);
                sdl_test::pump_all();
            }
            ASSERT_NE(window(), nullptr) << step.what;
            const Uint32 flags = SDL_GetWindowFlags(window());
            EXPECT_EQ((flags & SDL_WINDOW_FULLSCREEN) != 0, step.full) << step.what;
            EXPECT_EQ((flags & SDL_WINDOW_HIDDEN) != 0, false) << step.what;
            int width = 0;
            int height = 0;
            SDL_GetWindowSize(window(), &width, &height);
            if (!step.full) {
                EXPECT_EQ(width, 640 * factor) << step.what;
                EXPECT_EQ(height, 480 * factor) << step.what;
                EXPECT_NE(flags & SDL_WINDOW_RESIZABLE, 0u) << step.what;
            }
            // The picture is there at once, before the next frame, and keys still reach the
            // window under its new id.
            const SDL_Point out = sdl_test::window_output_size();
            const Uint32 pixel = sdl_test::window_pixel(out.x / 2, out.y / 2);
            EXPECT_EQ(pixel & 0xF80000u, 0xF80000u) << step.what;
            sdl_test::received().clear();
            SDL_Event down{};
            down.type = SDL_KEYDOWN;
            down.key.windowID = SDL_GetWindowID(window());
            down.key.keysym.scancode = SDL_SCANCODE_DOWN;
            down.key.keysym.sym = SDLK_DOWN;
            SDL_PushEvent(&down);
            sdl_test::pump_all();
            bool seen = false;
            for (const MSG& m : sdl_test::received()) seen = seen || (m.message == WM_KEYDOWN && m.wParam == VK_DOWN);
            EXPECT_TRUE(seen) << step.what;
            EXPECT_EQ(display.primary->IsLost(), DD_OK) << step.what;
        }
    }
    sdl_platform::set_windowed(false);
}

// ---- the question drawn in the window ------------------------------------------------------

SDL_Event key_event(SDL_Keycode symbol, Uint16 modifiers = 0, Uint8 repeat = 0, Uint32 window_id = 0) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = window_id == 0 ? SDL_GetWindowID(window()) : window_id;
    event.key.keysym.sym = symbol;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(symbol);
    event.key.keysym.mod = modifiers;
    event.key.repeat = repeat;
    return event;
}

// With the display open and no desktop for SDL's box, the exit question is drawn in the
// window and answered by keys; what comes to the window meanwhile waits or passes as usual.
TEST(SdlDrawnBox, TheQuestionIsAnsweredByItsKeys) {
    const sdl_test::OpenDisplay screen;
    ASSERT_TRUE(screen.opened());
    ShowWindow(sdl_test::test_window(), SW_SHOWDEFAULT);
    ASSERT_EQ(lock_frame(), 1u);
    auto* pixels = static_cast<std::uint16_t*>(display.lock_desc.lpSurface);
    for (std::size_t i = 0; i < 640u * 480u; ++i) pixels[i] = 0x07E0;
    unlock_frame();
    present_frame();
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(name); value != nullptr) saved.emplace_back(name, value);
        unsetenv(name);
    }
    struct Case {
        const char* what;
        const char* lang;
        std::vector<SDL_Event> events;
        UINT style;
        int answer;
    };
    const Uint32 other = SDL_GetWindowID(window()) + 100;
    const Case cases[] = {
        {"Enter: the marked Yes", "C", {key_event(SDLK_RETURN)}, MB_YESNO, IDYES},
        {"Esc: No", "C", {key_event(SDLK_ESCAPE)}, MB_YESNO, IDNO},
        {"Right, Enter: No", "C", {key_event(SDLK_RIGHT), key_event(SDLK_RETURN)}, MB_YESNO, IDNO},
        {"Right, Left, Space: Yes", "C", {key_event(SDLK_RIGHT), key_event(SDLK_LEFT), key_event(SDLK_SPACE)}, MB_YESNO,
         IDYES},
        {"Tab, Enter: No", "C", {key_event(SDLK_TAB), key_event(SDLK_KP_ENTER)}, MB_YESNO, IDNO},
        {"Y: Yes", "C", {key_event(SDLK_y)}, MB_YESNO, IDYES},
        {"N: No", "C", {key_event(SDLK_n)}, MB_YESNO, IDNO},
        {"Polish T: Tak", "pl_PL.UTF-8", {key_event(SDLK_t)}, MB_YESNO, IDYES},
        {"Polish Y is no answer, N: Nie", "pl_PL.UTF-8", {key_event(SDLK_y), key_event(SDLK_n)}, MB_YESNO, IDNO},
        {"a held Enter repeats without answering", "C", {key_event(SDLK_RETURN, 0, 1), key_event(SDLK_ESCAPE)}, MB_YESNO,
         IDNO},
        {"another window's key is not the box's", "C", {key_event(SDLK_RETURN, 0, 0, other), key_event(SDLK_ESCAPE)},
         MB_YESNO, IDNO},
        {"OK box: Enter", "C", {key_event(SDLK_RETURN)}, MB_OK | MB_ICONERROR, IDOK},
    };
    for (const Case& c : cases) {
        setenv("LANG", c.lang, 1);
        sdl_test::pump_all();
        for (SDL_Event event : c.events) SDL_PushEvent(&event);
        const sdl_test::CapturedStderr captured;
        EXPECT_EQ(MessageBoxA(sdl_test::test_window(), "Na pewno?", "Brenvald", c.style | MB_ICONQUESTION), c.answer)
            << c.what;
        // The window shows the reader's picture again.
        const SDL_Point out = sdl_test::window_output_size();
        const Uint32 pixel = sdl_test::window_pixel(out.x / 2, out.y / 2);
        EXPECT_EQ(pixel & 0xFCFCFCu, 0x00FC00u) << c.what;
    }
    for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
    unsetenv("LANG");
}

// A close request while the drawn question is open answers No, and the box's modal loop hands
// it to the window procedure, as Windows' does: the window goes before MessageBoxA returns.
// In a child: the test window is the process's one.
TEST(SdlDrawnBoxDeathTest, ACloseRequestAnswersNoAndReachesTheWindowProcedure) {
    EXPECT_EXIT(
        {
            const sdl_test::OpenDisplay screen;
            if (!screen.opened()) leave(false);
            ShowWindow(sdl_test::test_window(), SW_SHOWDEFAULT);
            if (lock_frame() != 1) leave(false);
            unlock_frame();
            present_frame();
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            SDL_Event close = sdl_test::window_event(SDL_WINDOWEVENT_CLOSE, screen.id());
            SDL_PushEvent(&close);
            sdl_test::received().clear();
            const int answer = MessageBoxA(sdl_test::test_window(), "Na pewno?", "Brenvald", MB_YESNO | MB_ICONQUESTION);
            const bool closed = std::any_of(sdl_test::received().begin(), sdl_test::received().end(),
                                            [](const MSG& m) { return m.message == WM_CLOSE; });
            leave(answer == IDNO && closed && sdl_platform::live_window() == nullptr);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

// The pictures SDL's dummy driver saved of every present (SDL_VIDEO_DUMMY_SAVE_FRAMES), in
// order (a picture shown again right after itself once), each as the 640 x 480 picture in the middle of the window in RGB 5-6-5.
std::vector<std::vector<std::uint16_t>> saved_pictures(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* listing = opendir(folder.c_str()); listing != nullptr) {
        while (const dirent* entry = readdir(listing))
            if (std::string(entry->d_name).find(".bmp") != std::string::npos) names.push_back(entry->d_name);
        closedir(listing);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::vector<std::uint16_t>> pictures;
    for (const std::string& name : names) {
        SDL_Surface* loaded = SDL_LoadBMP((folder + "/" + name).c_str());
        if (loaded == nullptr) continue;
        SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(loaded);
        if (argb == nullptr) continue;
        const int left = (argb->w - 640) / 2;
        const int top = (argb->h - 480) / 2;
        std::vector<std::uint16_t> picture(640 * 480);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const Uint32 p = static_cast<const Uint32*>(argb->pixels)[(top + y) * argb->pitch / 4 + left + x];
                picture[static_cast<std::size_t>(y * 640 + x)] =
                    static_cast<std::uint16_t>(((p >> 19) & 0x1F) << 11 | ((p >> 10) & 0x3F) << 5 | ((p >> 3) & 0x1F));
            }
        SDL_FreeSurface(argb);
        // The same picture shown again (the window uncovered) counts once.
        if (pictures.empty() || pictures.back() != picture) pictures.push_back(std::move(picture));
    }
    return pictures;
}

// The child: the display open on the dummy driver saving every present into `folder`, a
// green picture shown, then the exit question answered by `keys`.
[[noreturn]] void ask_with_saved_frames(const std::string& folder, const char* lang, const std::vector<SDL_Keycode>& keys) {
    if (chdir(folder.c_str()) != 0) leave(false);
    setenv("SDL_VIDEO_DUMMY_SAVE_FRAMES", "1", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", lang, 1);
    const sdl_test::OpenDisplay screen;
    ShowWindow(sdl_test::test_window(), SW_SHOWDEFAULT);
    if (!screen.opened() || lock_frame() != 1) leave(false);
    auto* pixels = static_cast<std::uint16_t*>(display.lock_desc.lpSurface);
    for (std::size_t i = 0; i < 640u * 480u; ++i) pixels[i] = 0x07E0;
    unlock_frame();
    present_frame();
    for (const SDL_Keycode key : keys) {
        SDL_Event event = key_event(key);
        SDL_PushEvent(&event);
    }
    const int answer = MessageBoxA(sdl_test::test_window(), "Ejjjj...! Na pewno chcesz wyj\x9C\xE6?", "Brenvald #7",
                                   MB_YESNO | MB_ICONQUESTION);
    leave(answer == IDNO);
}

std::size_t count(const std::vector<std::uint16_t>& picture, std::uint16_t colour, int x0, int x1, int y0, int y1) {
    std::size_t n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += picture[static_cast<std::size_t>(y * 640 + x)] == colour ? 1 : 0;
    return n;
}

// What the drawn question looks like: the picture dimmed under a panel with the caption on
// the issue's blue, the marked button yellow (Yes first, No after Right), the reader's own
// picture back afterwards; the Polish buttons read otherwise than the English ones.
TEST(SdlDrawnBoxDeathTest, TheQuestionIsDrawnOverTheDimmedPictureAndGoesAgain) {
    std::vector<std::vector<std::uint16_t>> boxes_by_language[2];
    const char* languages[2] = {"C", "pl_PL.UTF-8"};
    for (int l = 0; l < 2; ++l) {
        char pattern[] = "/tmp/bv-sdl-box-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        const std::string folder = pattern;
        EXPECT_EXIT(ask_with_saved_frames(folder, languages[l], {SDLK_RIGHT, SDLK_RETURN}), ::testing::ExitedWithCode(0),
                    "");
        const auto pictures = saved_pictures(folder);
        std::system(("rm -rf '" + folder + "'").c_str());
        // The green frame, the box with Yes marked, with No marked, the green frame again.
        ASSERT_EQ(pictures.size(), 4u) << languages[l];
        EXPECT_EQ(count(pictures[0], 0x07E0, 0, 640, 0, 480), 640u * 480u);
        EXPECT_EQ(pictures[3], pictures[0]) << languages[l];
        for (int b = 1; b <= 2; ++b) {
            const auto& box = pictures[static_cast<std::size_t>(b)];
            EXPECT_EQ(box[0], 0x03E0) << "dimmed: every channel halved";
            EXPECT_GT(count(box, 0x041F, 0, 640, 150, 240), 3000u) << "the caption bar";
            EXPECT_GT(count(box, 0xFFFF, 0, 640, 150, 330), 300u) << "white text and frame";
            const std::size_t yes_marked = count(box, 0xFFE0, 0, 320, 150, 330);
            const std::size_t no_marked = count(box, 0xFFE0, 320, 640, 150, 330);
            EXPECT_EQ(yes_marked > 500 && no_marked == 0, b == 1) << languages[l] << " box " << b;
            EXPECT_EQ(no_marked > 500 && yes_marked == 0, b == 2) << languages[l] << " box " << b;
            boxes_by_language[l].push_back(box);
        }
    }
    ASSERT_EQ(boxes_by_language[0].size(), 2u);
    ASSERT_EQ(boxes_by_language[1].size(), 2u);
    EXPECT_NE(boxes_by_language[0][0], boxes_by_language[1][0]) << "Tak/Nie are not Yes/No";
}

}  // namespace
