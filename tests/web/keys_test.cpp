// The page's keys as the program's window sees them: KeyboardEvent.code turned into
// virtual-key codes (the messages they make are the model's: tests/winapi/keys_test.cpp).
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/web/keys.h"

namespace {

struct CodeCase {
    const char* code;
    int virtual_key;
};

constexpr CodeCase CODES[] = {
    {"Escape", 0x1B},     {"Enter", 0x0D},       {"NumpadEnter", 0x0D},  {"ArrowLeft", 0x25},
    {"ArrowUp", 0x26},    {"ArrowRight", 0x27},  {"ArrowDown", 0x28},    {"PageUp", 0x21},
    {"PageDown", 0x22},   {"Home", 0x24},        {"End", 0x23},          {"F1", 0x70},
    {"F2", 0x71},         {"F9", 0x78},          {"F10", 0x79},          {"F12", 0x7B},
    {"F24", 0x87},        {"Digit0", 0x30},      {"Digit4", 0x34},       {"Digit9", 0x39},
    {"Numpad0", 0x60},    {"Numpad9", 0x69},     {"KeyA", 0x41},         {"KeyZ", 0x5A},
    {"Space", 0x20},      {"AltLeft", 0x12},     {"AltRight", 0x12},     {"ShiftRight", 0x10},
    {"ControlLeft", 0x11}, {"Backspace", 0x08},  {"Tab", 0x09},          {"Quote", 0xDE},
    // No key of a Windows board, or no code the page sends.
    {"", 0},              {"F0", 0},             {"F25", 0},             {"F02", 0},
    {"F1x", 0},           {"F", 0},              {"Digit", 0},           {"Digit10", 0},
    {"Digit01", 0},       {"Numpad10", 0},       {"Keya", 0},            {"KeyAB", 0},
    {"Key", 0},           {"escape", 0},         {"Unidentified", 0},    {"Fn", 0},
    {"F99999999999", 0},
};

TEST(WebKeys, CodesBecomeVirtualKeys) {
    for (const CodeCase& c : CODES) EXPECT_EQ(web_platform::virtual_key(c.code), c.virtual_key) << '"' << c.code << '"';
    EXPECT_EQ(web_platform::virtual_key(nullptr), 0);
}

TEST(WebKeys, BrowserKeepsReloadFullScreenAndDeveloperTools) {
    for (int code = 0; code < 256; ++code) {
        const bool kept = code == 0x74 || code == 0x7A || code == 0x7B;
        EXPECT_EQ(web_platform::browser_keeps(code), kept) << code;
    }
}

}  // namespace
