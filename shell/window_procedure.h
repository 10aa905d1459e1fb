// Window messages turned into program state.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// One byte per virtual-key code: 1 when a key-down message for that code has arrived and
// neither its key-up nor the key step of a frame has cleared it since.
struct KeyStateTable {
    std::uint8_t entry[256];
};

extern KeyStateTable key_state;

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
