// The keyboard's messages as every driver posts them: which message a key makes, and its
// lParam when the system gives no scan code.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/winapi/codes.h"

namespace {

struct MessageCase {
    const char* what;
    int virtual_key;
    bool alt;
    bool ctrl;
    UINT pressed;
    UINT released;
};

constexpr MessageCase MESSAGES[] = {
    {"a plain key", 0x28, false, false, WM_KEYDOWN, WM_KEYUP},
    {"Esc (Shift changes nothing)", 0x1B, false, false, WM_KEYDOWN, WM_KEYUP},
    {"F2 alone", 0x71, false, false, WM_KEYDOWN, WM_KEYUP},
    {"a key with Alt held", 0x58, true, false, WM_SYSKEYDOWN, WM_SYSKEYUP},
    {"F4 with Alt", 0x73, true, false, WM_SYSKEYDOWN, WM_SYSKEYUP},
    {"Alt itself", 0x12, true, false, WM_SYSKEYDOWN, WM_SYSKEYUP},
    {"Alt let go (no longer held)", 0x12, false, false, WM_SYSKEYDOWN, WM_SYSKEYUP},
    {"F10 alone", 0x79, false, false, WM_SYSKEYDOWN, WM_SYSKEYUP},
    {"Ctrl+Alt (AltGr)", 0x58, true, true, WM_KEYDOWN, WM_KEYUP},
    {"a key with Ctrl", 0x31, false, true, WM_KEYDOWN, WM_KEYUP},
};

TEST(WinapiKeys, MessagesFollowAltCtrlAndF10) {
    for (const MessageCase& c : MESSAGES) {
        EXPECT_EQ(winapi::key_message(c.virtual_key, c.alt, c.ctrl, true), c.pressed) << c.what;
        EXPECT_EQ(winapi::key_message(c.virtual_key, c.alt, c.ctrl, false), c.released) << c.what;
    }
}

struct LparamCase {
    const char* what;
    UINT message;
    bool repeat;
    std::uint32_t lparam;
};

constexpr LparamCase LPARAMS[] = {
    {"first key-down", WM_KEYDOWN, false, 0x00000001u},
    {"auto-repeated key-down", WM_KEYDOWN, true, 0x40000001u},
    {"key-up", WM_KEYUP, false, 0xC0000001u},
    {"system key-down", WM_SYSKEYDOWN, false, 0x20000001u},
    {"auto-repeated system key-down", WM_SYSKEYDOWN, true, 0x60000001u},
    {"system key-up", WM_SYSKEYUP, false, 0xE0000001u},
};

TEST(WinapiKeys, LparamCarriesContextRepeatAndRelease) {
    for (const LparamCase& c : LPARAMS) {
        EXPECT_EQ(static_cast<std::uint32_t>(winapi::key_lparam(c.message, c.repeat)), c.lparam) << c.what;
    }
    // The 32-bit value widened as a 32-bit LPARAM would be: a release is negative.
    EXPECT_LT(winapi::key_lparam(WM_KEYUP, false), 0);
    EXPECT_LT(winapi::key_lparam(WM_SYSKEYUP, false), 0);
}

}  // namespace
