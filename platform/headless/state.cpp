// The headless platform's record, its text helpers and the end of the process.
#include "platform/headless/state.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

namespace headless {

namespace {

HeadlessState first_state() {
    HeadlessState state;
    state.screen.assign(SCREEN_PIXELS, 0);
    return state;
}

}  // namespace

HeadlessState headless_state = first_state();

void reset() {
    // Only a present writes the screen: one that has had none is all 0 still.
    const bool presented = headless_state.present_count != 0;
    std::vector<std::uint16_t> screen = std::move(headless_state.screen);
    headless_state = HeadlessState{};
    if (presented || screen.size() != SCREEN_PIXELS) screen.assign(SCREEN_PIXELS, 0);
    headless_state.screen = std::move(screen);
    headless_state.folders = {"", file_key(headless_state.windows_directory),
                              file_key(headless_state.windows_directory + "\\TEMP")};
}

void Unmap::operator()(std::uint8_t* start) const {
    if (start != nullptr) munmap(start, length);
}

std::string hex(std::uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

std::string hresult_text(HRESULT value) {
    return hex(static_cast<std::uint32_t>(value));
}

std::string message_name(UINT message) {
    struct Name {
        UINT message;
        const char* name;
    };
    static constexpr Name NAMES[] = {
        {WM_DESTROY, "WM_DESTROY"},       {WM_CLOSE, "WM_CLOSE"},     {WM_QUIT, "WM_QUIT"},
        {WM_ACTIVATEAPP, "WM_ACTIVATEAPP"}, {WM_KEYDOWN, "WM_KEYDOWN"}, {WM_KEYUP, "WM_KEYUP"},
        {WM_CHAR, "WM_CHAR"},             {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"}, {WM_SYSKEYUP, "WM_SYSKEYUP"},
        {WM_SYSCHAR, "WM_SYSCHAR"},       {0x0112, "WM_SYSCOMMAND"},  {MM_MCINOTIFY, "MM_MCINOTIFY"},
    };
    for (const Name& entry : NAMES) {
        if (entry.message == message) return entry.name;
    }
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", message);
    return text;
}

std::string window_name(HWND target) {
    if (target == nullptr) return "null";
    if (target == window() && headless_state.window.created) return "window";
    return hex(reinterpret_cast<std::uintptr_t>(target));
}

std::string quote(const std::string& text) {
    std::string out = "\"";
    for (const char character : text) {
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

std::string file_key(const std::string& windows_path) {
    std::string key = windows_path;
    for (char& c : key) {
        if (c == '/') c = '\\';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

namespace {

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

// The Windows directory is written %WINDIR% (as it is and as quoted), so that records of
// runs with different directories compare equal.
void record(const std::string& text) {
    std::string line = "frame " + std::to_string(headless_state.frames_started) + " " + text;
    const std::string& folder = headless_state.windows_directory;
    if (!folder.empty()) {
        const std::string quoted = quote(folder);
        replace_all(line, quoted.substr(1, quoted.size() - 2), "%WINDIR%");
        replace_all(line, folder, "%WINDIR%");
    }
    headless_state.lines.push_back(std::move(line));
}

void stuck(const std::string& why) {
    if (headless_state.hooks.stuck != nullptr) headless_state.hooks.stuck(why);
    std::fprintf(stderr, "brenvald (headless): %s\n", why.c_str());
    std::fflush(nullptr);
    _exit(3);
}

void violation(const std::string& text) {
    headless_state.violations.push_back(text);
    record("violation " + text);
}

}  // namespace headless

[[noreturn]] void ExitProcess(UINT exit_code) {
    headless::record("call ExitProcess " + std::to_string(exit_code));
    if (headless::headless_state.hooks.end != nullptr) {
        headless::headless_state.hooks.end(static_cast<int>(exit_code), "");
    }
    std::fflush(nullptr);
    _exit(static_cast<int>(exit_code));
}
