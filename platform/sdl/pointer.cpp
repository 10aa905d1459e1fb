// The mouse, turned into what the program knows: the wheel into Up and Down (three lines a
// notch), a left click into Enter, a right click into Esc, each as a key press held for one
// frame (a press shorter than a frame would never be seen), one after another; and the
// pointer shown while it moves, hidden again a moment after it stops.
#include "platform/sdl/pointer.h"

#include <array>

#include "platform/sdl/keys.h"
#include "platform/sdl/sdl_platform.h"

namespace sdl_platform {

namespace {

constexpr int LINES_A_NOTCH = 3;
constexpr Uint32 POINTER_SHOWN_MS = 1500;

struct Pointer {
    // Key presses waiting for their frame, oldest first (a ring).
    std::array<std::uint8_t, 64> presses{};
    std::size_t first = 0;
    std::size_t count = 0;
    std::uint8_t held = 0;   // the press the last frame saw, released before the next

    bool program_shows = true;   // the program's own ShowCursor count is not negative
    bool moving = false;         // shown since it moved, until hide_at
    Uint32 hide_at = 0;
};

Pointer pointer;

void queue_press(int code) {
    if (pointer.count == pointer.presses.size()) return;   // a spun wheel: the rest is dropped
    pointer.presses[(pointer.first + pointer.count) % pointer.presses.size()] = static_cast<std::uint8_t>(code);
    ++pointer.count;
}

void send_key(int code, bool pressed) {
    const UINT message = key_message(code, 0, pressed);
    post_from_any_thread(live_window(), message, static_cast<WPARAM>(code), key_lparam(message, false));
}

void apply() {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_ShowCursor(pointer.program_shows || pointer.moving ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace

void pointer_event(const SDL_Event& event, bool active) {
    if (event.type == SDL_MOUSEMOTION) {
        const bool was_moving = pointer.moving;
        pointer.moving = true;
        pointer.hide_at = SDL_GetTicks() + POINTER_SHOWN_MS;
        if (!was_moving) apply();
        return;
    }
    // A click or a turn of the wheel that brings the window forward is not the reader's.
    if (!active) return;
    if (event.type == SDL_MOUSEWHEEL) {
        int notches = event.wheel.y;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        const int code = notches > 0 ? VK_UP : VK_DOWN;
        for (int i = 0; i < (notches < 0 ? -notches : notches) * LINES_A_NOTCH; ++i) queue_press(code);
        return;
    }
    if (event.type == SDL_MOUSEBUTTONDOWN) {
        if (event.button.button == SDL_BUTTON_LEFT) queue_press(VK_RETURN);
        if (event.button.button == SDL_BUTTON_RIGHT) queue_press(VK_ESCAPE);
    }
}

void pointer_frame_shown() {
    if (pointer.held != 0) send_key(pointer.held, false);
    pointer.held = 0;
    if (pointer.count == 0) return;
    pointer.held = pointer.presses[pointer.first];
    pointer.first = (pointer.first + 1) % pointer.presses.size();
    --pointer.count;
    send_key(pointer.held, true);
}

void pointer_forget_presses() {
    pointer.count = 0;
    pointer.first = 0;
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
