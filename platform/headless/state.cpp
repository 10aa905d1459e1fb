// The headless platform's state, its record and the ends of a run.
#include "platform/headless/state.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/posix/files.h"

namespace headless {

void (*on_present)(std::uint32_t frame) = nullptr;

namespace detail {

State& state() {
    static State instance;
    return instance;
}

std::string hex(std::uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

std::string hresult_text(HRESULT value) {
    return hex(static_cast<std::uint32_t>(value));
}

std::string message_name(UINT message) {
    switch (message) {
        case WM_DESTROY:
            return "WM_DESTROY";
        case WM_CLOSE:
            return "WM_CLOSE";
        case WM_QUIT:
            return "WM_QUIT";
        case WM_ACTIVATEAPP:
            return "WM_ACTIVATEAPP";
        case WM_KEYDOWN:
            return "WM_KEYDOWN";
        case WM_KEYUP:
            return "WM_KEYUP";
        case WM_CHAR:
            return "WM_CHAR";
        case WM_SYSKEYDOWN:
            return "WM_SYSKEYDOWN";
        case WM_SYSKEYUP:
            return "WM_SYSKEYUP";
        case WM_SYSCHAR:
            return "WM_SYSCHAR";
        case 0x0112:
            return "WM_SYSCOMMAND";
        case MM_MCINOTIFY:
            return "MM_MCINOTIFY";
        default: {
            char text[16];
            std::snprintf(text, sizeof text, "0x%04X", message);
            return text;
        }
    }
}

std::string window_name(HWND window) {
    if (window == nullptr) {
        return "null";
    }
    if (window == headless::window() && state().window.created) {
        return "window";
    }
    return hex(reinterpret_cast<std::uintptr_t>(window));
}

void record(const std::string& text) {
    state().lines.push_back("frame " + std::to_string(state().frames_started) + " " + normalise(text));
}

void violation(const std::string& text) {
    state().violations.push_back(text);
    record("violation " + text);
}

}  // namespace detail

using namespace detail;

namespace {

void observe_file_call(const std::string& line) {
    record("call " + line);
}

void observe_file_violation(const std::string& what) {
    violation(what);
}

void write_pixels(const std::string& path, const std::vector<std::uint16_t>& pixels) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return;
    }
    std::vector<unsigned char> bytes(pixels.size() * 2);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        bytes[2 * i] = static_cast<unsigned char>(pixels[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(pixels[i] >> 8);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

std::string base_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::size_t locked_surfaces() {
    std::size_t count = 0;
    for (const SurfaceRecord& surface : state().surfaces) {
        count += surface.alive && surface.locked ? 1 : 0;
    }
    return count;
}

void write_record(int code, std::string_view reason) {
    State& s = state();
    const Objects alive = objects();
    std::vector<std::string> tail;
    if (!reason.empty()) {
        tail.push_back(std::string(reason));
    }
    for (const auto& [frame, pixels] : s.captures) {
        const std::string file = s.record_path.empty() ? "" : s.record_path + ".frame" + std::to_string(frame) + ".raw";
        tail.push_back("capture " + std::to_string(frame) + " present=" + std::to_string(s.capture_present[frame]) +
                       " fnv=" + hex(checksum(pixels.data())) + " file=" + (file.empty() ? "-" : base_name(file)));
        if (!file.empty()) {
            write_pixels(file, pixels);
        }
    }
    for (const std::uint32_t frame : s.script.captures) {
        if (s.captures.count(frame) == 0) {
            tail.push_back("capture " + std::to_string(frame) + " missing (no present in that frame)");
        }
    }
    tail.push_back("summary frames-started=" + std::to_string(s.frames_started) + " locks=" + std::to_string(s.locks) +
                   " presents=" + std::to_string(s.present_count) + " boxes=" + std::to_string(s.box_count) +
                   " cursor=" + std::to_string(s.cursor) + " guard-violations=" + std::to_string(s.guard_violations.size()) +
                   " violations=" + std::to_string(s.violations.size()));
    tail.push_back("objects created device=" + std::to_string(alive.devices_created) +
                   " surface=" + std::to_string(alive.surfaces_created) +
                   " clipper=" + std::to_string(alive.clippers_created) +
                   " alive device=" + std::to_string(alive.devices_alive) +
                   " primary=" + std::to_string(alive.primaries_alive) +
                   " back-buffer=" + std::to_string(alive.back_buffers_alive) +
                   " clipper=" + std::to_string(alive.clippers_alive) + " locked=" + std::to_string(locked_surfaces()));
    std::string songs;
    for (const MciDeviceState& device : s.mci) {
        songs += " " + device.alias;
    }
    tail.push_back("files open=" + std::to_string(posix_files::open_handle_count()) + " mci-open=" +
                   std::to_string(s.mci.size()) + songs);
    tail.push_back("exit " + std::to_string(code));
    for (std::string& line : tail) {
        s.lines.push_back(normalise(line));
    }
    if (s.record_path.empty()) {
        return;
    }
    std::FILE* file = std::fopen(s.record_path.c_str(), "w");
    if (file == nullptr) {
        std::fprintf(stderr, "brenvald-headless: cannot write the record %s\n", s.record_path.c_str());
        return;
    }
    std::fputs("brenvald-headless record\n", file);
    for (const std::string& line : s.lines) {
        std::fputs(line.c_str(), file);
        std::fputc('\n', file);
    }
    std::fclose(file);
}

std::string strip_frame(const std::string& line) {
    if (line.compare(0, 6, "frame ") != 0) {
        return line;
    }
    const std::size_t space = line.find(' ', 6);
    return space == std::string::npos ? std::string() : line.substr(space + 1);
}

std::vector<std::string> lines_of_kind(const std::vector<std::string>& lines, std::string_view kind) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        if (line.compare(0, 6, "frame ") != 0) {
            continue;
        }
        const std::string text = strip_frame(line);
        if (text.compare(0, kind.size(), kind) == 0 && (text.size() == kind.size() || text[kind.size()] == ' ')) {
            out.push_back(line);
        }
    }
    return out;
}

}  // namespace

void reset() {
    State& s = state();
    s = State{};
    posix_files::reset();
    posix_files::set_call_observer(observe_file_call);
    posix_files::set_violation_observer(observe_file_violation);
    on_present = nullptr;
}

bool load_script(std::string_view text, std::string* errors) {
    reset();
    std::string found;
    Script parsed;
    const bool ok = parse_script(text, parsed, found);
    if (errors != nullptr) {
        *errors = found;
    }
    if (!ok) {
        return false;
    }
    const std::uint32_t length = parsed.windir_length;
    state().script = std::move(parsed);
    state().delivered.assign(state().script.events.size(), false);
    posix_files::set_windows_directory_length(length);
    if (length != 0 && posix_files::windows_directory().empty()) {
        // Made now rather than at the program's first GetWindowsDirectoryA: a run without
        // the Windows directory its script asked for would test something else.
        const std::string fault = "script: setup windir-length " + std::to_string(length) +
                                  ": no Windows directory of that length can be made here\n";
        reset();
        if (errors != nullptr) {
            *errors = fault;
        }
        return false;
    }
    return true;
}

const Script& script() {
    return state().script;
}

void set_record_path(std::string path) {
    state().record_path = std::move(path);
}

const std::vector<std::string>& record_lines() {
    return state().lines;
}

std::vector<std::string> record_lines_of(std::string_view kind) {
    return lines_of_kind(state().lines, kind);
}

const std::vector<MciCall>& mci_calls() {
    return state().mci_calls;
}

const std::vector<Box>& boxes() {
    return state().boxes;
}

const std::vector<Present>& presents() {
    return state().presents;
}

const std::vector<WindowCall>& window_calls() {
    return state().window_calls;
}

const std::vector<DefaultCall>& default_calls() {
    return state().default_calls;
}

const std::vector<GuardViolation>& guard_violations() {
    return state().guard_violations;
}

const std::vector<std::string>& violations() {
    return state().violations;
}

Counters counters() {
    const State& s = state();
    return Counters{s.frames_started, s.locks, s.present_count, s.box_count, s.cursor};
}

Objects objects() {
    const State& s = state();
    Objects result{s.devices_used, s.surfaces_used, s.clippers_used, 0, 0, 0, 0};
    for (const DeviceRecord& device : s.devices) {
        result.devices_alive += device.alive ? 1 : 0;
    }
    for (const SurfaceRecord& surface : s.surfaces) {
        if (surface.alive) {
            (surface.primary ? result.primaries_alive : result.back_buffers_alive) += 1;
        }
    }
    for (const ClipperRecord& clipper : s.clippers) {
        result.clippers_alive += clipper.alive ? 1 : 0;
    }
    return result;
}

const std::vector<std::uint16_t>* captured(std::uint32_t frame) {
    const auto found = state().captures.find(frame);
    return found == state().captures.end() ? nullptr : &found->second;
}

const std::vector<std::uint16_t>& screen() {
    return state().screen;
}

std::uint64_t checksum(const std::uint16_t* pixels) {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (std::uint32_t i = 0; i < SCREEN_PIXELS; ++i) {
        hash = (hash ^ (pixels[i] & 0xFFu)) * 0x100000001B3ull;
        hash = (hash ^ (pixels[i] >> 8)) * 0x100000001B3ull;
    }
    return hash;
}

bool window_active() {
    return state().window.active;
}

bool window_destroyed() {
    return state().window.destroyed;
}

bool quit_pending() {
    return state().quit_pending;
}

std::size_t queued_messages() {
    return state().queue.size();
}

std::vector<MciDevice> mci_devices() {
    std::vector<MciDevice> out;
    for (const MciDeviceState& device : state().mci) {
        out.push_back(MciDevice{device.alias, device.path, device.id, device.playback, device.at_start, device.at_end,
                                device.notify_pending});
    }
    return out;
}

std::string normalise(std::string text) {
    const std::string& folder = posix_files::existing_windows_directory();
    if (folder.empty()) {
        return text;
    }
    std::size_t at = 0;
    while ((at = text.find(folder, at)) != std::string::npos) {
        text.replace(at, folder.size(), "%WINDIR%");
        at += 8;
    }
    return text;
}

std::string unquote(std::string_view quoted_text) {
    std::string_view text = quoted_text;
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text = text.substr(1, text.size() - 2);
    }
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[i + 1];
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

void end_run(int code, std::string_view reason) {
    check_guards();
    write_record(code, reason);
    std::fflush(nullptr);
    posix_files::remove_private_folder();
    _exit(code);
}

void end_script_error(std::string_view errors) {
    std::istringstream lines{std::string(errors)};
    for (std::string line; std::getline(lines, line);) {
        state().lines.push_back(line);
    }
    end_run(EXIT_SCRIPT_ERROR, "");
}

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

std::vector<std::string> ChildRecord::lines_of(std::string_view kind) const {
    return lines_of_kind(lines, kind);
}

std::vector<std::string> ChildRecord::containing(std::string_view text) const {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        if (line.find(text) != std::string::npos) {
            out.push_back(line);
        }
    }
    return out;
}

bool ChildRecord::has(std::string_view text) const {
    return !containing(text).empty();
}

std::optional<long long> ChildRecord::summary(std::string_view key) const {
    for (const std::string& line : lines) {
        if (line.compare(0, 8, "summary ") != 0) {
            continue;
        }
        const std::string wanted = " " + std::string(key) + "=";
        const std::size_t at = line.find(wanted);
        if (at == std::string::npos) {
            return std::nullopt;
        }
        return std::strtoll(line.c_str() + at + wanted.size(), nullptr, 10);
    }
    return std::nullopt;
}

namespace {

std::vector<std::uint16_t> read_pixels(const std::string& path) {
    std::vector<std::uint16_t> pixels;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return pixels;
    }
    std::vector<unsigned char> bytes(SCREEN_PIXELS * 2);
    if (std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size()) {
        pixels.resize(SCREEN_PIXELS);
        for (std::size_t i = 0; i < SCREEN_PIXELS; ++i) {
            pixels[i] = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        }
    }
    std::fclose(file);
    return pixels;
}

// Waits for the child until `deadline`, polling; false when it is still running then (or
// cannot be waited for).
bool wait_until(pid_t child, std::chrono::steady_clock::time_point deadline, int& status) {
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            return true;
        }
        if (done < 0 && errno != EINTR) {
            return false;
        }
        if (done == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

// Reaps a child that has been sent SIGKILL.
bool reap(pid_t child, int& status) {
    for (;;) {
        const pid_t done = waitpid(child, &status, 0);
        if (done == child) {
            return true;
        }
        if (done < 0 && errno != EINTR) {
            return false;
        }
    }
}

}  // namespace

ChildRecord run_in_child(std::string_view script_text, const std::function<void()>& body, unsigned timeout_seconds) {
    ChildRecord result;
    char pattern[] = "/tmp/bvrecord.XXXXXX";
    const int descriptor = mkstemp(pattern);
    if (descriptor < 0) {
        return result;
    }
    close(descriptor);
    const std::string record_path = pattern;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // The parent keeps the time; a SIGALRM left ignored or blocked by whoever started
        // the tests must not keep a stuck child alive either, so it ends the child as well.
        signal(SIGALRM, SIG_DFL);
        sigset_t alarm_only;
        sigemptyset(&alarm_only);
        sigaddset(&alarm_only, SIGALRM);
        sigprocmask(SIG_UNBLOCK, &alarm_only, nullptr);
        std::string errors;
        if (!load_script(script_text, &errors)) {
            set_record_path(record_path);
            end_script_error(errors);
        }
        set_record_path(record_path);
        run_body(body);
    }
    if (child < 0) {
        std::remove(record_path.c_str());
        return result;
    }
    int status = 0;
    bool reaped = wait_until(child, std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds), status);
    if (!reaped && kill(child, SIGKILL) == 0) {
        reaped = reap(child, status);
    }
    // A child that did not get to remove its private folder (killed, or aborted by a
    // sanitizer) leaves it behind; its name carries the child's id.
    posix_files::remove_private_folders_of(child);
    if (!reaped) {
        // Not ours to wait for any more (ECHILD): nothing is known of how it ended.
    } else if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    std::ifstream file(record_path);
    std::string line;
    if (std::getline(file, line) && line == "brenvald-headless record") {
        result.record_found = true;
        while (std::getline(file, line)) {
            result.lines.push_back(line);
        }
    }
    for (const std::string& entry : result.lines) {
        if (entry.compare(0, 8, "capture ") != 0 || entry.find(" file=") == std::string::npos) {
            continue;
        }
        const std::uint32_t frame = static_cast<std::uint32_t>(std::strtoul(entry.c_str() + 8, nullptr, 10));
        const std::string raw = record_path + ".frame" + std::to_string(frame) + ".raw";
        result.frames[frame] = read_pixels(raw);
        std::remove(raw.c_str());
    }
    std::remove(record_path.c_str());
    return result;
}

}  // namespace headless

[[noreturn]] void ExitProcess(UINT exit_code) {
    headless::detail::record("call ExitProcess " + std::to_string(exit_code));
    headless::end_run(static_cast<int>(exit_code), "");
}
