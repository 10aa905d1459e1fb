// What the headless platform and its harness cost the tests: a whole frame of the program
// on it against compose_frame alone, and a run's start-up to its first frame against a
// process that does nothing.  Compare the pairs: ComposeFrame with HeadlessFrame (same
// page), TrivialProcess with HeadlessStartup.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "display/display.h"
#include "harness/harness.h"
#include "reader/content.h"
#include "reader/page_state.h"
#include "render/ball.h"
#include "render/compose.h"
#include "render/frame_buffer.h"
#include "shell/app.h"
#include "support/state.h"

namespace {

void show_page(std::uint32_t page) {
    page_state.page = page;
    page_state.scroll = 0;
    ball.enabled = 0;
}

// The program's frame alone, into plain memory.
void BM_ComposeFrame(benchmark::State& state) {
    reset_program_state();
    count_article_lines();
    build_wave_table();
    show_page(static_cast<std::uint32_t>(state.range(0)));
    TestFrame frame;
    for (auto _ : state) {
        compose_frame();
        benchmark::DoNotOptimize(frame.memory.data());
    }
}
BENCHMARK(BM_ComposeFrame)->Arg(PAGE_MENU)->Arg(PAGE_FIRST_ARTICLE + 1);

// The program's whole frame cycle on the headless platform under the harness: lock,
// compose, unlock, present, with the guard bands, the seal and the frame's checksum.
void BM_HeadlessFrame(benchmark::State& state) {
    reset_program_state();
    std::string errors;
    if (!harness::load_script("", &errors)) {
        state.SkipWithError(errors.c_str());
        return;
    }
    ModuleHandle = GetModuleHandleA(nullptr);
    count_article_lines();
    build_wave_table();
    create_main_window();
    if (open_display(MainWindow, FRAME_WIDTH, FRAME_HEIGHT, 16) == 0) {
        state.SkipWithError("the display cannot be opened");
        return;
    }
    ShowWindow(MainWindow, SW_SHOWDEFAULT);
    show_page(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) {
        run_frame();
    }
    if (harness::violations().size() != 0) state.SkipWithError(harness::violations().front().c_str());
    release_display();
    harness::reset();
}
BENCHMARK(BM_HeadlessFrame)->Arg(PAGE_MENU)->Arg(PAGE_FIRST_ARTICLE + 1);

// Runs a program to its end; its exit code, or -1.
int run_process(const char* const* arguments) {
    const pid_t child = fork();
    if (child == 0) {
        execv(arguments[0], const_cast<char* const*>(arguments));
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

void BM_TrivialProcess(benchmark::State& state) {
    const char* const arguments[] = {"/bin/true", nullptr};
    for (auto _ : state) {
        if (run_process(arguments) != 0) state.SkipWithError("/bin/true failed");
    }
}
BENCHMARK(BM_TrivialProcess)->UseRealTime();

// brenvald-headless from its start through the program's start-up and first frame to the
// record written when the second frame would start (the frame limit, exit code 4).
void BM_HeadlessStartup(benchmark::State& state) {
    char folder[] = "/tmp/bvbench.XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string script = std::string(folder) + "/first.script";
    const std::string record = std::string(folder) + "/first.record";
    if (std::FILE* file = std::fopen(script.c_str(), "w")) {
        std::fputs("limit 1\n", file);
        std::fclose(file);
    }
    const char* const arguments[] = {BRENVALD_HEADLESS_RUNNER, script.c_str(), record.c_str(), nullptr};
    for (auto _ : state) {
        if (run_process(arguments) != harness::EXIT_LIMIT) state.SkipWithError("the run did not end at its limit");
    }
    std::remove(script.c_str());
    std::remove(record.c_str());
    rmdir(folder);
}
BENCHMARK(BM_HeadlessStartup)->UseRealTime();

}  // namespace
