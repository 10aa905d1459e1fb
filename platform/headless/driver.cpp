// The headless driver under the model of Windows: it writes down what the program did,
// answers from what the harness set (box answers, failing set-up steps, the pitch, lock
// failures) and holds the back buffer and the screen in memory.
//
// A frame starts when PeekMessageA finds the queue empty while the window is active; in
// that idle moment the harness may post what the desktop does (hooks.idle).
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "platform/headless/state.h"
#include "platform/winapi/codes.h"

namespace headless {

namespace {

constexpr std::uint64_t POLL_LIMIT = 1000000;   // empty polls in a row while inactive

// Scan codes of the keys a script names, for lParam bits 16..23; bit 24 marks the
// extended keys.
std::uint32_t key_scan_bits(std::uint32_t key) {
    struct Scan {
        std::uint32_t key;
        std::uint32_t code;
        bool extended;
    };
    static constexpr Scan TABLE[] = {
        {0x1B, 0x01, false}, {0x0D, 0x1C, false}, {0x20, 0x39, false}, {0x09, 0x0F, false}, {0x08, 0x0E, false},
        {0x12, 0x38, false}, {0x10, 0x2A, false}, {0x11, 0x1D, false}, {0x26, 0x48, true},  {0x28, 0x50, true},
        {0x25, 0x4B, true},  {0x27, 0x4D, true},  {0x21, 0x49, true},  {0x22, 0x51, true},  {0x24, 0x47, true},
        {0x23, 0x4F, true},  {0x2D, 0x52, true},  {0x2E, 0x53, true},  {0x30, 0x0B, false},
    };
    for (const Scan& entry : TABLE) {
        if (entry.key == key) return (entry.code << 16) | (entry.extended ? (1u << 24) : 0u);
    }
    if (key >= 0x31 && key <= 0x39) return (key - 0x31 + 0x02) << 16;
    if (key >= 0x70 && key <= 0x79) return (key - 0x70 + 0x3B) << 16;
    if (key == 0x7A || key == 0x7B) return (key - 0x7A + 0x57) << 16;   // F11, F12 come after the keypad
    return 0;
}

// Every pixel (padding included) UNDRAWN_PIXEL, little-endian: one pixel, then what is
// done copied onto what follows, doubling.
void fill_undrawn(BufferMemory& memory) {
    std::uint8_t* pixels = memory.pixels();
    const std::size_t length = memory.pixel_bytes();
    if (length < 2) return;
    pixels[0] = static_cast<std::uint8_t>(UNDRAWN_PIXEL & 0xFF);
    pixels[1] = static_cast<std::uint8_t>(UNDRAWN_PIXEL >> 8);
    for (std::size_t done = 2; done < length;) {
        const std::size_t step = done < length - done ? done : length - done;
        std::memcpy(pixels + done, pixels, step);
        done += step;
    }
}

// Whole pages of zeros, none of them touched yet.
std::unique_ptr<std::uint8_t[], Unmap> map_pages(std::size_t length) {
    void* start = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) throw std::bad_alloc();
    return std::unique_ptr<std::uint8_t[], Unmap>(static_cast<std::uint8_t*>(start), Unmap{length});
}

void tell(DisplayMoment moment) {
    if (headless_state.hooks.display != nullptr) headless_state.hooks.display(moment);
}

void make_back_buffer(LONG pitch) {
    BufferMemory& memory = headless_state.back;
    memory.pitch = pitch;
    memory.margin = headless_state.buffer_margin;
    memory.size = 2 * memory.margin + memory.pixel_bytes();
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    memory.mapped = (memory.size + page - 1) / page * page;
    memory.bytes = map_pages(memory.mapped);
    fill_undrawn(memory);
    tell(DisplayMoment::buffer_made);
}

// Buffers given up stay allocated, so a pointer the program kept still points into memory
// of ours.
void retire_back_buffer() {
    HeadlessState& s = headless_state;
    if (!s.back.bytes) return;
    s.retired.push_back(std::move(s.back));
    s.back = BufferMemory{};
    tell(DisplayMoment::buffer_retired);
}

// The answers of a box's buttons, for the record: "6,7".
std::string listed(const winapi::BoxButtons& buttons) {
    std::string out;
    for (const int a : buttons.answers) {
        if (a != 0) out += (out.empty() ? "" : ",") + std::to_string(a);
    }
    return out;
}

}  // namespace

void post_key(std::uint32_t key, bool down, bool up, bool alt) {
    const std::uint32_t scan = key_scan_bits(key);
    if (down) post_to_window(window(), alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, winapi::key_message_lparam(scan, alt, false, false));
    if (up) post_to_window(window(), alt ? WM_SYSKEYUP : WM_KEYUP, key, winapi::key_message_lparam(scan, alt, true, true));
}

}  // namespace headless

using namespace headless;

namespace driver {

// ---- the record ---------------------------------------------------------------------------
void record(const std::string& line) { headless::record(line); }

void misuse(const std::string& what) { violation(what); }

std::size_t window_called(UINT message, WPARAM wparam, LPARAM lparam, Delivery delivery) {
    headless_state.window_calls.push_back(WindowCall{headless_state.frames_started, message, wparam, lparam, 0, delivery});
    return headless_state.window_calls.size() - 1;
}

void window_answered(std::size_t call, LRESULT result) { headless_state.window_calls[call].result = result; }

void default_called(UINT message, WPARAM wparam, LPARAM lparam) {
    headless_state.default_calls.push_back(DefaultCall{headless_state.frames_started, message, wparam, lparam});
}

// ---- events in: the harness posts them in its moments -----------------------------------------
void pump() {}

bool nothing_queued(bool active) {
    HeadlessState& s = headless_state;
    if (!active) {
        if (++s.empty_polls > POLL_LIMIT) stuck("stuck: polling an empty queue while inactive");
        return false;
    }
    s.empty_polls = 0;
    const std::uint32_t next = s.frames_started + 1;
    if (s.hooks.idle != nullptr && s.hooks.idle(next)) return true;
    s.frames_started = next;
    record("start");
    return false;
}

bool wait() {
    headless_state.empty_polls = 0;
    if (headless_state.hooks.wait != nullptr && headless_state.hooks.wait()) return true;
    stuck("stuck: waiting with no event left");
}

// ---- the window: nothing to show --------------------------------------------------------------
void window_created(const char*) {}

bool window_shown(bool) { return !headless_state.start_inactive; }

void window_destroyed() {}

void show_cursor(bool) {}

// ---- the display ---------------------------------------------------------------------------------
HRESULT display_step(Step step) {
    const auto& failure = headless_state.setup_failures[static_cast<std::size_t>(step)];
    if (failure.has_value()) return *failure;
    if (step == Step::surface) {
        retire_back_buffer();
        make_back_buffer(static_cast<LONG>(headless_state.pitch));
    }
    return DD_OK;
}

BackBuffer back_buffer() { return BackBuffer{headless_state.back.pixels(), headless_state.back.pitch}; }

// After `lock-pitch` the lock gets a new buffer at another address.
HRESULT lock(BackBuffer& buffer) {
    HeadlessState& s = headless_state;
    if (s.pending_lock_failures > 0) {
        s.pending_lock_failures -= 1;
        return winapi::DDERR_SURFACEBUSY_CODE;
    }
    tell(DisplayMoment::locked);
    if (s.pending_pitch != 0) {
        retire_back_buffer();
        make_back_buffer(static_cast<LONG>(s.pending_pitch));
        s.pending_pitch = 0;
    }
    buffer = back_buffer();
    return DD_OK;
}

void unlocked() { tell(DisplayMoment::unlocked); }

HRESULT present(const std::uint8_t* pixels, LONG pitch) {
    HeadlessState& s = headless_state;
    tell(DisplayMoment::presenting);
    if (pitch == static_cast<LONG>(SCREEN_WIDTH * 2)) {
        std::memcpy(s.screen.data(), pixels, std::size_t{SCREEN_PIXELS} * 2);   // rows back to back: one copy
    } else {
        for (std::uint32_t y = 0; y < SCREEN_HEIGHT; ++y) {
            std::memcpy(&s.screen[y * SCREEN_WIDTH], pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch),
                        SCREEN_WIDTH * 2);
        }
    }
    s.present_count += 1;
    tell(DisplayMoment::presented);
    return DD_OK;
}

// Video memory comes back with nothing in it.
HRESULT restore() {
    if (!headless_state.back.bytes) return DD_OK;
    tell(DisplayMoment::restoring);
    fill_undrawn(headless_state.back);
    tell(DisplayMoment::restored);
    return DD_OK;
}

void screen_spoiled() {}

void chain_released() { retire_back_buffer(); }

void display_closed() {}

// ---- the box: answered from the script, by default with its first button -------------------------
bool box_open(std::uint32_t index, HWND owner, bool owner_live, const char* text, const char* caption, UINT style) {
    HeadlessState& s = headless_state;
    const winapi::BoxButtons& buttons = winapi::box_buttons(style);
    int answer = buttons.answers[0];
    if (const auto scripted = s.box_answers.find(index); scripted != s.box_answers.end()) {
        answer = scripted->second;
        if (!buttons.gives(answer)) {
            violation("box " + std::to_string(index) + " answer " + std::to_string(answer) + " is no button of " +
                      buttons.name + " (answers " + listed(buttons) + "); it gives " + std::to_string(buttons.answers[0]));
            answer = buttons.answers[0];
        }
    }
    if (!owner_live) answer = 0;
    s.boxes.push_back(Box{s.frames_started, index, owner, text == nullptr ? "" : text, caption == nullptr ? "" : caption,
                          style, answer});
    record("box " + std::to_string(index) + " owner=" + window_name(owner) + " style=" + hex(style) +
           " caption=" + winapi::text_or_null(caption) + " text=" + winapi::text_or_null(text) + " -> " +
           std::to_string(answer) + (owner_live ? "" : " (owner is not a window)"));
    s.box_answer = answer;
    if (answer == 0) return false;
    if (s.hooks.box_opened != nullptr) s.hooks.box_opened(index);
    return true;
}

int box_answer() { return headless_state.box_answer; }

void box_wait() {}

// ---- the way out -----------------------------------------------------------------------------
void exit_process(UINT code) {
    if (headless_state.hooks.end != nullptr) headless_state.hooks.end(static_cast<int>(code), "");
    std::fflush(nullptr);
    _exit(static_cast<int>(code));
}

}  // namespace driver
