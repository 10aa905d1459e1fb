// The headless driver's one record: the desktop's answers, the back buffer and the screen,
// the MCI sequencer and the files, all in memory, with what the program did.  The window,
// its queue and the DirectDraw objects are the model's (platform/winapi/model.h).  Its parts
// (driver.cpp, mci.cpp, files.cpp) work on it; the test harness (tests/harness) reads it,
// sets the desktop's answers in it and is told of the driver's moments through `hooks`.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "platform/winapi/mci_commands.h"
#include "platform/winapi/model.h"

namespace headless {

using winapi::SCREEN_HEIGHT;
using winapi::SCREEN_WIDTH;
constexpr std::uint32_t SCREEN_PIXELS = SCREEN_WIDTH * SCREEN_HEIGHT;
constexpr std::uint16_t UNDRAWN_PIXEL = 0xF81F;   // magenta: a pixel the program never wrote

// The Windows directory unless the harness gives another.
constexpr char DEFAULT_WINDOWS_DIRECTORY[] = "C:\\WINDOWS";

// The display set-up steps that can be made to fail, in the order the program takes them.
using SetupStep = driver::Step;
constexpr std::size_t SETUP_STEP_COUNT = 6;

using Playback = winapi::Mode;
using driver::Delivery;

// ---- records of what the program did ---------------------------------------------------
struct MciCall {
    std::uint32_t frame;
    std::string command;   // as sent
    DWORD result;
};

struct Box {
    std::uint32_t frame;
    std::uint32_t index;   // 1 for the first box
    HWND owner;
    std::string text;      // bytes as given (Windows-1250)
    std::string caption;
    UINT style;
    int answer;
};

struct WindowCall {
    std::uint32_t frame;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    LRESULT result;
    Delivery delivery;
};

struct DefaultCall {
    std::uint32_t frame;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

// ---- the memory -----------------------------------------------------------------------
// Gives back a mapping of `length` bytes.
struct Unmap {
    std::size_t length = 0;
    void operator()(std::uint8_t* start) const;
};

// The memory of a back buffer: 480 rows of `pitch` bytes with `margin` bytes before and
// after them (room the harness may fill and check; 0 unless it asks for some).  It is a
// mapping of its own, `mapped` bytes of whole pages from a page boundary, zero until
// written (the platform writes only the pixels), so the harness may change the access to
// the pages around the pixels.
struct BufferMemory {
    std::unique_ptr<std::uint8_t[], Unmap> bytes;
    std::size_t size = 0;
    std::size_t mapped = 0;
    std::size_t margin = 0;
    LONG pitch = 0;
    std::uint8_t* pixels() const { return bytes.get() + margin; }
    std::size_t pixel_bytes() const { return static_cast<std::size_t>(pitch) * SCREEN_HEIGHT; }
};

struct MciDeviceState {
    std::string alias;
    std::string path;   // as the open command gave it
    std::uint32_t id = 0;
    Playback mode = Playback::stopped;
    bool at_start = true;
    bool at_end = false;
    bool notify_pending = false;
    HWND notify_window = nullptr;
};

// A file: its name as first written, its bytes, and the read-only attribute.
struct FileRecord {
    std::string name;
    std::string bytes;
    bool read_only = false;
};

struct HandleRecord {
    std::string file;   // key of the file in `files`
    bool open = false;
    bool writes = false;
};

// The moments of the display the harness is told of.
enum class DisplayMoment { buffer_made, buffer_retired, locked, unlocked, restoring, restored, presenting, presented };

// What the harness does at the platform's moments; every one may be left null.
struct Hooks {
    // The queue is empty and the window active: frame `next_frame` starts unless this posts
    // something.  True when it did anything (the platform then looks at the queue again).
    bool (*idle)(std::uint32_t next_frame) = nullptr;
    // WaitMessage found nothing queued: true when it posted something; false when nothing
    // will ever come.
    bool (*wait)() = nullptr;
    // Message box `index` has opened, before its modal loop runs.
    void (*box_opened)(std::uint32_t index) = nullptr;
    void (*display)(DisplayMoment moment) = nullptr;
    // The program ends the process (ExitProcess).
    void (*end)(int code, const std::string& reason) = nullptr;
    // The program waits for what will never come (the process ends after it).
    void (*stuck)(const std::string& why) = nullptr;
};

struct HeadlessState {
    // ---- what the desktop is like and answers (set before the program starts) ----
    std::map<std::uint32_t, int> box_answers;   // by box index (1 for the first); 0: cannot be shown
    std::array<std::optional<HRESULT>, SETUP_STEP_COUNT> setup_failures{};
    std::uint32_t pitch = 1280;                 // byte pitch of the back buffer
    std::size_t buffer_margin = 0;
    bool start_inactive = false;                // showing the window does not activate it
    bool no_midi = false;                       // every open of a song fails
    std::string windows_directory = DEFAULT_WINDOWS_DIRECTORY;
    Hooks hooks;

    // ---- frames ----
    std::uint32_t frames_started = 0;
    std::uint64_t empty_polls = 0;
    int box_answer = 0;   // of the box that is open

    // ---- display ----
    BufferMemory back;
    // Buffers given up (another pitch, the chain released) stay allocated, so a pointer the
    // program kept still points into memory of ours.
    std::vector<BufferMemory> retired;
    std::uint32_t pending_lock_failures = 0;
    std::uint32_t pending_pitch = 0;
    std::uint32_t present_count = 0;
    // The primary surface: SCREEN_PIXELS pixels, 0 until the first present (one allocation
    // for the life of the process: reset keeps it).
    std::vector<std::uint16_t> screen;

    // ---- music ----
    std::vector<MciDeviceState> mci;
    std::uint32_t next_mci_id = 1;
    HWND last_callback = nullptr;

    // ---- files: key (the Windows path, '/' as '\', ASCII lower case) -> file ----
    std::map<std::string, FileRecord> files;
    std::set<std::string> folders;   // keys of the folders that exist ("" the current one)
    std::vector<HandleRecord> handles;

    // ---- what the program did ----
    std::vector<std::string> lines;   // "frame F ..." lines, in order
    std::vector<MciCall> mci_calls;
    std::vector<Box> boxes;
    std::vector<WindowCall> window_calls;
    std::vector<DefaultCall> default_calls;
    std::vector<std::string> violations;   // misuse of an interface, one description each
};

extern HeadlessState headless_state;

// A fresh platform: no window, no objects, no records, no files but the empty folders of
// the Windows directory ("TEMP" in it) and the current folder.
void reset();

// Appends "frame F <text>" to the record.
void record(const std::string& text);
// Records an interface misuse (also as a record line "violation ...").
void violation(const std::string& text);

// Text for the record (the model's).
using winapi::hex;
using winapi::hresult_text;
using winapi::message_name;
using winapi::quote;
using winapi::window_name;

// The program waits for what will never come: the harness is told, then the process ends.
[[noreturn]] void stuck(const std::string& why);

// The key of a Windows path in `files` and `folders`.
std::string file_key(const std::string& windows_path);

// The window's handle (whether or not it exists yet), and posting to it (the model's).
using winapi::window;
inline void post_to_window(HWND target, UINT message, WPARAM wparam, LPARAM lparam) {
    winapi::post(target, message, wparam, lparam);
}
// Posts a key's down and/or up message as the keyboard would (with Alt: the SYS forms).
void post_key(std::uint32_t key, bool down, bool up, bool alt);

// The desktop: the surfaces are lost (the model's); the playing song reaches its end; the
// device id and window an MM_MCINOTIFY from the sequencer would carry.
using winapi::lose_surfaces;
void song_end();
std::uint32_t current_mci_id();
HWND notify_target();

}  // namespace headless
