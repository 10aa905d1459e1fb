/*
 * Carries a window's position and size from one run to the next through a one-line text file. The
 * record in memory holds two places: the one read from the file, at most once, and the one seen in
 * this run, which wins when both exist. The same parser judges the file's text and the places
 * handed in, so both meet the same bounds. Saving compares the two places and replaces the file
 * only when they differ. The record has no lock of its own.
 */
#include "platform/sdl/place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sdl/sdl_platform.h"

namespace sdl_platform {

namespace {

constexpr int SMALLEST_WIDTH = 320;
constexpr int SMALLEST_HEIGHT = 240;
constexpr int LARGEST_SIDE = 32768;
constexpr int FARTHEST = 65536;
constexpr std::size_t LARGEST_FILE = 128;

struct PlaceMemory {
    bool loaded = false;
    std::optional<WindowPlace> kept;    // read from the file
    std::optional<WindowPlace> seen;    // this run's
    bool told = false;
};

PlaceMemory memory;

// Reading and saving share the one flag, so after a first complaint a later one of either kind is
// dropped.
void tell_once(const std::string& line) {
    if (memory.told) return;
    memory.told = true;
    report(line);
}

// $XDG_CONFIG_HOME/brenvald, else $HOME/.config/brenvald; empty when neither is known.
std::string folder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return std::string(config) + "/brenvald";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/brenvald";
    return std::string();
}

// One number of a line, in [low, high]; `at` moves past it.
bool number(const char*& at, const char* end, int low, int high, int& value) {
    bool negative = false;
    if (at < end && *at == '-') {
        negative = true;
        ++at;
    }
    const char* digits = at;
    long long parsed = 0;
    while (at < end && *at >= '0' && *at <= '9' && at - digits < 7) parsed = parsed * 10 + (*at++ - '0');
    if (at == digits || (at < end && *at >= '0' && *at <= '9')) return false;
    if (negative) parsed = -parsed;
    if (parsed < low || parsed > high) return false;
    value = static_cast<int>(parsed);
    return true;
}

void load() {
    if (memory.loaded) return;
    // Set before the attempt, so a missing or bad file is not tried again.
    memory.loaded = true;
    const std::string where = folder();
    if (where.empty()) return;
    const std::string path = where + "/window";
    // No link followed, no waiting on a pipe or a device: a small regular file or nothing.
    const int file = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        // A file that does not exist is the ordinary first run and passes in silence.
        if (errno != ENOENT) tell_once("ignoring " + path + " (" + std::strerror(errno) + ")");
        return;
    }
    struct stat status{};
    // One byte more than the limit: a file that grows after fstat reads as 129 bytes, which the
    // parser refuses, instead of being cut to a valid-looking line.
    char text[LARGEST_FILE + 1];
    ssize_t length = -1;
    if (fstat(file, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= static_cast<off_t>(LARGEST_FILE))
        length = read(file, text, sizeof text);
    close(file);
    if (length >= 0) memory.kept = parse_window_place(text, static_cast<std::size_t>(length));
    if (!memory.kept) tell_once("ignoring " + path + ": not a window place (\"window X Y WIDTH HEIGHT\")");
}

}  // namespace

std::optional<WindowPlace> parse_window_place(const char* text, std::size_t length) {
    if (text == nullptr || length > LARGEST_FILE) return std::nullopt;
    const char* at = text;
    const char* end = text + length;
    constexpr char WORD[] = "window ";
    if (length < sizeof WORD - 1 || std::memcmp(at, WORD, sizeof WORD - 1) != 0) return std::nullopt;
    at += sizeof WORD - 1;
    WindowPlace place{};
    if (!number(at, end, -FARTHEST, FARTHEST, place.x) || at == end || *at++ != ' ') return std::nullopt;
    if (!number(at, end, -FARTHEST, FARTHEST, place.y) || at == end || *at++ != ' ') return std::nullopt;
    if (!number(at, end, SMALLEST_WIDTH, LARGEST_SIDE, place.width) || at == end || *at++ != ' ') return std::nullopt;
    if (!number(at, end, SMALLEST_HEIGHT, LARGEST_SIDE, place.height)) return std::nullopt;
    // One newline may end the line or be absent; anything after it refuses the whole text.
    if (at < end && *at == '\n') ++at;
    if (at != end) return std::nullopt;
    return place;
}

std::string window_place_text(const WindowPlace& place) {
    char line[96];
    std::snprintf(line, sizeof line, "window %d %d %d %d\n", place.x, place.y, place.width, place.height);
    return line;
}

std::optional<WindowPlace> remembered_window_place() {
    load();
    return memory.seen ? memory.seen : memory.kept;
}

void remember_window_place(const WindowPlace& place) {
    const std::string text = window_place_text(place);
    // The round trip through text applies the file's bounds: a width of 300 is below 320, so that
    // place is dropped and the earlier one stays.
    if (parse_window_place(text.data(), text.size())) memory.seen = place;
}

void keep_window_place() {
    if (!memory.seen) return;
    // Needed for the comparison below when nothing has asked for the place yet.
    load();
    if (memory.kept && std::memcmp(&*memory.kept, &*memory.seen, sizeof(WindowPlace)) == 0) return;
    const std::string where = folder();
    if (where.empty()) return;
    // The folders as the XDG rules make them: closed to others.
    const std::size_t parent_end = where.rfind('/');
    if (parent_end != std::string::npos && parent_end > 0) mkdir(where.substr(0, parent_end).c_str(), 0700);
    mkdir(where.c_str(), 0700);
    const std::string path = where + "/window";
    // Made in the same folder as the target, so the rename stays within one file system and
    // replaces the old file in one step.
    std::string fresh = where + "/window.XXXXXX";
    const int file = mkostemp(fresh.data(), O_CLOEXEC);
    if (file < 0) {
        tell_once("cannot keep the window's place in " + path + " (" + std::strerror(errno) + ")");
        return;
    }
    const std::string text = window_place_text(*memory.seen);
    const bool written = write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const bool closed = close(file) == 0;
    if (!written || !closed || rename(fresh.c_str(), path.c_str()) != 0) {
        // Saved first, because unlink may change errno.
        const int error = errno;
        unlink(fresh.c_str());
        tell_once("cannot keep the window's place in " + path + " (" + std::strerror(error) + ")");
        return;
    }
    memory.kept = memory.seen;
}

}  // namespace sdl_platform
