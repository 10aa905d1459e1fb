// Runs the real program on the headless platform with a script and prints one line per
// presented frame: the page state, the ball, the music commands sent since the last frame
// and the checksum of the picture.  The golden test diffs this against a stored trace.
//
//   brenvald-trace SCRIPT
#include <cinttypes>
#include <cstdio>
#include <string>

#include "harness/harness.h"
#include "reader/page_state.h"
#include "render/ball.h"
#include "shell/app.h"

namespace {

std::size_t commands_printed = 0;

void print_frame(std::uint32_t frame) {
    std::printf("frame %u page %u selection %u scroll %u ball %s %u,%u %+d,%+d", frame, page_state.page,
                page_state.selection, page_state.scroll, ball.enabled ? "on" : "off", ball.x, ball.y, ball.dir_x,
                ball.dir_y);
    const auto& calls = harness::mci_calls();
    for (; commands_printed < calls.size(); ++commands_printed)
        std::printf(" | %s", harness::normalise(calls[commands_printed].command).c_str());
    std::printf(" | %016" PRIx64 "\n", harness::presents().back().checksum);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "brenvald-trace: cannot write the trace (the disk may be full)\n");
        harness::end_run(harness::EXIT_RECORD, "");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: brenvald-trace SCRIPT\n");
        return harness::EXIT_SCRIPT_ERROR;
    }
    std::string text;
    std::string errors;
    if (!harness::load_script_file("brenvald-trace", argv[1], text, errors)) return harness::EXIT_SCRIPT_ERROR;
    harness::on_present = print_frame;
    harness::run_body(program_entry);
}
