// The reader's window remembers its size and place: across Alt+Enter, and from one run to the
// next in $XDG_CONFIG_HOME/brenvald/window (~/.config when the variable is unset or not an
// absolute path), a one-line text file "window X Y WIDTH HEIGHT".  What is read there is
// checked, never trusted: a file that is not a small regular file of that one line, or whose
// numbers are out of bounds, is ignored (and said once on stderr).  It is written whole into
// a new file that is then renamed over the old one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace sdl_platform {

struct WindowPlace {
    int x;
    int y;
    int width;
    int height;
};

// The place a file's text gives, or nothing for text that is not one.
std::optional<WindowPlace> parse_window_place(const char* text, std::size_t length);

// The file's text for a place.
std::string window_place_text(const WindowPlace& place);

// The place of this run's window as last seen (set when a window goes), else the one kept
// from the last run; nothing when neither is known (or it is no longer good).
std::optional<WindowPlace> remembered_window_place();

// The window in a window of its own had this place when it went (Alt+Enter, or the end).
void remember_window_place(const WindowPlace& place);

// The place remembered in this run written for the next one (on the way out).
void keep_window_place();

}  // namespace sdl_platform
