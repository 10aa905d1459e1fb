// Runs the real program on the headless platform with a script and prints one line per
// presented frame: the page state, the ball, the music commands sent since the last frame
// and the checksum of the picture.  The golden test diffs this against a stored trace.
//
//   brenvald-trace SCRIPT
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/headless/headless.h"
#include "reader/page_state.h"
#include "render/ball.h"
#include "shell/app.h"

namespace {

std::size_t commands_printed = 0;

void print_frame(std::uint32_t frame) {
    std::printf("frame %u page %u selection %u scroll %u ball %s %u,%u %+d,%+d", frame, page_state.page,
                page_state.selection, page_state.scroll, ball.enabled ? "on" : "off", ball.x, ball.y, ball.dir_x,
                ball.dir_y);
    const auto& calls = headless::mci_calls();
    for (; commands_printed < calls.size(); ++commands_printed)
        std::printf(" | %s", headless::normalise(calls[commands_printed].command).c_str());
    std::printf(" | %016" PRIx64 "\n", headless::presents().back().checksum);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: brenvald-trace SCRIPT\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "brenvald-trace: cannot read %s\n", argv[1]);
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string errors;
    if (!headless::load_script(text.str(), &errors)) {
        std::fprintf(stderr, "%s: %s", argv[1], errors.c_str());
        return 2;
    }
    headless::on_present = print_frame;
    program_entry();
}
