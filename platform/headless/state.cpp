// The headless driver's record and the end of a process that would wait for ever.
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
    winapi::window_model = winapi::WindowModel{};   // the model of Windows starts afresh too
    winapi::display_model = winapi::DisplayModel{};
    if (presented || screen.size() != SCREEN_PIXELS) screen.assign(SCREEN_PIXELS, 0);
    headless_state.screen = std::move(screen);
    headless_state.folders = {"", file_key(headless_state.windows_directory),
                              file_key(headless_state.windows_directory + "\\TEMP")};
}

void Unmap::operator()(std::uint8_t* start) const {
    if (start != nullptr) munmap(start, length);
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
