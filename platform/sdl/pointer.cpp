// The mouse, turned into what the program knows: the wheel into Up and Down (three lines a
// notch), a left click into Enter, a right click into Esc, each a whole key press posted as
// the keyboard's are (the model holds each for a frame of its own, one after another); and
// the pointer shown while it moves, hidden again a moment after it stops.
#include "platform/sdl/pointer.h"

#include "platform/winapi/codes.h"
#include "platform/winapi/model.h"

namespace sdl_platform {

namespace {

constexpr int LINES_A_NOTCH = 3;
// A wheel spun far gives no more presses than this, waiting or in the frame; the rest is
// dropped.
constexpr std::size_t MOST_PRESSES = 64;
constexpr Uint32 POINTER_SHOWN_MS = 1500;

struct Pointer {
    bool program_shows = true;   // the program's own ShowCursor count is not negative
    bool moving = false;         // shown since it moved, until hide_at
    Uint32 hide_at = 0;
};

Pointer pointer;

void press(int code) {
    // The presses so far: each waits as a key-down and a key-up behind the one whose key-up
    // waits for the frame.
    if ((winapi::window_model.held_keys.size() + 1) / 2 >= MOST_PRESSES) return;
    winapi::window_model.time = SDL_GetTicks();
    for (const bool pressed : {true, false}) {
        const UINT message = winapi::key_message(code, false, false, pressed);
        winapi::post_key(message, static_cast<WPARAM>(code), winapi::key_lparam(message, false));
    }
}

void apply() {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_ShowCursor(pointer.program_shows || pointer.moving ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace

void pointer_event(const SDL_Event& event) {
    if (event.type == SDL_MOUSEMOTION) {
        const bool was_moving = pointer.moving;
        pointer.moving = true;
        pointer.hide_at = SDL_GetTicks() + POINTER_SHOWN_MS;
        if (!was_moving) apply();
        return;
    }
    if (!winapi::window_model.active) return;
    if (event.type == SDL_MOUSEWHEEL) {
        int notches = event.wheel.y;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        const int code = notches > 0 ? VK_UP : VK_DOWN;
        for (int i = 0; i < (notches < 0 ? -notches : notches) * LINES_A_NOTCH; ++i) press(code);
        return;
    }
    if (event.type == SDL_MOUSEBUTTONDOWN) {
        if (event.button.button == SDL_BUTTON_LEFT) press(VK_RETURN);
        if (event.button.button == SDL_BUTTON_RIGHT) press(VK_ESCAPE);
    }
}

void pointer_program_shows(bool shows) {
    pointer.program_shows = shows;
    apply();
}

int pointer_wait_ms(Uint32 now) {
    if (!pointer.moving) return -1;
    return SDL_TICKS_PASSED(now, pointer.hide_at) ? 0 : static_cast<int>(pointer.hide_at - now);
}

void pointer_tick(Uint32 now) {
    if (!pointer.moving || !SDL_TICKS_PASSED(now, pointer.hide_at)) return;
    pointer.moving = false;
    apply();
}

}  // namespace sdl_platform
