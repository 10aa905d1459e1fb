// Keys as the program knows them: SDL's key events turned into Windows virtual-key codes
// and the key message Windows would post for them.
#pragma once

#include <SDL.h>

#include "platform/win32.h"

namespace sdl_platform {

// The Windows virtual-key code of a key, 0 for a key Windows has no code for.  Letters
// follow the keyboard layout (the key's symbol), every other key its position (the scan
// code), as Windows does: the digit row gives 0x30-0x39 on every layout, the keypad's
// digits VK_NUMPAD0-VK_NUMPAD9 with Num Lock on (KMOD_NUM in `modifiers`) and, with it off,
// the arrows, Page Up/Down, Home, End, Insert, Delete and VK_CLEAR printed under them.
int virtual_key(SDL_Scancode scancode, SDL_Keycode symbol, Uint16 modifiers);

// WM_KEYDOWN or WM_SYSKEYDOWN (pressed) / WM_KEYUP or WM_SYSKEYUP (released).  A key goes
// the "system" way when it is F10, or when Alt is held (or is the key) without Ctrl.
UINT key_message(int virtual_key_code, Uint16 modifiers, bool pressed);

// The lParam Windows gives a key message: repeat count 1, the context bit (29) for a
// system key, the previous-state bit (30) for a repeat or a release, the transition bit
// (31) for a release; no scan code.  Sign-extended, as a 32-bit LPARAM widened would be.
LPARAM key_lparam(UINT message, bool repeat);

}  // namespace sdl_platform
