// Keys as the program knows them: the page's KeyboardEvent.code (the key's place on the
// board) turned into the Windows virtual-key code (the message Windows would post for it is
// winapi::key_message of codes.h).
#pragma once

#include "platform/win32.h"

namespace web_platform {

// The virtual-key code of the key at `code` ("KeyA", "Digit1", "ArrowDown", "F2", ...); 0
// for a key Windows has no code for.  Letters and digits go by their place on a US board,
// the keypad's digits are VK_NUMPAD0-VK_NUMPAD9 whatever Num Lock says.
int virtual_key(const char* code);

// Keys the page keeps for itself (reload, full screen, the developer tools) even though
// the reader sees them too.
bool browser_keeps(int virtual_key_code);

}  // namespace web_platform
