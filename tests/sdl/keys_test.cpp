// SDL's keys as the program's window sees them: virtual-key codes, and the pump's key
// messages in order (which message a key makes is the model's: tests/winapi/keys_test.cpp).
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/sdl/keys.h"
#include "tests/sdl/sdl_fixture.h"

namespace {

struct KeyCase {
    const char* what;
    SDL_Scancode scancode;
    SDL_Keycode symbol;
    int code;
    Uint16 modifiers = KMOD_NUM;
};

constexpr KeyCase KEYS[] = {
    {"Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0x1B},
    {"Left", SDL_SCANCODE_LEFT, SDLK_LEFT, 0x25},
    {"Up", SDL_SCANCODE_UP, SDLK_UP, 0x26},
    {"Right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, 0x27},
    {"Down", SDL_SCANCODE_DOWN, SDLK_DOWN, 0x28},
    {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, 0x0D},
    {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0x0D},
    {"Page Up", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, 0x21},
    {"Page Down", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0x22},
    {"Home", SDL_SCANCODE_HOME, SDLK_HOME, 0x24},
    {"End", SDL_SCANCODE_END, SDLK_END, 0x23},
    {"F1", SDL_SCANCODE_F1, SDLK_F1, 0x70},
    {"F2", SDL_SCANCODE_F2, SDLK_F2, 0x71},
    {"F10", SDL_SCANCODE_F10, SDLK_F10, 0x79},
    {"F12", SDL_SCANCODE_F12, SDLK_F12, 0x7B},
    {"digit 0", SDL_SCANCODE_0, SDLK_0, 0x30},
    {"digit 1", SDL_SCANCODE_1, SDLK_1, 0x31},
    {"digit 9", SDL_SCANCODE_9, SDLK_9, 0x39},
    {"digit 1 on a French board ('&')", SDL_SCANCODE_1, SDLK_AMPERSAND, 0x31},
    {"letter A", SDL_SCANCODE_A, SDLK_a, 0x41},
    {"letter Z", SDL_SCANCODE_Z, SDLK_z, 0x5A},
    {"the key labelled A on a French board (Q's place)", SDL_SCANCODE_Q, SDLK_a, 0x41},
    {"a letter key of a Cyrillic layout", SDL_SCANCODE_F, 0x0430, 0x46},
    {"keypad 0", SDL_SCANCODE_KP_0, SDLK_KP_0, 0x60},
    {"keypad 1", SDL_SCANCODE_KP_1, SDLK_KP_1, 0x61},
    {"keypad 4", SDL_SCANCODE_KP_4, SDLK_KP_4, 0x64},
    {"keypad 9", SDL_SCANCODE_KP_9, SDLK_KP_9, 0x69},
    {"keypad 8 with Num Lock on", SDL_SCANCODE_KP_8, SDLK_KP_8, 0x68},
    {"keypad point with Num Lock on", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, 0x6E},
    // With Num Lock off the keypad gives the keys printed under its digits.
    {"keypad 8 with Num Lock off: Up", SDL_SCANCODE_KP_8, SDLK_UP, 0x26, KMOD_NONE},
    {"keypad 2 with Num Lock off: Down", SDL_SCANCODE_KP_2, SDLK_DOWN, 0x28, KMOD_NONE},
    {"keypad 4 with Num Lock off: Left", SDL_SCANCODE_KP_4, SDLK_LEFT, 0x25, KMOD_NONE},
    {"keypad 6 with Num Lock off: Right", SDL_SCANCODE_KP_6, SDLK_RIGHT, 0x27, KMOD_NONE},
    {"keypad 9 with Num Lock off: Page Up", SDL_SCANCODE_KP_9, SDLK_PAGEUP, 0x21, KMOD_NONE},
    {"keypad 3 with Num Lock off: Page Down", SDL_SCANCODE_KP_3, SDLK_PAGEDOWN, 0x22, KMOD_NONE},
    {"keypad 7 with Num Lock off: Home", SDL_SCANCODE_KP_7, SDLK_HOME, 0x24, KMOD_NONE},
    {"keypad 1 with Num Lock off: End", SDL_SCANCODE_KP_1, SDLK_END, 0x23, KMOD_NONE},
    {"keypad 5 with Num Lock off: Clear", SDL_SCANCODE_KP_5, SDLK_KP_5, 0x0C, KMOD_NONE},
    {"keypad 0 with Num Lock off: Insert", SDL_SCANCODE_KP_0, SDLK_INSERT, 0x2D, KMOD_NONE},
    {"keypad point with Num Lock off: Delete", SDL_SCANCODE_KP_PERIOD, SDLK_DELETE, 0x2E, KMOD_NONE},
    {"keypad Enter with Num Lock off", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0x0D, KMOD_NONE},
    {"main Up with Num Lock off", SDL_SCANCODE_UP, SDLK_UP, 0x26, KMOD_NONE},
    {"digit 8 with Num Lock off", SDL_SCANCODE_8, SDLK_8, 0x38, KMOD_NONE},
    {"Space", SDL_SCANCODE_SPACE, SDLK_SPACE, 0x20},
    {"Tab", SDL_SCANCODE_TAB, SDLK_TAB, 0x09},
    {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0x08},
    {"left Alt", SDL_SCANCODE_LALT, SDLK_LALT, 0x12},
    {"right Shift", SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 0x10},
    {"minus", SDL_SCANCODE_MINUS, SDLK_MINUS, 0xBD},
    {"a key Windows has no code for", SDL_SCANCODE_AUDIOPLAY, SDLK_AUDIOPLAY, 0},
};

TEST(SdlKeys, EveryKeyHasItsWindowsCode) {
    for (const KeyCase& key : KEYS)
        EXPECT_EQ(sdl_platform::virtual_key(key.scancode, key.symbol, key.modifiers), key.code) << key.what;
}

// The 32-bit value Windows gives, widened as a 32-bit LPARAM would be: a release is negative.
constexpr LPARAM widened(std::uint32_t bits) { return static_cast<LPARAM>(static_cast<std::int32_t>(bits)); }

SDL_Event key_event(Uint32 type, SDL_Scancode scancode, SDL_Keycode symbol, Uint16 modifiers, Uint8 repeat,
                    Uint32 window_id) {
    SDL_Event event{};
    event.type = type;
    event.key.type = type;
    event.key.windowID = window_id;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = symbol;
    event.key.keysym.mod = modifiers;
    return event;
}

// Key events through the pump: auto-repeat is another key-down, keys without a code never
// arrive, keypad digits keep their own codes with Num Lock on and are arrows without, keys
// of another window are not the window's, and a key let go before a frame has seen it down
// comes up only after the frame's moment (the first pump ends there), with the keys that
// came after it.
TEST(SdlKeys, ThePumpPostsTheKeyMessagesInOrder) {
    const sdl_test::OpenDisplay screen;
    ASSERT_TRUE(screen.opened());
    sdl_test::pump_all();
    sdl_test::received().clear();
    const Uint32 id = screen.id();
    SDL_Event events[] = {
        key_event(SDL_KEYDOWN, SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_NONE, 0, id),
        key_event(SDL_KEYDOWN, SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_NONE, 1, id),
        key_event(SDL_KEYUP, SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_NONE, 0, id),
        key_event(SDL_KEYDOWN, SDL_SCANCODE_AUDIOPLAY, SDLK_AUDIOPLAY, KMOD_NONE, 0, id),
        key_event(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, 0, id + 1),
        key_event(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, 0, 0),
        key_event(SDL_KEYDOWN, SDL_SCANCODE_KP_2, SDLK_KP_2, KMOD_NUM, 0, id),
        key_event(SDL_KEYDOWN, SDL_SCANCODE_KP_4, SDLK_LEFT, KMOD_NONE, 0, id),
    };
    for (SDL_Event& event : events) ASSERT_EQ(SDL_PushEvent(&event), 1);
    sdl_test::pump_all();
    const std::vector<MSG>& got = sdl_test::received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, WM_KEYDOWN);
    EXPECT_EQ(got[0].wParam, 0x28u);
    EXPECT_EQ(got[1].message, WM_KEYDOWN);
    EXPECT_EQ(got[1].lParam, 0x40000001);
    sdl_test::pump_all();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[2].message, WM_KEYUP);
    EXPECT_EQ(got[2].wParam, 0x28u);
    EXPECT_EQ(got[2].lParam, widened(0xC0000001u));
    EXPECT_EQ(got[3].message, WM_KEYDOWN);
    EXPECT_EQ(got[3].wParam, 0x62u) << "keypad 2 with Num Lock on";
    EXPECT_EQ(got[4].message, WM_KEYDOWN);
    EXPECT_EQ(got[4].wParam, 0x25u) << "keypad 4 with Num Lock off is Left";
    // Key-ups after the frame's moment are not held.
    SDL_Event ups[] = {
        key_event(SDL_KEYUP, SDL_SCANCODE_KP_2, SDLK_KP_2, KMOD_NUM, 0, id),
        key_event(SDL_KEYUP, SDL_SCANCODE_KP_4, SDLK_LEFT, KMOD_NONE, 0, id),
    };
    for (SDL_Event& event : ups) ASSERT_EQ(SDL_PushEvent(&event), 1);
    sdl_test::pump_all();
    ASSERT_EQ(got.size(), 7u);
    EXPECT_EQ(got[5].message, WM_KEYUP);
    EXPECT_EQ(got[5].wParam, 0x62u);
    EXPECT_EQ(got[6].message, WM_KEYUP);
    EXPECT_EQ(got[6].wParam, 0x25u);
}

// SDL's modifiers as the key messages see them: either Alt makes a system key, Shift
// nothing, Ctrl with Alt (AltGr) a plain one.
TEST(SdlKeys, EitherAltMakesASystemKeyUnlessCtrlIsHeld) {
    const sdl_test::OpenDisplay screen;
    ASSERT_TRUE(screen.opened());
    struct Case {
        const char* what;
        Uint32 type;
        Uint16 modifiers;
        UINT message;
    };
    const Case cases[] = {
        {"Esc with Shift", SDL_KEYDOWN, KMOD_LSHIFT, WM_KEYDOWN},
        {"X with the left Alt", SDL_KEYDOWN, KMOD_LALT, WM_SYSKEYDOWN},
        {"X released with the right Alt", SDL_KEYUP, KMOD_RALT, WM_SYSKEYUP},
        {"X with Ctrl and Alt (AltGr)", SDL_KEYDOWN, KMOD_LCTRL | KMOD_RALT, WM_KEYDOWN},
    };
    for (const Case& c : cases) {
        sdl_test::pump_all();
        sdl_test::received().clear();
        SDL_Event event = key_event(c.type, SDL_SCANCODE_X, SDLK_x, c.modifiers, 0, screen.id());
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        sdl_test::pump_all();
        ASSERT_EQ(sdl_test::received().size(), 1u) << c.what;
        EXPECT_EQ(sdl_test::received()[0].message, c.message) << c.what;
    }
}

}  // namespace
