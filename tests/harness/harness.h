// The test harness on top of the headless platform: a script says what the user, the
// desktop, the sound card and the display do to the program, frame by frame; the harness
// plays it through the platform's hooks, checks the back buffer's guard bands and writes
// through stale pointers, sums every presented frame, keeps the frames the script captures,
// writes the record and runs the program in a child process.  See tests/harness/README.md.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/script.h"
#include "platform/headless/state.h"

namespace harness {

using headless::Box;
using headless::DefaultCall;
using headless::Delivery;
using headless::MciCall;
using headless::Playback;
using headless::SCREEN_HEIGHT;
using headless::SCREEN_PIXELS;
using headless::SCREEN_WIDTH;
using headless::WindowCall;

// Exit codes of the ends the harness itself decides.
constexpr int EXIT_SCRIPT_ERROR = 2;
constexpr int EXIT_STUCK = 3;
constexpr int EXIT_LIMIT = 4;
constexpr int EXIT_RETURNED = 5;   // the body of a run returned instead of ending the process
constexpr int EXIT_EXCEPTION = 6;

constexpr std::size_t GUARD_BYTES = 1u << 20;

// ---- set-up ------------------------------------------------------------------------
// A fresh platform and harness: the empty script, no records.
void reset();

// reset(), then the script; false (and everything reset with the empty script) when the
// script is malformed, with one "script:LINE: ..." line per fault in `errors`.
bool load_script(std::string_view text, std::string* errors);

// Reads a script file for a tool: false with one line saying why in `error` when it is not
// a regular file, cannot be read or is larger than MAX_SCRIPT_BYTES.
constexpr std::size_t MAX_SCRIPT_BYTES = 16u << 20;
bool read_script_file(const char* path, std::string& text, std::string& error);

// The script file of a tool's command line read and loaded: false when it cannot be, with
// what is wrong said on stderr after "TOOL: ".  `text` gets the script, `errors` the
// "script:LINE: ..." lines of a malformed one (empty when the file could not be read).
bool load_script_file(const char* tool, const char* path, std::string& text, std::string& errors);

const Script& script();

// Where the record is written when the run ends (empty: nowhere).  Captured frames go
// beside it as PATH.frameF.raw; with `copy_files`, so do the files the run left in its
// current folder, as PATH.file.NAME.
void set_record_path(std::string path, bool copy_files = false);

// Called after every present with the frame number.
extern void (*on_present)(std::uint32_t frame);

// ---- what happened -------------------------------------------------------------------
// Every record line, in order (frame prefix included, the Windows directory as %WINDIR%).
const std::vector<std::string>& record_lines();

// Lines whose text after "frame F " starts with `kind` (e.g. "mci", "box", "present"), of
// this run's record or of `lines`.
std::vector<std::string> record_lines_of(std::string_view kind);
std::vector<std::string> lines_of_kind(const std::vector<std::string>& lines, std::string_view kind);

const std::vector<MciCall>& mci_calls();
const std::vector<Box>& boxes();

struct Present {
    std::uint32_t frame;
    std::uint32_t index;      // 1 for the first present
    std::uint64_t checksum;   // checksum() of the presented picture
};
const std::vector<Present>& presents();

const std::vector<WindowCall>& window_calls();   // every call of the window procedure
const std::vector<DefaultCall>& default_calls();  // DefWindowProcA

struct GuardViolation {
    std::uint32_t frame;
    std::string where;         // "before", "after" or "retired"
    std::int64_t first;        // byte offsets from pixel (0, 0) of the buffer concerned
    std::int64_t last;
    std::size_t bytes;         // how many guard bytes were changed
};
const std::vector<GuardViolation>& guard_violations();

// Misuse of an interface noticed by the platform or the harness, one description each.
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

// The checksum of every present: XXH3, 64 bits, over the 640 x 480 pixels as they lie in
// memory (little-endian on every machine we build for), row by row.
std::uint64_t checksum(const std::uint16_t* pixels);
// The same sum over any bytes, and the record's line of a file left at the end of a run:
// file "NAME" bytes=N sum=SUM[ read-only].
std::uint64_t checksum_bytes(std::string_view bytes);
std::string file_line(const std::string& name, std::string_view bytes, bool read_only);

// The window and the queue.
HWND window();
bool window_active();
bool window_destroyed();
bool quit_pending();
std::size_t queued_messages();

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

// The files in memory.  Paths are Windows paths ("tut3.txt" is in the current folder).
const std::string& windows_directory();
std::optional<std::string> file_bytes(const std::string& path);
// Makes a file (in a folder that exists), read-only when asked.
void put_file(const std::string& path, const std::string& bytes, bool read_only = false);
bool file_read_only(const std::string& path);
// Every file of one folder ("" the current one): name -> bytes; the names of its folders.
std::map<std::string, std::string> files_in(const std::string& folder);
std::vector<std::string> folders_in(const std::string& folder);
// Makes a folder (in one that exists); removes one with what is in it (to make the
// missing-folder case).
void make_folder(const std::string& folder);
void remove_folder(const std::string& folder);
std::size_t open_file_count();

// Back buffer as the platform holds it.
std::uint8_t* back_buffer_pixels();   // pixel (0, 0), or null when there is none
LONG back_buffer_pitch();

// The Windows directory written as %WINDIR% in `text`.
std::string normalise(std::string text);

// Inverse of the quoting of strings in record lines (\\, \", \xNN).
std::string unquote(std::string_view quoted);

// At most `limit` bytes of `text`, control and non-ASCII bytes as \xNN, "..." when cut:
// what an error line may quote of bad input.
std::string excerpt(std::string_view text, std::size_t limit = 40);

// Ends the run now: checks the guards, writes the record (with `reason` unless empty) and
// ends the process with `code` (EXIT_RECORD when the record cannot be written whole).
constexpr int EXIT_RECORD = 7;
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
// the harness's ends) and is waited for.  The parent keeps the time: a child still running
// after `timeout_seconds` (at once for 0) is killed with SIGKILL.
ChildRecord run_in_child(std::string_view script_text, const std::function<void()>& body,
                         unsigned timeout_seconds = 60);

}  // namespace harness
