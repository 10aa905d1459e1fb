// Running the program in a child process under a script, and reading its record back.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "harness/harness.h"

namespace harness {

std::vector<std::string> ChildRecord::lines_of(std::string_view kind) const {
    return lines_of_kind(lines, kind);
}

std::vector<std::string> ChildRecord::containing(std::string_view text) const {
    std::vector<std::string> out;
    // Record order is kept and whole lines are returned, so the text may match anywhere in a line,
    // the "frame F " prefix included. An empty text matches each line.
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

// The first line starting with "summary " decides; nullopt means no such line or no such key in
// it.
std::optional<long long> ChildRecord::summary(std::string_view key) const {
    for (const std::string& line : lines) {
        if (line.compare(0, 8, "summary ") != 0) {
            continue;
        }
        // The space in front and the "=" behind make the key match as a whole: "violations" does
        // not match inside " guard-violations=2".
        const std::string wanted = " " + std::string(key) + "=";
        const std::size_t at = line.find(wanted);
        if (at == std::string::npos) {
            return std::nullopt;
        }
        // strtoll stops at the space after the number, and it keeps a sign, so " cursor=-1 " gives
        // -1.
        return std::strtoll(line.c_str() + at + wanted.size(), nullptr, 10);
    }
    return std::nullopt;
}

namespace {

// Reads back what write_pixels() in run.cpp wrote. The result holds either SCREEN_PIXELS values or
// none: a file that is missing or too short gives an empty vector, not a partial picture.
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
            // The low byte comes first whatever the machine: the bytes 0x34 0x12 become 0x1234.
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
        // The clock is looked at only after waitpid has said "still running", so a child that has
        // already ended is reaped with its real status even when the deadline has passed. EINTR
        // just polls again.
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
    // mkstemp writes the name it chose into this array. It also creates the file, empty, so a
    // child that dies before writing leaves a record without its first line, and record_found
    // stays false.
    char pattern[] = "/tmp/bvrecord.XXXXXX";
    const int descriptor = mkstemp(pattern);
    if (descriptor < 0) {
        return result;
    }
    close(descriptor);
    const std::string record_path = pattern;
    // Output still buffered here would be copied by fork and printed twice, since end_run()
    // flushes the child's streams too.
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
            // The path is set after load_script() in both branches because load_script() resets
            // the harness, the record path with it.
            set_record_path(record_path);
            end_script_error(errors);
        }
        set_record_path(record_path);
        // run_body() does not return, so the child cannot run on into the parent's code below.
        run_body(body);
    }
    if (child < 0) {
        std::remove(record_path.c_str());
        return result;
    }
    int status = 0;
    bool reaped = wait_until(child, std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds), status);
    // A child that ended just after the last poll is not yet reaped, so kill still succeeds and
    // reap() gets the status it really ended with.
    if (!reaped && kill(child, SIGKILL) == 0) {
        reaped = reap(child, status);
    }
    if (!reaped) {
        // Not ours to wait for any more (ECHILD): nothing is known of how it ended.
    } else if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    std::ifstream file(record_path);
    std::string line;
    // The first line marks a record and is not kept in `lines`.
    if (std::getline(file, line) && line == "brenvald-headless record") {
        result.record_found = true;
        while (std::getline(file, line)) {
            result.lines.push_back(line);
        }
    }
    for (const std::string& entry : result.lines) {
        // A capture that never happened is written as "capture 7 missing ..." without " file=",
        // and has no pixels to fetch.
        if (entry.compare(0, 8, "capture ") != 0 || entry.find(" file=") == std::string::npos) {
            continue;
        }
        const std::uint32_t frame = static_cast<std::uint32_t>(std::strtoul(entry.c_str() + 8, nullptr, 10));
        // The line names the file without its folder, so the full path is built again here; it has
        // to match the name write_record() makes.
        const std::string raw = record_path + ".frame" + std::to_string(frame) + ".raw";
        result.frames[frame] = read_pixels(raw);
        std::remove(raw.c_str());
    }
    std::remove(record_path.c_str());
    return result;
}

}  // namespace harness
