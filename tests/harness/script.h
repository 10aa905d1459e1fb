// The harness's script: what the "user", the desktop, the sound card and the display do to
// the program during a run on the headless platform.
//
// One statement a line; '#' starts a comment; blank lines are ignored; words are separated
// by blanks.  Numbers are decimal or hexadecimal with 0x (LPARAM may be negative).
//
//   at F EVENT            EVENT happens in the idle moment before frame F starts
//                         (F from 1 to MAX_FRAME, as every frame number and limit)
//   box N answer VALUE    the N-th message box returns VALUE (a number, or ok, cancel, yes, no;
//                         0 means "the box cannot be shown": nothing happens while it is open;
//                         an answer that is no button of the box is a violation, and the box
//                         gives its first button, as it does by default)
//   box N EVENT           EVENT happens while the N-th message box is open
//   setup fail STEP [HRESULT]   the display set-up step fails (default code per step below)
//   setup pitch BYTES     byte pitch of the back buffer (even, 1280..65536; default 1280)
//   setup inactive        showing the window does not activate it
//   setup no-midi         there is no MIDI device: every "open" of a song fails
//   setup windir-length N the Windows directory's path has exactly N characters (13..4000)
//   capture F             keep the pixels of the last present made during frame F
//   limit N               a run that would start frame N + 1 ends (exit code 4); an
//                         event after frame N is an error;
//                         default: the last frame named in the script + 50
//
// EVENT is one of
//   key-down K | key-up K | key K          WM_KEYDOWN / WM_KEYUP / both, one after the other
//   sys-key-down K | sys-key-up K | sys-key K   the same as WM_SYSKEYDOWN / WM_SYSKEYUP (Alt held)
//   activate | deactivate                   WM_ACTIVATEAPP 1 / 0 (deactivating loses the surfaces)
//   close                                   WM_CLOSE, as from the task bar
//   song-end                                the song that is playing reaches its end
//   notify CODE                             MM_MCINOTIFY with wParam CODE, lParam the device id
//   lose-surface                            the display surfaces report themselves lost
//   lock-fail                               the next Lock of the back buffer fails
//   lock-pitch BYTES                        later locks report this pitch and another address
//   message MSG WPARAM LPARAM               any message (MSG a number or WM_... name)
// Every event that is a message is posted to the window.  While a message box is open,
// keyboard events go to the box and never reach the window procedure.
//
// K is a key: a name (esc, enter, space, tab, backspace, alt, up, down, left, right, pgup,
// pgdn, home, end, f1..f12, numpad0..numpad9, a..z), a single digit 0..9 (the digit keys,
// 0x30..0x39), or a virtual-key code of two or more digits or in hex (0x1B, 27).
//
// STEP is create (DirectDrawCreate), cooperative-level, display-mode, surface
// (CreateSurface), attach (GetAttachedSurface) or clipper (CreateClipper); 1..5 name the
// first five in that order.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/state.h"
#include "platform/win32.h"

namespace harness {

using headless::SETUP_STEP_COUNT;
using headless::SetupStep;

// The highest frame number a script may name: about two days of frames at 60 a second.
constexpr std::uint32_t MAX_FRAME = 10000000;
constexpr std::uint32_t SHORTEST_WINDOWS_DIRECTORY = 13;
constexpr std::uint32_t LONGEST_WINDOWS_DIRECTORY = 4000;

enum class EventKind {
    key_down,
    key_up,
    key,
    sys_key_down,
    sys_key_up,
    sys_key,
    activate,
    deactivate,
    close,
    song_end,
    notify,
    lose_surface,
    lock_fail,
    lock_pitch,
    message,
};

struct Event {
    EventKind kind = EventKind::close;
    std::uint32_t value = 0;   // key, notify code, pitch or message number
    WPARAM wparam = 0;
    LPARAM lparam = 0;
    unsigned line = 0;         // script line
};

struct TimedEvent {
    std::uint32_t frame = 0;
    Event event;
};


// The failure each step reports by default.
HRESULT default_failure(SetupStep step);
const char* step_name(SetupStep step);

struct Script {
    std::vector<TimedEvent> events;   // ordered by frame, then script order
    std::map<std::uint32_t, int> box_answers;
    std::map<std::uint32_t, std::vector<Event>> box_events;
    std::array<std::optional<HRESULT>, SETUP_STEP_COUNT> setup_failures{};
    std::uint32_t pitch = 1280;
    bool start_inactive = false;
    bool no_midi = false;
    std::uint32_t windir_length = 0;
    std::set<std::uint32_t> captures;
    std::optional<std::uint32_t> limit;

    // The last frame a run may start.
    std::uint32_t frame_limit() const;
};

// Parses a whole script.  On failure returns false, leaves `script` as it was and sets
// `errors` to one "script:LINE: what is wrong" line per malformed line.
bool parse_script(std::string_view text, Script& script, std::string& errors);

// The event as the script would write it, e.g. "key-down 0x1B".
std::string describe(const Event& event);

}  // namespace harness
