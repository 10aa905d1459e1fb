// A run on the headless platform: the script played through the platform's hooks, the
// checks of the back buffer, the checksums and captures, and the record at the end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
// XXH3 compiled in here, so no library is loaded for it.
#define XXH_INLINE_ALL
#include <xxhash.h>
#if defined(__x86_64__)
#include "harness/xxh3_avx2.h"
#endif

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <sstream>

#include "harness/guard.h"
#include "harness/harness.h"

namespace harness {

// Called last in presented(), once the present, its checksum and a capture that is due are stored,
// so the callback can already read them through presents() and captured(). reset() clears it, and
// load_script() calls reset(), so set it after loading the script.
void (*on_present)(std::uint32_t frame) = nullptr;

namespace {

using headless::DisplayMoment;
using headless::headless_state;
using headless::record;

// What the harness keeps for one run, beside the platform's own headless_state: the script, how
// far it has been delivered, and what the checks found.
struct HarnessState {
    Script script;
    // Runs parallel to script.events: load_script() gives it the same length, and
    // deliver_next_group() indexes both with one counter and no range check.
    std::vector<bool> delivered;   // per script.events entry
    // Empty means nothing is written to disk: no record, no captures, no file copies. The lines
    // are still gathered in headless_state.lines.
    std::string record_path;
    bool copy_files = false;
    std::vector<Present> presents;
    std::map<std::uint32_t, std::vector<std::uint16_t>> captures;
    std::map<std::uint32_t, std::uint32_t> capture_present;   // frame -> present index
    std::vector<GuardViolation> guard_violations;
};

// The one instance. reset() assigns a fresh value to it, so references handed out by script() or
// presents() then show the new run, and pointers from captured() are dead.
HarnessState run_state;

// ---- the script's events ------------------------------------------------------------

void apply_event(const Event& event, std::uint32_t box) {
    // The event is recorded before it acts, so lines that it causes come after it. Box 0 stands
    // for the idle moment outside any message box; the second box would give "box 2 event key-down
    // 0x1B".
    record((box == 0 ? std::string("event ") : "box " + std::to_string(box) + " event ") + describe(event));
    const HWND target = headless::window();
    switch (event.kind) {
        case EventKind::key_down:
        case EventKind::key_up:
        case EventKind::key:
        case EventKind::sys_key_down:
        case EventKind::sys_key_up:
        case EventKind::sys_key: {
            const bool alt = event.kind == EventKind::sys_key_down || event.kind == EventKind::sys_key_up ||
                             event.kind == EventKind::sys_key;
            // Stated by exclusion, so that the two plain kinds get both halves: key_down gives
            // down only, key_up gives up only, and key gives down and up. The sys kinds work the
            // same way with alt set.
            const bool down = event.kind != EventKind::key_up && event.kind != EventKind::sys_key_up;
            const bool up = event.kind != EventKind::key_down && event.kind != EventKind::sys_key_down;
            // A key that comes while a box is open belongs to the box: it is only recorded and
            // never posted to the window. The other kinds act the same with or without a box.
            if (box != 0) {
                record("box " + std::to_string(box) + " takes the key");
            } else {
                headless::post_key(event.value, down, up, alt);
            }
            break;
        }
        case EventKind::activate:
            headless::post_to_window(target, WM_ACTIVATEAPP, 1, 0);
            break;
        case EventKind::deactivate:
            headless::post_to_window(target, WM_ACTIVATEAPP, 0, 0);
            break;
        case EventKind::close:
            headless::post_to_window(target, WM_CLOSE, 0, 0);
            break;
        case EventKind::song_end:
            headless::song_end();
            break;
        case EventKind::notify:
            // The device id is read now, as the event is applied, so the message carries the id
            // current at this moment of the run and not one fixed by the script.
            headless::post_to_window(headless::notify_target(), MM_MCINOTIFY, event.value,
                                     static_cast<LPARAM>(headless::current_mci_id()));
            break;
        case EventKind::lose_surface:
            headless::lose_surfaces("script");
            break;
        case EventKind::lock_fail:
            // Failures add up: two lock-fail events before the next Lock leave two pending. A
            // pitch, below, is replaced by the latest event instead.
            headless_state.pending_lock_failures += 1;
            break;
        case EventKind::lock_pitch:
            headless_state.pending_pitch = event.value;
            break;
        case EventKind::message:
            headless::post_to_window(target, event.value, event.wparam, event.lparam);
            break;
    }
}

// Delivers every event of the earliest frame not yet delivered whose frame is at most
// `frame` (any frame when `frame` is 0).  False when no event was left to deliver.
bool deliver_next_group(std::uint32_t frame) {
    // The events are ordered by frame, so the first undelivered one has the earliest frame left.
    // Group 0 can mean "none" because script frames start at 1. With events at frames 3, 3 and 7,
    // a call with frame 5 delivers both of frame 3 and returns true; the next call finds group 7,
    // beyond 5, and returns false.
    HarnessState& h = run_state;
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < h.script.events.size(); ++i) {
        if (!h.delivered[i]) {
            group = h.script.events[i].frame;
            break;
        }
    }
    if (group == 0 || (frame != 0 && group > frame)) return false;
    for (std::size_t i = 0; i < h.script.events.size(); ++i) {
        if (!h.delivered[i] && h.script.events[i].frame == group) {
            // Marked before it is applied, so a call that came back here from within apply_event()
            // would not deliver it a second time.
            h.delivered[i] = true;
            apply_event(h.script.events[i].event, 0);
        }
    }
    return true;
}

// Delivers one frame's events per call and returns true, so events of different frames take
// separate calls. The limit is tested only when nothing is due: with a limit of 10, idle(10)
// returns false and lets the frame start, while idle(11) ends the run, and end_run() does not come
// back.
bool idle(std::uint32_t next_frame) {
    if (deliver_next_group(next_frame)) return true;
    const std::uint32_t limit = run_state.script.frame_limit();
    if (next_frame > limit) {
        end_run(EXIT_LIMIT, "limit: frame " + std::to_string(next_frame) + " would start beyond the limit of " +
                                std::to_string(limit));
    }
    return false;
}

// Passing 0 lifts the bound on the frame, so a program that waits for a message gets the next
// events at once, even when their frame lies far ahead. False means the script has nothing left.
bool wait() { return deliver_next_group(0); }

// These events are kept per box, apart from script.events, and have no delivered flag: they are
// applied each time the hook reports this index, in script order.
void box_opened(std::uint32_t index) {
    const auto events = run_state.script.box_events.find(index);
    if (events == run_state.script.box_events.end()) return;
    for (const Event& event : events->second) apply_event(event, index);
}

void stuck(const std::string& why) { end_run(EXIT_STUCK, why); }

void ended(int code, const std::string& reason) { end_run(code, reason); }

// ---- the back buffer's guard bands and seal (guard.h) -----------------------------------

static_assert(GUARD_BYTES % PATTERN_BYTES == 0);

// Checks the band at `start` and repairs it; records a change.  `origin` is the byte
// offset of the band's first byte from the pixel (0, 0) of the buffer.
void check_region(std::uint8_t* start, std::int64_t origin, const char* where) {
    // The offsets in the change count from the band's start; adding `origin` makes them relative
    // to pixel (0, 0). In the "before" band, a change at GUARD_BYTES - 2 becomes -2, two bytes
    // ahead of the first pixel; in the "after" band, a change at 0 becomes pixel_bytes(), the
    // first byte past the last pixel.
    const BandChange change = check_band(start);
    if (change.bytes == 0) return;
    const std::int64_t first = origin + static_cast<std::int64_t>(change.first);
    const std::int64_t last = origin + static_cast<std::int64_t>(change.last);
    run_state.guard_violations.push_back(GuardViolation{headless_state.frames_started, where, first, last, change.bytes});
    record(std::string("guard-violation ") + where + " bytes=" + std::to_string(change.bytes) +
           " from=" + std::to_string(first) + " to=" + std::to_string(last));
}

// The bands of the buffer in use (`current`), and every byte of the buffers retired
// before it.
void check_guards(headless::BufferMemory& current, std::size_t retired) {
    // check_band() is told only where a band starts, not how long the margin is, so a buffer with
    // no memory or with another margin is passed over.
    if (current.bytes && current.margin == GUARD_BYTES) {
        check_region(current.bytes.get(), -static_cast<std::int64_t>(GUARD_BYTES), "before");
        check_region(current.pixels() + current.pixel_bytes(), static_cast<std::int64_t>(current.pixel_bytes()), "after");
    }
    // `retired` is a count because the newest retired buffer may still hold pixels: display() then
    // passes that one as `current` and leaves it out here. Only buffers already turned wholly into
    // guard may be checked from their first byte.
    for (std::size_t i = 0; i < retired; ++i) {
        headless::BufferMemory& old = headless_state.retired[i];
        check_region(old.bytes.get(), -static_cast<std::int64_t>(old.margin), "retired");
    }
}

void check_guards() { check_guards(headless_state.back, headless_state.retired.size()); }

// The pixels as they are now are what the program left at its last Unlock.
void seal_back_buffer() {
    headless::BufferMemory& back = headless_state.back;
    if (back.bytes) {
        seal_pixels(back.pixels(), back.pixel_bytes());
    } else {
        // With no buffer there is nothing to compare, so an old seal must not survive to be
        // checked against other memory.
        break_seal();
    }
}

// Records a write through a kept pointer since the last Unlock; the pixels as they are stay
// sealed, so that one stray write is reported once.
void check_sealed(const char* when) {
    if (!sealed() || !headless_state.back.bytes) return;
    if (sealed_pixels_changed()) {
        headless::violation(std::string("write while unlocked: the back buffer changed between Unlock and ") + when);
    }
}

void presented() {
    HarnessState& h = run_state;
    const std::uint32_t frame = headless_state.frames_started;
    const std::uint32_t index = headless_state.present_count;
    const std::uint64_t sum = checksum(headless_state.screen.data());
    h.presents.push_back(Present{frame, index, sum});
    record("present " + std::to_string(index) + " sum=" + headless::hex(sum));
    if (h.script.captures.count(frame) != 0) {
        // A later present in the same frame overwrites both entries, so the capture ends up as the
        // frame's last present. The two maps are written together, which lets write_record() look
        // up the present index for each captured frame.
        h.captures[frame] = headless_state.screen;
        h.capture_present[frame] = index;
    }
    if (on_present != nullptr) on_present(frame);
}

// Follows the back buffer through its life. From Unlock to the next Lock the pixels are sealed and
// must not change; between Lock and Unlock the program may write, so there is no seal and only the
// bands are watched. The check always comes before break_seal(), since afterwards nothing is left
// to compare with.
void display(DisplayMoment moment) {
    headless::BufferMemory& back = headless_state.back;
    switch (moment) {
        case DisplayMoment::buffer_made:
            // The memory is laid out as band, pixels, band: the first band starts at the first
            // byte of the memory and the second right after the last pixel byte, each `margin`
            // bytes long.
            if (back.margin != 0) {
                add_band(back.bytes.get(), back.margin, back.pixels());
                add_band(back.pixels() + back.pixel_bytes(), back.margin, back.bytes.get() + back.mapped);
            }
            seal_back_buffer();
            break;
        case DisplayMoment::buffer_retired: {
            // Its bands are checked a last time; then all of it becomes guard.
            headless::BufferMemory& old = headless_state.retired.back();
            check_guards(old, headless_state.retired.size() - 1);
            // The pixels are about to be filled with the guard pattern. A seal left in place would
            // make the next check report that filling as a stray write.
            break_seal();
            renew_as_band(old.bytes.get(), old.size, old.bytes.get() + old.mapped);
            break;
        }
        case DisplayMoment::locked:
            check_sealed("Lock");
            break_seal();
            break;
        case DisplayMoment::unlocked:
            // Checked at each Unlock, so that an overrun made while locked is recorded under the
            // frame in which it happened. Unlock is also where the new seal begins.
            check_guards();
            seal_back_buffer();
            break;
        case DisplayMoment::restoring:
            // The platform empties the pixels next: its write, not the program's.
            check_sealed("Restore");
            break_seal();
            break;
        case DisplayMoment::restored:
            seal_back_buffer();
            break;
        case DisplayMoment::presenting:
            // The seal stays: presenting leaves the back buffer's pixels as they are, so a write
            // between this Blt and the next Lock can still be noticed.
            check_sealed("Blt");
            break;
        case DisplayMoment::presented:
            presented();
            break;
    }
}

// ---- the record ----------------------------------------------------------------------

enum class Written { whole, not_opened, cut_short };

// Makes `bytes` the whole of the file at `path` (made when missing).  A file that is there
// is written over where it stands and then cut to length, not emptied first: ext4 flushes a
// file emptied and written again to the disk when it is closed, and the next run that
// empties it waits for that write.
// Only a regular file (or a new one) is written: a pipe or a device named like a capture is
// not opened for good (O_NONBLOCK: a pipe nobody reads fails at once).
Written write_file(const std::string& path, std::string_view bytes) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0) return Written::not_opened;
    struct stat opened {};
    // O_NONBLOCK does not keep a device, or a pipe that has a reader, from opening, so the type is
    // tested too. It is tested on the descriptor, which is the very file that would be written.
    if (fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        close(descriptor);
        return Written::not_opened;
    }
    bool whole = true;
    for (std::size_t done = 0; whole && done < bytes.size();) {
        // write() may take fewer bytes than offered: if it takes 4096 of 10000, the next turn
        // offers the other 5904. An interrupted call is tried again; any other error, or a step of
        // 0, ends the loop as not whole. Empty `bytes` skips the loop and counts as whole.
        const ssize_t step = write(descriptor, bytes.data() + done, bytes.size() - done);
        if (step < 0 && errno == EINTR) continue;
        whole = step > 0;
        if (whole) done += static_cast<std::size_t>(step);
    }
    struct stat info {};
    // Only a file that was longer needs cutting: 300 bytes written over 500 leave 200 old ones at
    // the end, while 300 over 200 leave none.
    if (whole && fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::uint64_t>(info.st_size) > bytes.size()) {
        whole = ftruncate(descriptor, static_cast<off_t>(bytes.size())) == 0;
    }
    // close() stands first in the expression so that it runs even after a failed write; the other
    // way round, && would skip it and leak the descriptor. Its own failure counts, since some file
    // systems report a write error only here.
    whole = close(descriptor) == 0 && whole;
    return whole ? Written::whole : Written::cut_short;
}

bool write_bytes(const std::string& path, const std::string& bytes) { return write_file(path, bytes) == Written::whole; }

// The pixels as little-endian 16-bit values, row by row.
bool write_pixels(const std::string& path, const std::vector<std::uint16_t>& pixels) {
    // Split by hand, so the file does not depend on the byte order of the machine: the pixel
    // 0x1234 becomes the bytes 0x34, 0x12.
    std::string bytes(pixels.size() * 2, '\0');
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        bytes[2 * i] = static_cast<char>(pixels[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(pixels[i] >> 8);
    }
    return write_bytes(path, bytes);
}

std::string base_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::size_t locked_surfaces() {
    std::size_t count = 0;
    for (const winapi::SurfaceRecord& surface : winapi::display_model.surfaces) {
        count += surface.alive && surface.locked ? 1 : 0;
    }
    return count;
}

std::size_t open_files() {
    std::size_t count = 0;
    for (const headless::HandleRecord& handle : headless_state.handles) count += handle.open ? 1 : 0;
    return count;
}

// Writes the record; false (said on stderr) when it or a capture cannot be written whole.
bool write_record(int code, std::string_view reason) {
    // Collects the closing lines in `tail`, in a fixed order: reason, captures, missing captures,
    // counts, objects, files, exit. They then go behind the lines of the run. A capture or copy
    // that cannot be written does not stop the rest; it only makes the result false.
    HarnessState& h = run_state;
    const headless::HeadlessState& s = headless_state;
    const Objects alive = objects();
    bool whole = true;
    std::vector<std::string> tail;
    if (!reason.empty()) tail.emplace_back(reason);
    for (const auto& [frame, pixels] : h.captures) {
        // For the record path "out/run.txt", frame 120 goes to "out/run.txt.frame120.raw". The
        // record names it without the folder, as "run.txt.frame120.raw", so its text does not
        // depend on where the record is put. Without a record path the name is "-" and only the
        // checksum is given.
        const std::string file = h.record_path.empty() ? "" : h.record_path + ".frame" + std::to_string(frame) + ".raw";
        tail.push_back("capture " + std::to_string(frame) + " present=" + std::to_string(h.capture_present[frame]) +
                       " sum=" + headless::hex(checksum(pixels.data())) + " file=" + (file.empty() ? "-" : base_name(file)));
        if (!file.empty() && !write_pixels(file, pixels)) {
            std::fprintf(stderr, "brenvald-headless: cannot write the capture %s\n", file.c_str());
            whole = false;
        }
    }
    // A frame that was asked for but never presented is named in the record, so a missing picture
    // is not taken for one that nobody requested.
    for (const std::uint32_t frame : h.script.captures) {
        if (h.captures.count(frame) == 0) {
            tail.push_back("capture " + std::to_string(frame) + " missing (no present in that frame)");
        }
    }
    const Counters counted = counters();
    tail.push_back("summary frames-started=" + std::to_string(counted.frames_started) + " locks=" +
                   std::to_string(counted.locks) + " presents=" + std::to_string(counted.presents) + " boxes=" +
                   std::to_string(counted.boxes) + " cursor=" + std::to_string(counted.cursor) + " guard-violations=" +
                   std::to_string(h.guard_violations.size()) + " violations=" + std::to_string(s.violations.size()));
    tail.push_back("objects created device=" + std::to_string(alive.devices_created) +
                   " surface=" + std::to_string(alive.surfaces_created) +
                   " clipper=" + std::to_string(alive.clippers_created) +
                   " alive device=" + std::to_string(alive.devices_alive) +
                   " primary=" + std::to_string(alive.primaries_alive) +
                   " back-buffer=" + std::to_string(alive.back_buffers_alive) +
                   " clipper=" + std::to_string(alive.clippers_alive) + " locked=" + std::to_string(locked_surfaces()));
    std::string songs;
    for (const headless::MciDeviceState& device : s.mci) songs += " " + device.alias;
    tail.push_back("files open=" + std::to_string(open_files()) + " mci-open=" + std::to_string(s.mci.size()) + songs);
    for (const auto& [key, file] : s.files) {
        tail.push_back(file_line(file.name, file.bytes, file.read_only));
        // Each file gets its line, but only one whose key has no folder part is copied: the name
        // becomes part of the copy's own file name.
        if (!h.copy_files || h.record_path.empty() || key.find('\\') != std::string::npos) continue;
        const std::string copy = h.record_path + ".file." + file.name;
        if (!write_bytes(copy, file.bytes)) {
            std::fprintf(stderr, "brenvald-headless: cannot write the copy %s\n", excerpt(copy, 200).c_str());
            whole = false;
        }
    }
    // This is the code the run ended with. If writing the record then fails, the process itself
    // exits with EXIT_RECORD instead.
    tail.push_back("exit " + std::to_string(code));
    // The tail is added straight to the lines and not through record(), so the Windows directory
    // is replaced here.
    for (std::string& line : tail) headless_state.lines.push_back(normalise(line));
    if (h.record_path.empty()) return whole;
    std::string text = "brenvald-headless record\n";
    for (const std::string& line : headless_state.lines) {
        text += line;
        text += '\n';
    }
    const Written result = write_file(h.record_path, text);
    if (result == Written::not_opened) {
        std::fprintf(stderr, "brenvald-headless: cannot write the record %s\n", h.record_path.c_str());
        return false;
    }
    const bool written = result == Written::whole;
    if (!written) {
        std::fprintf(stderr, "brenvald-headless: cannot finish the record %s (the disk may be full)\n",
                     h.record_path.c_str());
    }
    return whole && written;
}

std::string strip_frame(const std::string& line) {
    // 6 is the length of "frame ", so the search for the next blank starts at the number: "frame
    // 12 present 3" gives "present 3". A line with nothing after the number gives an empty string,
    // and a line without the prefix comes back unchanged.
    if (line.compare(0, 6, "frame ") != 0) return line;
    const std::size_t space = line.find(' ', 6);
    return space == std::string::npos ? std::string() : line.substr(space + 1);
}

}  // namespace

// `kind` must match whole words at the start: "box" finds "box 2 event ..." but not "boxes ...".
// Lines without a frame prefix, such as the summary at the end, are skipped. The lines returned
// keep their prefix.
std::vector<std::string> lines_of_kind(const std::vector<std::string>& lines, std::string_view kind) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        if (line.compare(0, 6, "frame ") != 0) continue;
        const std::string text = strip_frame(line);
        if (text.compare(0, kind.size(), kind) == 0 && (text.size() == kind.size() || text[kind.size()] == ' ')) {
            out.push_back(line);
        }
    }
    return out;
}

// ---- set-up ------------------------------------------------------------------------

void reset() {
    // The platform goes first; the hooks and the margin below are set on its fresh state, so its
    // reset cannot undo them.
    headless::reset();
    forget_watch();
    run_state = HarnessState{};
    on_present = nullptr;
    headless::Hooks& hooks = headless_state.hooks;
    hooks.idle = idle;
    hooks.wait = wait;
    hooks.box_opened = box_opened;
    hooks.display = display;
    hooks.end = ended;
    hooks.stuck = stuck;
    // check_guards() looks at the bands of the buffer in use only when its margin equals
    // GUARD_BYTES, so the two must stay the same.
    headless_state.buffer_margin = GUARD_BYTES;
}

// Resets before parsing, so even a malformed script leaves a fresh harness with an empty script
// and its hooks in place. The reset also drops the record path and on_present, which therefore
// have to be set after this call.
bool load_script(std::string_view text, std::string* errors) {
    reset();
    std::string found;
    Script parsed;
    const bool ok = parse_script(text, parsed, found);
    if (errors != nullptr) *errors = found;
    if (!ok) return false;
    headless::HeadlessState& s = headless_state;
    s.box_answers = parsed.box_answers;
    s.setup_failures = parsed.setup_failures;
    s.pitch = parsed.pitch;
    s.start_inactive = parsed.start_inactive;
    s.no_midi = parsed.no_midi;
    // 0 keeps the platform's own directory. Any other length must be at least 3, or the
    // subtraction below would wrap round; the script's range of 13 to 4000 ensures that. A length
    // of 13 gives "C:\" and ten W.
    if (parsed.windir_length != 0) {
        // "C:\" and as many W as make the length asked for.
        s.windows_directory = "C:\\" + std::string(parsed.windir_length - 3, 'W');
        // The folder list is replaced as a whole to match the new directory. The empty key stands
        // for the place of files whose key has no backslash.
        s.folders = {"", headless::file_key(s.windows_directory), headless::file_key(s.windows_directory + "\\TEMP")};
    }
    run_state.script = std::move(parsed);
    // Sized from run_state.script because `parsed` has just been moved from.
    run_state.delivered.assign(run_state.script.events.size(), false);
    return true;
}

bool read_script_file(const char* path, std::string& text, std::string& error) {
    // The type is checked before the file is opened, since opening a pipe with no writer would
    // hang the run.
    struct stat info {};
    if (stat(path, &info) != 0) {
        error = "cannot read the script " + excerpt(path, 200) + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "the script " + excerpt(path, 200) + " is not a regular file";
        return false;
    }
    if (static_cast<std::uint64_t>(info.st_size) > MAX_SCRIPT_BYTES) {
        error = "the script " + excerpt(path, 200) + " is larger than " + std::to_string(MAX_SCRIPT_BYTES) + " bytes";
        return false;
    }
    // C's streams: the first file stream of C++ costs a run more than its script.
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        error = "cannot read the script " + excerpt(path, 200);
        return false;
    }
    std::string read;
    read.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[8192];
    // The size from stat() only serves to reserve room; the loop takes what is really there.
    // fread() returns 0 both at the end and on an error, so ferror() has to tell them apart.
    for (std::size_t got = 0; (got = std::fread(chunk, 1, sizeof chunk, file)) != 0;) read.append(chunk, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        error = "cannot read the script " + excerpt(path, 200);
        return false;
    }
    text = std::move(read);
    return true;
}

// Failures are told on stderr here, so the caller need not do it. `errors` holds only what the
// parser said and stays empty when the file could not be read; `text` is filled even when the
// script turns out malformed.
bool load_script_file(const char* tool, const char* path, std::string& text, std::string& errors) {
    std::string error;
    errors.clear();
    if (!read_script_file(path, text, error)) {
        std::fprintf(stderr, "%s: %s\n", tool, error.c_str());
        return false;
    }
    if (!load_script(text, &errors)) {
        std::fprintf(stderr, "%s: %s is malformed:\n%s", tool, excerpt(path, 200).c_str(), errors.c_str());
        return false;
    }
    return true;
}

const Script& script() { return run_state.script; }

// Call it after load_script(), whose reset() empties both settings.
void set_record_path(std::string path, bool copy_files) {
    run_state.record_path = std::move(path);
    run_state.copy_files = copy_files;
}

// ---- what happened -------------------------------------------------------------------

const std::vector<std::string>& record_lines() { return headless_state.lines; }

std::vector<std::string> record_lines_of(std::string_view kind) { return lines_of_kind(headless_state.lines, kind); }

const std::vector<MciCall>& mci_calls() { return headless_state.mci_calls; }
const std::vector<Box>& boxes() { return headless_state.boxes; }
const std::vector<Present>& presents() { return run_state.presents; }
const std::vector<WindowCall>& window_calls() { return headless_state.window_calls; }
const std::vector<DefaultCall>& default_calls() { return headless_state.default_calls; }
const std::vector<GuardViolation>& guard_violations() { return run_state.guard_violations; }
const std::vector<std::string>& violations() { return headless_state.violations; }

Counters counters() {
    const winapi::WindowModel& w = winapi::window_model;
    // Filled by position: frames started, locks, presents, boxes, cursor. A change in the order of
    // the struct's fields must be followed here.
    return Counters{headless_state.frames_started, winapi::display_model.locks, headless_state.present_count, w.box_count,
                    w.cursor};
}

Objects objects() {
    const winapi::DisplayModel& d = winapi::display_model;
    // Filled by position as well: the three counts of objects created, then four counts of live
    // ones that start at 0 and are raised by the loops. A live surface counts as a primary or else
    // as a back buffer.
    Objects result{d.devices_used, d.surfaces_used, d.clippers_used, 0, 0, 0, 0};
    for (const winapi::DeviceRecord& device : d.devices) result.devices_alive += device.alive ? 1 : 0;
    for (const winapi::SurfaceRecord& surface : d.surfaces) {
        if (surface.alive) (surface.primary ? result.primaries_alive : result.back_buffers_alive) += 1;
    }
    for (const winapi::ClipperRecord& clipper : d.clippers) result.clippers_alive += clipper.alive ? 1 : 0;
    return result;
}

// Null when the script did not ask for the frame or nothing has been presented in it yet. The
// pointer stays good until reset(), but a later present in the same frame changes the pixels
// behind it.
const std::vector<std::uint16_t>* captured(std::uint32_t frame) {
    const auto found = run_state.captures.find(frame);
    return found == run_state.captures.end() ? nullptr : &found->second;
}

const std::vector<std::uint16_t>& screen() { return headless_state.screen; }

// `pixels` must point to SCREEN_PIXELS values; the length is not passed and cannot be checked.
std::uint64_t checksum(const std::uint16_t* pixels) {
    return checksum_bytes(std::string_view(reinterpret_cast<const char*>(pixels), std::size_t{SCREEN_PIXELS} * sizeof pixels[0]));
}

#if defined(__x86_64__)
// Set before main, so that the fault handler of guard.cpp may sum without a guard variable.
const bool USE_AVX2 = __builtin_cpu_supports("avx2") != 0;
#endif

std::uint64_t checksum_bytes(std::string_view bytes) {
#if defined(__x86_64__)
    // Both ways must give the same sum for the same bytes, as the sums go into the record and must
    // not depend on the processor.
    if (USE_AVX2) return xxh3_avx2(bytes.data(), bytes.size());
#endif
    return XXH3_64bits(bytes.data(), bytes.size());
}

std::string file_line(const std::string& name, std::string_view bytes, bool read_only) {
    return "file " + headless::quote(name) + " bytes=" + std::to_string(bytes.size()) +
           " sum=" + headless::hex(checksum_bytes(bytes)) + (read_only ? " read-only" : "");
}

HWND window() { return headless::window(); }
bool window_active() { return winapi::window_model.active; }
bool window_destroyed() { return winapi::window_model.destroyed; }
bool quit_pending() { return winapi::window_model.quit_pending; }
std::size_t queued_messages() { return winapi::window_model.queue.size(); }

std::vector<MciDevice> mci_devices() {
    std::vector<MciDevice> out;
    for (const headless::MciDeviceState& d : headless_state.mci) {
        out.push_back(MciDevice{d.alias, d.path, d.id, d.mode, d.at_start, d.at_end, d.notify_pending});
    }
    return out;
}

const std::string& windows_directory() { return headless_state.windows_directory; }

// No value means there is no such file, while an existing empty file gives an empty string. The
// result is a copy, so later writes by the program do not show in it.
std::optional<std::string> file_bytes(const std::string& path) {
    const auto found = headless_state.files.find(headless::file_key(path));
    if (found == headless_state.files.end()) return std::nullopt;
    return found->second.bytes;
}

void put_file(const std::string& path, const std::string& bytes, bool read_only) {
    // Replaces a file whose key is the same. It adds nothing to the folder list; make_folder()
    // does that.
    headless_state.files[headless::file_key(path)] = headless::FileRecord{path, bytes, read_only};
}

namespace {

std::string folder_key_of(const std::string& key) {
    // "A\B\C" gives "A\B", and a key without a backslash gives the empty key.
    const std::size_t slash = key.rfind('\\');
    return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

}  // namespace

std::map<std::string, std::string> files_in(const std::string& folder) {
    std::map<std::string, std::string> out;
    const std::string key = headless::file_key(folder);
    for (const auto& [file_key, file] : headless_state.files) {
        // Compares the whole parent key, so files in deeper folders are left out. The result is
        // named by the file's own spelling, not its key, and that spelling may contain either
        // slash.
        if (folder_key_of(file_key) != key) continue;
        const std::size_t slash = file.name.find_last_of("\\/");
        out[slash == std::string::npos ? file.name : file.name.substr(slash + 1)] = file.bytes;
    }
    return out;
}

std::vector<std::string> folders_in(const std::string& folder) {
    std::vector<std::string> out;
    const std::string key = headless::file_key(folder);
    for (const std::string& entry : headless_state.folders) {
        // Direct subfolders only, named as in their keys. The empty key has to be left out because
        // its parent is also empty, so it would be listed inside itself. For an entry without a
        // backslash, npos + 1 wraps to 0 and the whole entry is taken.
        if (!entry.empty() && entry != key && folder_key_of(entry) == key) out.push_back(entry.substr(entry.rfind('\\') + 1));
    }
    return out;
}

bool file_read_only(const std::string& path) {
    const auto found = headless_state.files.find(headless::file_key(path));
    return found != headless_state.files.end() && found->second.read_only;
}

void make_folder(const std::string& folder) { headless_state.folders.insert(headless::file_key(folder)); }

void remove_folder(const std::string& folder) {
    const std::string key = headless::file_key(folder);
    // The backslash is part of the prefix, so removing "A\B" takes "A\B\C" but leaves "A\BC"
    // alone. rfind() with position 0 tests only the start of the key.
    std::erase_if(headless_state.files, [&](const auto& entry) { return entry.first.rfind(key + "\\", 0) == 0; });
    std::erase_if(headless_state.folders, [&](const std::string& f) { return f == key || f.rfind(key + "\\", 0) == 0; });
}

std::size_t open_file_count() { return open_files(); }

std::uint8_t* back_buffer_pixels() { return headless_state.back.bytes ? headless_state.back.pixels() : nullptr; }
LONG back_buffer_pitch() { return headless_state.back.pitch; }

std::string normalise(std::string text) {
    const std::string& folder = headless_state.windows_directory;
    // find() matches an empty string at every position, so without this return the loop would keep
    // inserting text without end.
    if (folder.empty()) return text;
    // 8 is the length of "%WINDIR%": the search goes on behind the replacement and never looks
    // into it.
    for (std::size_t at = 0; (at = text.find(folder, at)) != std::string::npos; at += 8) {
        text.replace(at, folder.size(), "%WINDIR%");
    }
    return text;
}

std::string unquote(std::string_view quoted_text) {
    std::string_view text = quoted_text;
    // The outer quotes go only when both are there; other text is still unescaped.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash that is the last character has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[i + 1];
        // Takes \x with two digits, provided both fit in the text: "\x41" becomes "A", and i moves
        // 3 here and 1 in the loop head, four characters in all. After any other backslash the
        // next character stands for itself, which covers an escaped quote or backslash.
        if (next == 'x' && i + 3 < text.size()) {
            out += static_cast<char>(std::strtoul(std::string(text.substr(i + 2, 2)).c_str(), nullptr, 16));
            i += 3;
        } else {
            out += next;
            i += 1;
        }
    }
    return out;
}

// Makes text fit for a one-line message. `limit` counts bytes of the input, so the result can be
// up to four times as long, plus the "..." that marks a cut.
std::string excerpt(std::string_view text, std::size_t limit) {
    std::string out;
    const std::size_t shown = text.size() < limit ? text.size() : limit;
    for (std::size_t i = 0; i < shown; ++i) {
        // Without the unsigned type, a byte such as 0xE9 could be negative and print as
        // \xFFFFFFE9. The backslash is escaped too, as \x5C, so that one in the output can only
        // begin an escape.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        }
    }
    return shown < text.size() ? out + "..." : out;
}

// Does not return. The guards are checked first, so that late damage still gets into the record.
// _exit() runs no destructors or exit handlers and flushes no stream, hence the fflush() of every
// open one before it. A record that could not be written outranks the code asked for.
void end_run(int code, std::string_view reason) {
    check_guards();
    const bool written = write_record(code, reason);
    std::fflush(nullptr);
    _exit(written ? code : EXIT_RECORD);
}

void end_script_error(std::string_view errors) {
    std::istringstream lines{std::string(errors)};
    // The errors go in as separate lines without a frame prefix, so lines_of_kind() does not find
    // them. The reason below is empty because these lines already say why.
    for (std::string line; std::getline(lines, line);) headless_state.lines.push_back(line);
    end_run(EXIT_SCRIPT_ERROR, "");
}

// A run normally ends inside body(), when a hook calls end_run(). Getting past the try block is
// therefore an outcome of its own, with its own exit code, as is an exception that the body lets
// out.
void run_body(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& error) {
        end_run(EXIT_EXCEPTION, std::string("exception: ") + error.what());
    } catch (...) {
        end_run(EXIT_EXCEPTION, "exception");
    }
    end_run(EXIT_RETURNED, "returned: the run ended without ExitProcess");
}

}  // namespace harness
