#include "platform/web/keys.h"

#include <cstring>

#include "platform/winapi/codes.h"

namespace web_platform {
namespace {

struct KeyCode {
    const char* code;
    int virtual_key;
};

// Every key but the letters, the digit row and the function keys, which follow a pattern.
constexpr KeyCode KEY_TABLE[] = {
    {"Backspace", 0x08},     {"Tab", 0x09},           {"Enter", 0x0D},         {"NumpadEnter", 0x0D},
    {"ShiftLeft", 0x10},     {"ShiftRight", 0x10},    {"ControlLeft", 0x11},   {"ControlRight", 0x11},
    {"AltLeft", 0x12},       {"AltRight", 0x12},      {"Pause", 0x13},         {"CapsLock", 0x14},
    {"Escape", 0x1B},        {"Space", 0x20},         {"PageUp", 0x21},        {"PageDown", 0x22},
    {"End", 0x23},           {"Home", 0x24},          {"ArrowLeft", 0x25},     {"ArrowUp", 0x26},
    {"ArrowRight", 0x27},    {"ArrowDown", 0x28},     {"PrintScreen", 0x2C},   {"Insert", 0x2D},
    {"Delete", 0x2E},        {"MetaLeft", 0x5B},      {"MetaRight", 0x5C},     {"ContextMenu", 0x5D},
    {"NumpadMultiply", 0x6A}, {"NumpadAdd", 0x6B},    {"NumpadSubtract", 0x6D}, {"NumpadDecimal", 0x6E},
    {"NumpadDivide", 0x6F},  {"NumLock", 0x90},       {"ScrollLock", 0x91},    {"Semicolon", 0xBA},
    {"Equal", 0xBB},         {"Comma", 0xBC},         {"Minus", 0xBD},         {"Period", 0xBE},
    {"Slash", 0xBF},         {"Backquote", 0xC0},     {"BracketLeft", 0xDB},   {"Backslash", 0xDC},
    {"BracketRight", 0xDD},  {"Quote", 0xDE},         {"IntlBackslash", 0xE2},
};

// The number after `prefix` in `code` when all of it is digits within [low, high], else -1.
int numbered(const char* code, const char* prefix, int low, int high) {
    const std::size_t length = std::strlen(prefix);
    if (std::strncmp(code, prefix, length) != 0 || code[length] == '\0') return -1;
    int value = 0;
    for (const char* p = code + length; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9' || value > high) return -1;
        value = value * 10 + (*p - '0');
    }
    // No leading zeros: "F02" is no key.
    if (code[length] == '0' && code[length + 1] != '\0') return -1;
    return value >= low && value <= high ? value : -1;
}

}  // namespace

int virtual_key(const char* code) {
    if (code == nullptr) return 0;
    if (std::strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z' && code[4] == '\0') return code[3];
    if (const int digit = numbered(code, "Digit", 0, 9); digit >= 0) return 0x30 + digit;
    if (const int digit = numbered(code, "Numpad", 0, 9); digit >= 0) return VK_NUMPAD0 + digit;
    if (const int function = numbered(code, "F", 1, 24); function >= 0) return VK_F1 + function - 1;
    for (const KeyCode& key : KEY_TABLE)
        if (std::strcmp(key.code, code) == 0) return key.virtual_key;
    return 0;
}

bool browser_keeps(int virtual_key_code) {
    constexpr int VK_F5_CODE = 0x74;
    constexpr int VK_F11_CODE = 0x7A;
    constexpr int VK_F12_CODE = 0x7B;
    return virtual_key_code == VK_F5_CODE || virtual_key_code == VK_F11_CODE || virtual_key_code == VK_F12_CODE;
}

}  // namespace web_platform
