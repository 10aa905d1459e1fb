// The headless platform seen from tests and tools: the whole platform in memory, driven by
// a script (platform/headless/script.h) and keeping a record of everything the program did
// to it.  See platform/headless/README.md for the script and the record file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/script.h"
#include "platform/win32.h"

namespace headless {

constexpr std::uint32_t SCREEN_WIDTH = 640;
constexpr std::uint32_t SCREEN_HEIGHT = 480;
constexpr std::uint32_t SCREEN_PIXELS = SCREEN_WIDTH * SCREEN_HEIGHT;

// Exit codes of the ends the platform itself decides.
constexpr int EXIT_SCRIPT_ERROR = 2;
constexpr int EXIT_STUCK = 3;
constexpr int EXIT_LIMIT = 4;
constexpr int EXIT_RETURNED = 5;   // the body of run_in_child returned instead of ending the process
constexpr int EXIT_EXCEPTION = 6;

// ---- set-up ------------------------------------------------------------------------
// A fresh platform: no window, no objects, no records, the empty script, private folder
// removed, handles closed.
void reset();

// reset(), then the script; false (and the platform reset with the empty script) when the
// script is malformed, with one "script:LINE: ..." line per fault in `errors`.
bool load_script(std::string_view text, std::string* errors);

const Script& script();

// Where the record is written when the run ends (empty: nowhere).  Captured frames go
// beside it as PATH.frameF.raw.
void set_record_path(std::string path);

// Called after every present with the frame number.
extern void (*on_present)(std::uint32_t frame);

// ---- what happened -------------------------------------------------------------------
// Every record line, in order, as in the record file (frame prefix included, private
// folder written as %WINDIR%).
const std::vector<std::string>& record_lines();

// Lines whose text after "frame F " starts with `kind` (e.g. "mci", "box", "present").
std::vector<std::string> record_lines_of(std::string_view kind);

struct MciCall {
    std::uint32_t frame;
    std::string command;   // as sent
    DWORD result;
};
const std::vector<MciCall>& mci_calls();

struct Box {
    std::uint32_t frame;
    std::uint32_t index;   // 1 for the first box
    HWND owner;
    std::string text;      // bytes as given (Windows-1250)
    std::string caption;
    UINT style;
    int answer;
};
const std::vector<Box>& boxes();

struct Present {
    std::uint32_t frame;
    std::uint32_t index;      // 1 for the first present
    std::uint64_t checksum;   // checksum() of the presented picture
};
const std::vector<Present>& presents();

enum class Delivery { dispatched, sent, in_box };
struct WindowCall {
    std::uint32_t frame;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    LRESULT result;
    Delivery delivery;
};
// Every call of the program's window procedure made by the platform.
const std::vector<WindowCall>& window_calls();

struct DefaultCall {
    std::uint32_t frame;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};
const std::vector<DefaultCall>& default_calls();   // DefWindowProcA

struct GuardViolation {
    std::uint32_t frame;
    std::string where;         // "before", "after" or "retired"
    std::int64_t first;        // byte offsets from pixel (0, 0) of the buffer concerned
    std::int64_t last;
    std::size_t bytes;         // how many guard bytes were changed
};
const std::vector<GuardViolation>& guard_violations();

// Misuse of an interface the platform noticed (wrong arguments, use of a released object,
// unlock without lock ...), one description each.
const std::vector<std::string>& violations();

struct Counters {
    std::uint32_t frames_started;
    std::uint32_t locks;      // successful locks
    std::uint32_t presents;
    std::uint32_t boxes;
    int cursor;               // the ShowCursor counter (0 at start)
};
Counters counters();

struct Objects {
    std::uint32_t devices_created, surfaces_created, clippers_created;
    std::uint32_t devices_alive, primaries_alive, back_buffers_alive, clippers_alive;
};
Objects objects();

// The pixels (640 x 480, RGB 5-6-5, row by row) of the last present of frame F, when the
// script asked for it; of the last present at all.
const std::vector<std::uint16_t>* captured(std::uint32_t frame);
const std::vector<std::uint16_t>& screen();

// FNV-1a, 64 bits, over the 640 x 480 pixels as little-endian bytes, row by row (the
// checksum of every present).
std::uint64_t checksum(const std::uint16_t* pixels);

// The window and the queue.
HWND window();
bool window_active();
bool window_destroyed();
bool quit_pending();
std::size_t queued_messages();

// The music device.
enum class Playback { stopped, playing, paused };
struct MciDevice {
    std::string alias;
    std::string path;        // as the open command gave it
    std::uint32_t id;
    Playback playback;
    bool at_start;
    bool at_end;
    bool notify_pending;
};
std::vector<MciDevice> mci_devices();

// Back buffer as the platform holds it (for tests of the instrument).
std::uint8_t* back_buffer_pixels();   // pixel (0, 0), or null when there is none
LONG back_buffer_pitch();

// The private folder written as %WINDIR% in `text`.
std::string normalise(std::string text);

// Inverse of the quoting of strings in record lines (\\, \", \xNN).
std::string unquote(std::string_view quoted);

// Ends the run now: checks the guards, writes the record (with `reason` unless empty),
// removes the private folder and ends the process with `code`.
[[noreturn]] void end_run(int code, std::string_view reason);

// Ends a run whose script could not be loaded: the "script:..." lines of `errors` go to the
// record, the exit code is EXIT_SCRIPT_ERROR.
[[noreturn]] void end_script_error(std::string_view errors);

// Runs the program's body as a run does: a body that returns ends with EXIT_RETURNED, one
// that throws with EXIT_EXCEPTION, each with a line in the record saying so.
[[noreturn]] void run_body(const std::function<void()>& body);

// ---- running in a child --------------------------------------------------------------
struct ChildRecord {
    int exit_code = -1;        // -1 when the child did not exit normally
    int signal = 0;            // the signal that ended it, if any
    bool record_found = false;
    std::vector<std::string> lines;
    std::map<std::uint32_t, std::vector<std::uint16_t>> frames;   // captured pixels by frame

    // Lines whose text after "frame F " starts with `kind`.
    std::vector<std::string> lines_of(std::string_view kind) const;
    // Lines containing `text`.
    std::vector<std::string> containing(std::string_view text) const;
    bool has(std::string_view text) const;
    // A number from the summary line ("frames-started", "presents", "locks", "boxes", "cursor").
    std::optional<long long> summary(std::string_view key) const;
};

// Forks; the child resets the platform, loads the script (exit code 2 and the errors in
// the record when it is malformed), runs `body` (which ends through ExitProcess or one of
// the platform's ends) and is waited for.  The parent keeps the time: a child still running
// after `timeout_seconds` (at once for 0) is killed with SIGKILL.
ChildRecord run_in_child(std::string_view script_text, const std::function<void()>& body,
                         unsigned timeout_seconds = 60);

}  // namespace headless
