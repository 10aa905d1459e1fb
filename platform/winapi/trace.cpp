// The text of the record a driver may keep: numbers, codes, messages, windows and strings as
// the record writes them.
#include <cstdio>

#include "platform/winapi/model.h"

namespace winapi {

std::string hex(std::uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

// The cast to 32 bits comes first because a failure code is negative: widened directly, 0x80004005
// would print as 0xFFFFFFFF80004005.
std::string hresult_text(HRESULT value) { return hex(static_cast<std::uint32_t>(value)); }

std::string message_name(UINT message) {
    struct Name {
        UINT message;
        const char* name;
    };
    static constexpr Name NAMES[] = {
        {WM_DESTROY, "WM_DESTROY"},         {WM_CLOSE, "WM_CLOSE"},         {WM_QUIT, "WM_QUIT"},
        {WM_ACTIVATEAPP, "WM_ACTIVATEAPP"}, {WM_KEYDOWN, "WM_KEYDOWN"},     {WM_KEYUP, "WM_KEYUP"},
        {WM_CHAR, "WM_CHAR"},               {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"}, {WM_SYSKEYUP, "WM_SYSKEYUP"},
        {WM_SYSCHAR, "WM_SYSCHAR"},         {0x0112, "WM_SYSCOMMAND"},      {MM_MCINOTIFY, "MM_MCINOTIFY"},
    };
    for (const Name& entry : NAMES) {
        if (entry.message == message) return entry.name;
    }
    // A message not in the table keeps at least four digits, so 0x113 reads 0x0113, where hex()
    // would give 0x113.
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", message);
    return text;
}

std::string window_name(HWND target) {
    if (target == nullptr) return "null";
    // window() returns the same handle before the window exists, so until creation that value
    // prints as a number; after destruction it still reads "window", as `created` stays set.
    if (target == window() && window_model.created) return "window";
    return hex(reinterpret_cast<std::uintptr_t>(target));
}

std::string quote(const std::string& text) {
    std::string out = "\"";
    for (const char character : text) {
        // Where char is signed, byte 0xE9 would reach %02X as a negative int and print as
        // FFFFFFE9; unsigned, it gives \xE9.
        const auto c = static_cast<unsigned char>(character);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c >= 0x20 && c < 0x7F) {
            out += character;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        }
    }
    return out + "\"";
}

// Null stays unquoted, which tells it from the string "null", and never reaches quote(), whose
// std::string cannot be built from it.
std::string text_or_null(const char* text) { return text == nullptr ? "null" : quote(text); }

}  // namespace winapi
