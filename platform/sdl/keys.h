// Keys as the program knows them: SDL's key events turned into Windows virtual-key codes
// (the message Windows would post for them is winapi::key_message of codes.h).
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

}  // namespace sdl_platform
