// The mouse as the program sees it: the wheel and the buttons as key presses, one a frame,
// each held for a frame (the model's rule for keys, tests/winapi/window_test.cpp); nothing
// while the window has no focus; the pointer shown while it moves and hidden a moment after.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sdl/pointer.h"
#include "tests/sdl/sdl_fixture.h"

namespace {

SDL_Event wheel(Uint32 window, int notches, Uint32 direction = SDL_MOUSEWHEEL_NORMAL) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = window;
    event.wheel.y = notches;
    event.wheel.direction = direction;
    return event;
}

SDL_Event button(Uint32 window, Uint8 which) {
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.windowID = window;
    event.button.button = which;
    event.button.state = SDL_PRESSED;
    return event;
}

// The key messages of `frames` frames, each frame's as "down:CODE" / "up:CODE", frames split
// by "|" (a frame's moment ends each pump).
std::string key_messages_over(int frames) {
    std::string out;
    for (int frame = 0; frame < frames; ++frame) {
        sdl_test::received().clear();
        sdl_test::pump_all();
        for (const MSG& m : sdl_test::received()) {
            if (m.message == WM_KEYDOWN) out += "down:" + std::to_string(m.wParam) + " ";
            if (m.message == WM_KEYUP) out += "up:" + std::to_string(m.wParam) + " ";
        }
        out += "|";
    }
    return out;
}

void focus(const sdl_test::OpenDisplay& screen, bool on) {
    SDL_Event event = sdl_test::window_event(on ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST, screen.id());
    SDL_PushEvent(&event);
    sdl_test::pump_all();
}

TEST(SdlPointer, WheelAndButtonsArePressesOfOneFrameEach) {
    const sdl_test::OpenDisplay screen;
    ASSERT_TRUE(screen.opened());
    ShowWindow(sdl_test::test_window(), SW_SHOWDEFAULT);
    struct Case {
        const char* what;
        std::vector<SDL_Event> events;
        bool active;
        std::string messages;
    };
    const std::string up = std::to_string(VK_UP);
    const std::string down = std::to_string(VK_DOWN);
    const std::string enter = std::to_string(VK_RETURN);
    const std::string esc = std::to_string(VK_ESCAPE);
    const Uint32 id = screen.id();
    const Case cases[] = {
        {"a notch down: three Downs", {wheel(id, -1)}, true,
         "down:" + down + " |up:" + down + " down:" + down + " |up:" + down + " down:" + down + " |up:" + down + " |||"},
        {"a notch up: three Ups", {wheel(id, 1)}, true,
         "down:" + up + " |up:" + up + " down:" + up + " |up:" + up + " down:" + up + " |up:" + up + " |||"},
        {"a flipped wheel's notch up is Down", {wheel(id, 1, SDL_MOUSEWHEEL_FLIPPED)}, true,
         "down:" + down + " |up:" + down + " down:" + down + " |up:" + down + " down:" + down + " |up:" + down + " |||"},
        {"left, right, middle: Enter, Esc, nothing",
         {button(id, SDL_BUTTON_LEFT), button(id, SDL_BUTTON_RIGHT), button(id, SDL_BUTTON_MIDDLE)}, true,
         "down:" + enter + " |up:" + enter + " down:" + esc + " |up:" + esc + " ||||"},
        {"another window's wheel", {wheel(id + 1, -1)}, true, "||||||"},
        {"without the focus", {wheel(id, -1), button(id, SDL_BUTTON_LEFT)}, false, "||||||"},
    };
    for (const Case& c : cases) {
        focus(screen, c.active);
        for (SDL_Event event : c.events) SDL_PushEvent(&event);
        EXPECT_EQ(key_messages_over(6), c.messages) << c.what;
    }
    // A wheel spun far: no more than 64 presses wait, the rest is dropped.
    focus(screen, true);
    SDL_Event far = wheel(id, -40);
    SDL_PushEvent(&far);
    const std::string messages = key_messages_over(80);
    std::size_t presses = 0;
    for (std::size_t at = messages.find("down:"); at != std::string::npos; at = messages.find("down:", at + 1)) ++presses;
    EXPECT_EQ(presses, 64u);
}

TEST(SdlPointer, ThePointerShowsWhileItMovesAndHidesAfterAMoment) {
    const sdl_test::OpenDisplay screen;
    ASSERT_TRUE(screen.opened());
    ShowCursor(FALSE);   // as the program hides it
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(sdl_platform::pointer_wait_ms(SDL_GetTicks()), -1) << "nothing to wait for";
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = screen.id();
    SDL_PushEvent(&motion);
    sdl_test::pump_all();
    const Uint32 moved = SDL_GetTicks();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    const int wait = sdl_platform::pointer_wait_ms(moved);
    EXPECT_GT(wait, 1000);
    EXPECT_LE(wait, 1500);
    sdl_platform::pointer_tick(moved + 500);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE) << "hidden too soon";
    sdl_platform::pointer_tick(moved + 1600);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(sdl_platform::pointer_wait_ms(moved + 1600), -1);
    // A program that shows the pointer keeps it shown.
    ShowCursor(TRUE);
    sdl_platform::pointer_tick(moved + 5000);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

}  // namespace
