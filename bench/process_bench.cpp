#include "bench/process_bench.h"

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>   // environ, with the GNU extensions g++ turns on

#include <cstdio>
#include <cstdlib>
#include <string>

#include "display/display.h"
#include "music/player.h"
#include "harness/harness.h"
#include "reader/content.h"
#include "render/compose.h"
#include "render/frame_buffer.h"
#include "render/text.h"
#include "shell/app.h"
#include "support/state.h"


namespace {

// The reader ends through the frame limit right after its first present.
constexpr const char* FIRST_FRAME_SCRIPT = "limit 1\n";
constexpr int FIRST_FRAME_EXIT = harness::EXIT_LIMIT;
// Far more frames than any measurement runs.
constexpr const char* LONG_RUN_SCRIPT = "limit 10000000\n";

std::string script_path;
std::string record_path;

// Runs the program and waits for it; its exit code, or -1 when it did not exit.
int run_process(const char* program, char* const* argv) {
    pid_t child = 0;
    if (posix_spawn(&child, program, nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

int run_reader_to_first_frame() {
    char* argv[] = {const_cast<char*>(BRENVALD_HEADLESS_RUNNER), script_path.data(), record_path.data(), nullptr};
    return run_process(BRENVALD_HEADLESS_RUNNER, argv);
}

int run_trivial() {
    char* argv[] = {const_cast<char*>(BRENVALD_TRIVIAL_PROCESS), nullptr};
    return run_process(BRENVALD_TRIVIAL_PROCESS, argv);
}

int run_trivial_static() {
    char* argv[] = {const_cast<char*>(BRENVALD_TRIVIAL_STATIC_PROCESS), nullptr};
    return run_process(BRENVALD_TRIVIAL_STATIC_PROCESS, argv);
}

void BM_StartupReader(benchmark::State& state) {
    for (auto _ : state)
        if (run_reader_to_first_frame() != FIRST_FRAME_EXIT) state.SkipWithError("the reader did not end after its first frame");
}

void BM_StartupTrivial(benchmark::State& state) {
    for (auto _ : state)
        if (run_trivial() != 0) state.SkipWithError("the trivial process failed");
}

void BM_StartupTrivialStatic(benchmark::State& state) {
    for (auto _ : state)
        if (run_trivial_static() != 0) state.SkipWithError("the static trivial process failed");
}

// The program started as its entry starts it, on a fresh headless platform, up to the main
// loop; the window is active then.
void start_in_process() {
    reset_program_state();
    std::string errors;
    harness::load_script(LONG_RUN_SCRIPT, &errors);
    ModuleHandle = GetModuleHandleA(nullptr);
    count_article_lines();
    prepare_text_tables();
    build_wave_table();
    write_song_files();
    create_main_window();
    open_display(MainWindow, FRAME_WIDTH, FRAME_HEIGHT, 16);
    ShowWindow(MainWindow, SW_SHOWDEFAULT);
    ShowCursor(FALSE);
}

// One pass of the main loop that ends in a frame: the waiting messages, then run_frame.
bool main_loop_pass() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE) != 0) {
        if (message.message == WM_QUIT) return false;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    if (AppActive == 0) return false;
    run_frame();
    return true;
}

void BM_RunFrame(benchmark::State& state) {
    start_in_process();
    if (!main_loop_pass()) {
        state.SkipWithError("the headless reader runs no frame");
        return;
    }
    const std::uint32_t before = harness::counters().presents;
    for (auto _ : state)
        if (!main_loop_pass()) state.SkipWithError("the headless reader stopped running frames");
    if (harness::counters().presents - before != state.iterations()) state.SkipWithError("a frame was not presented");
}

}  // namespace

bool process_bench_ready() {
    char script[] = "/tmp/brenvald-bench-XXXXXX";
    const int fd = mkstemp(script);
    if (fd < 0) {
        std::fprintf(stderr, "bench: cannot make a script file in /tmp\n");
        return false;
    }
    const std::string text = FIRST_FRAME_SCRIPT;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    script_path = script;
    record_path = script_path + ".record";
    if (!written) {
        std::fprintf(stderr, "bench: cannot write the script %s\n", script);
        return false;
    }
    const int code = run_reader_to_first_frame();
    if (code != FIRST_FRAME_EXIT) {
        std::fprintf(stderr, "bench: the headless reader ended with %d instead of %d after its first frame\n", code,
                     FIRST_FRAME_EXIT);
        return false;
    }
    if (run_trivial() != 0) {
        std::fprintf(stderr, "bench: the trivial process %s failed\n", BRENVALD_TRIVIAL_PROCESS);
        return false;
    }
    if (run_trivial_static() != 0) {
        std::fprintf(stderr, "bench: the static trivial process %s failed\n", BRENVALD_TRIVIAL_STATIC_PROCESS);
        return false;
    }
    return true;
}

void register_process_benchmarks() {
    benchmark::RegisterBenchmark("RunFrame/headless_contents", BM_RunFrame);
    benchmark::RegisterBenchmark("Startup/reader_first_frame", BM_StartupReader)->UseRealTime();
    benchmark::RegisterBenchmark("Startup/trivial_process", BM_StartupTrivial)->UseRealTime();
    benchmark::RegisterBenchmark("Startup/trivial_static_process", BM_StartupTrivialStatic)->UseRealTime();
}

void process_bench_done() {
    if (!script_path.empty()) std::remove(script_path.c_str());
    if (!record_path.empty()) std::remove(record_path.c_str());
}
