// brenvald-headless [--trace] SCRIPT RECORD
//
// Runs the program on the headless platform under SCRIPT and writes what happened to
// RECORD (captured frames beside it as RECORD.frameF.raw).  The exit code is the
// program's, or 2 for a malformed script, 3 for a run stuck waiting, 4 for a run beyond
// its frame limit, 5 when the program returns instead of ending the process, 6 when it
// throws.  --trace prints the reader's page, selection and scroll at every present.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/headless/headless.h"
#include "platform/posix/files.h"
#include "reader/page_state.h"
#include "shell/app.h"

namespace {

void trace_present(std::uint32_t frame) {
    std::fprintf(stderr, "frame %u page=%u selection=%u scroll=%u\n", frame, page_state.page, page_state.selection,
                 page_state.scroll);
}

// A runner stopped from outside (Ctrl+C, kill, a closed terminal) runs no atexit handler:
// the private folder is removed here, then the signal ends the process as it would have.
void stop_on_signal(int number) {
    posix_files::remove_private_folder_from_signal_handler();
    signal(number, SIG_DFL);
    raise(number);
}

void remove_folder_on_stop_signals() {
    struct sigaction action {};
    action.sa_handler = stop_on_signal;
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        sigaddset(&action.sa_mask, number);
    }
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(number, &action, nullptr);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    bool trace = false;
    if (argc > 1 && std::strcmp(argv[1], "--trace") == 0) {
        trace = true;
        first = 2;
    }
    if (argc - first != 2) {
        std::fprintf(stderr, "usage: brenvald-headless [--trace] SCRIPT RECORD\n");
        return headless::EXIT_SCRIPT_ERROR;
    }
    std::ifstream file(argv[first], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "brenvald-headless: cannot read the script %s\n", argv[first]);
        return headless::EXIT_SCRIPT_ERROR;
    }
    std::ostringstream text;
    text << file.rdbuf();
    remove_folder_on_stop_signals();
    std::string errors;
    const bool loaded = headless::load_script(text.str(), &errors);
    headless::set_record_path(argv[first + 1]);
    if (!loaded) {
        std::fprintf(stderr, "%s: malformed script:\n%s", argv[first], errors.c_str());
        headless::end_script_error(errors);
    }
    if (trace) {
        headless::on_present = trace_present;
    }
    headless::run_body(program_entry);
}
