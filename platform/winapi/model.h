// The Windows the program sees, written once for every platform but Windows itself: the
// window class and the window with its states, the message queue and its rules, activation,
// MessageBoxA's contract and DirectDraw's objects.  Its records live in window.cpp and
// ddraw.cpp; a driver (driver.h) only translates between them and its system, through the
// calls below.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/win32.h"
#include "platform/winapi/driver.h"

namespace winapi {

constexpr std::uint32_t SCREEN_WIDTH = 640;
constexpr std::uint32_t SCREEN_HEIGHT = 480;

// ---- the window and its queue (window.cpp) --------------------------------------------
struct WindowModel {
    bool registered = false;
    WNDCLASSA window_class{};
    std::string class_name;
    bool created = false;
    bool shown = false;
    bool destroying = false;
    bool destroyed = false;
    bool active = false;   // as WM_ACTIVATEAPP last told the window procedure
    std::deque<MSG> queue;
    bool quit_pending = false;
    int quit_code = 0;
    int cursor = 0;          // ShowCursor's counter
    std::uint32_t box_count = 0;
    bool peek_arguments_checked = false;
    // Keys pressed since the last frame's moment, and the key messages held back until it.
    std::array<bool, 256> down_since_frame{};
    std::deque<MSG> held_keys;
    std::uint32_t time = 0;  // MSG::time of what is posted (the driver's clock, if it keeps one)
};

extern WindowModel window_model;

// The window's handle (whether or not it exists yet), and whether it exists now.
HWND window();
bool window_live();

// Posts a message to the window (dropped, with a record line, when the window is gone).
void post(HWND target, UINT message, WPARAM wparam, LPARAM lparam);
// Posts a key message from the system's keyboard (or a press a driver makes of a mouse or a
// touch).  The program reads its keys inside frames, so a key is down for at least one: a
// key-up that comes before a frame has seen its key-down waits for the next frame's moment
// (PeekMessageA with nothing to give), and every key message that comes while one waits
// waits behind it, as input keeps its order.  At the moment they go in again by the same
// rule: presses that came together come one a frame.  A box that opens takes the waiting
// ones, as it takes the queue's keys.
void post_key(UINT message, WPARAM key, LPARAM lparam);
// The system gave the activation to the window or took it away: WM_ACTIVATEAPP is sent, once
// for each change.
void activate(bool on);

// A message handed to the window procedure now; `delivery` says how, for the record.
using driver::Delivery;
LRESULT deliver(UINT message, WPARAM wparam, LPARAM lparam, Delivery delivery);

// The buttons of a message box style and the answers they give, the first button first
// (Enter picks it); 0 is always possible: the box could not be shown.
struct BoxButtons {
    const char* name;
    int answers[3];
    bool gives(int answer) const;
};
const BoxButtons& box_buttons(UINT style);

// ---- DirectDraw (ddraw.cpp) ----------------------------------------------------------------
constexpr std::size_t POOL_SIZE = 32;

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

// Slots are never used twice in a run, so a pointer to a released object stays known as one.
struct DisplayModel {
    std::array<DeviceRecord, POOL_SIZE> devices{};
    std::array<SurfaceRecord, POOL_SIZE> surfaces{};
    std::array<ClipperRecord, POOL_SIZE> clippers{};
    std::uint32_t devices_used = 0, surfaces_used = 0, clippers_used = 0;
    std::uint8_t* locked_pixels = nullptr;   // what the lock gave, while the back buffer is locked
    std::uint8_t* pixels = nullptr;          // the back buffer's memory as the last lock gave it
    LONG pitch = 0;
    std::uint32_t locks = 0;
};

extern DisplayModel display_model;

// The system took the screen away: every surface is lost until restored.
void lose_surfaces(const char* why);
// True while the back buffer is locked, when `call` (a call that enters Windows) is then
// reported as misuse: the lock holds the display.
bool back_buffer_locked(const char* call);

// ---- text for the record (trace.cpp, built only for a driver that keeps one) ---------------
// Hex numbers, HRESULTs, messages, windows, quoted strings (printable ASCII as it is, '\' as
// \\, '"' as \", every other byte as \xNN).
std::string hex(std::uint64_t value);
std::string hresult_text(HRESULT value);
std::string message_name(UINT message);
std::string window_name(HWND window);
std::string quote(const std::string& text);
std::string text_or_null(const char* text);

// Whether the driver keeps a record of what the program does.  The model is built once for
// each driver, which says so (WINAPI_RECORDS, set by its CMake target): a driver without a
// record (SDL, the web) then carries none of the record's text or calls.
#if !defined(WINAPI_RECORDS)
#error "WINAPI_RECORDS (1 or 0) comes with the driver's library"
#endif
constexpr bool RECORDS = WINAPI_RECORDS != 0;

// Writes a record line; the line is made only where the driver keeps a record.
template <class MakeLine>
void trace(MakeLine make_line) {
    if constexpr (RECORDS) driver::record(make_line());
}

// Reports misuse; the text is made only where the driver keeps a record.
template <class MakeText>
void misuse(MakeText make_text) {
    if constexpr (RECORDS) driver::misuse(make_text());
}

}  // namespace winapi

