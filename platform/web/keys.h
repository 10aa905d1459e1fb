// Keys as the program knows them: the page's KeyboardEvent.code (the key's place on the
// board) turned into the Windows virtual-key code, and the key message Windows would post.
#pragma once

#include "platform/win32.h"

namespace web_platform {

// The virtual-key code of the key at `code` ("KeyA", "Digit1", "ArrowDown", "F2", ...); 0
// for a key Windows has no code for.  Letters and digits go by their place on a US board,
// the keypad's digits are VK_NUMPAD0-VK_NUMPAD9 whatever Num Lock says.
int virtual_key(const char* code);

// WM_KEYDOWN or WM_SYSKEYDOWN (pressed) / WM_KEYUP or WM_SYSKEYUP (released).  A key goes
// the "system" way when it is F10, or when Alt is held (or is the key) without Ctrl.
UINT key_message(int virtual_key_code, bool alt, bool ctrl, bool pressed);

// The lParam Windows gives a key message: repeat count 1, the context bit (29) for a
// system key, the previous-state bit (30) for an auto-repeat or a release, the transition
// bit (31) for a release; no scan code.
LPARAM key_lparam(UINT message, bool repeat);

// Keys the page keeps for itself (reload, full screen, the developer tools) even though
// the reader sees them too.
bool browser_keeps(int virtual_key_code);

}  // namespace web_platform
