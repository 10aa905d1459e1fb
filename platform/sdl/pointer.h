// The mouse on the SDL driver: the wheel and the buttons become the key presses the program
// knows (Up, Down, Enter, Esc), and the pointer shows while it moves.
#pragma once

#include <SDL.h>

namespace sdl_platform {

// A mouse event of the reader's window.  A click or a turn of the wheel while the window has
// no focus (one that only brings it forward) does nothing.
void pointer_event(const SDL_Event& event);

// The program's own ShowCursor count: not negative (true) shows the pointer always.
void pointer_program_shows(bool shows);

// How long a wait for events may sleep before the pointer must hide (-1: for ever).
int pointer_wait_ms(Uint32 now);

// Hides the pointer once its moment since the last motion has passed.
void pointer_tick(Uint32 now);

}  // namespace sdl_platform
