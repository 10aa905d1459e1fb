// The headless platform's state, shared by its parts (not for tests: use headless.h).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless.h"

namespace headless::detail {

constexpr std::size_t GUARD_BYTES = 1u << 20;
constexpr std::uint16_t UNDRAWN_PIXEL = 0xF81F;   // magenta: a pixel the program never wrote

struct WindowState {
    bool registered = false;
    WNDCLASSA window_class{};
    std::string class_name;
    bool created = false;
    bool shown = false;
    bool destroying = false;
    bool destroyed = false;
    bool active = false;   // as the platform delivered WM_ACTIVATEAPP
};

// One allocation holding a back buffer between two guard bands.
struct BufferMemory {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
    LONG pitch = 0;
    std::uint8_t* pixels() const { return bytes.get() + GUARD_BYTES; }
    std::size_t pixel_bytes() const { return static_cast<std::size_t>(pitch) * SCREEN_HEIGHT; }
};

struct DeviceRecord {
    bool alive = false;
    ULONG references = 0;
    bool exclusive = false;
    bool mode_set = false;
};

struct SurfaceRecord {
    bool alive = false;
    bool primary = false;
    ULONG references = 0;
    int device = -1;
    int partner = -1;   // the back buffer of a primary, the primary of a back buffer
    int clipper = -1;   // attached clipper (primary)
    bool lost = false;
    bool locked = false;
};

struct ClipperRecord {
    bool alive = false;
    ULONG references = 0;
    int device = -1;
};

constexpr std::size_t POOL_SIZE = 32;

struct MciDeviceState {
    std::string alias;
    std::string path;
    std::uint32_t id = 0;
    Playback playback = Playback::stopped;
    bool at_start = true;
    bool at_end = false;
    bool notify_pending = false;
    HWND notify_window = nullptr;
};

struct State {
    Script script;
    std::vector<bool> delivered;   // per script.events entry
    std::string record_path;

    // window and messages
    WindowState window;
    std::deque<MSG> queue;
    bool quit_pending = false;
    int quit_code = 0;
    int cursor = 0;
    std::uint32_t frames_started = 0;
    std::uint64_t empty_polls = 0;
    std::uint32_t box_count = 0;
    bool peek_arguments_checked = false;

    // display
    std::array<DeviceRecord, POOL_SIZE> devices{};
    std::array<SurfaceRecord, POOL_SIZE> surfaces{};
    std::array<ClipperRecord, POOL_SIZE> clippers{};
    std::uint32_t devices_used = 0, surfaces_used = 0, clippers_used = 0;
    BufferMemory back;
    std::vector<BufferMemory> retired;
    std::uint32_t pending_lock_failures = 0;
    std::uint32_t pending_pitch = 0;
    std::uint32_t locks = 0;
    // A hash of the back buffer's pixels taken at Unlock (and wherever the platform itself
    // writes them), compared at the next Lock and Blt: the program may keep the pointer
    // Lock gave it, but writing through it while unlocked is a fault.
    bool unlocked_hash_valid = false;
    std::uint64_t unlocked_hash = 0;
    std::uint32_t present_count = 0;
    std::vector<std::uint16_t> screen = std::vector<std::uint16_t>(SCREEN_PIXELS, 0);
    std::map<std::uint32_t, std::vector<std::uint16_t>> captures;
    std::map<std::uint32_t, std::uint32_t> capture_present;   // frame -> present index

    // music
    std::vector<MciDeviceState> mci;
    std::uint32_t next_mci_id = 1;
    HWND last_callback = nullptr;

    // records
    std::vector<std::string> lines;
    std::vector<MciCall> mci_calls;
    std::vector<Box> boxes;
    std::vector<Present> presents;
    std::vector<WindowCall> window_calls;
    std::vector<DefaultCall> default_calls;
    std::vector<GuardViolation> guard_violations;
    std::vector<std::string> violations;
};

State& state();

// Appends "frame F <text>" to the record.
void record(const std::string& text);
// Records an interface misuse (also as a record line "violation ...").
void violation(const std::string& text);

std::string hex(std::uint64_t value);
std::string hresult_text(HRESULT value);
std::string message_name(UINT message);
std::string window_name(HWND window);

// The program's window procedure, called by the platform.
LRESULT call_window_procedure(UINT message, WPARAM wparam, LPARAM lparam, Delivery delivery);

// Posts a message to the window (dropped when the window is gone).
void post_to_window(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Applies one scripted event; `box` is the index of the open message box, 0 outside one.
void apply_event(const Event& event, std::uint32_t box);

// Display hooks used by the message side.
void lose_surfaces(const char* why);
void check_guards();
// True while the back buffer is locked; `call` names the call made meanwhile, recorded as
// a violation (the lock holds the display: Windows must not be entered then).
bool back_buffer_locked(const char* call);

// Music hooks used by the script.
void song_end();
std::uint32_t current_mci_id();
HWND notify_target();

}  // namespace headless::detail
