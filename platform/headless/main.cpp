// brenvald-headless [--trace] SCRIPT RECORD
//
// Runs the program on the headless platform under SCRIPT and writes what happened to
// RECORD (captured frames beside it as RECORD.frameF.raw).  The exit code is the
// program's, or 2 for a malformed script, 3 for a run stuck waiting, 4 for a run beyond
// its frame limit.  --trace prints the reader's page, selection and scroll at every present.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/headless/headless.h"
#include "reader/page_state.h"
#include "shell/app.h"

namespace {

void trace_present(std::uint32_t frame) {
    std::fprintf(stderr, "frame %u page=%u selection=%u scroll=%u\n", frame, page_state.page, page_state.selection,
                 page_state.scroll);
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
    std::string errors;
    if (!headless::load_script(text.str(), &errors)) {
        std::fprintf(stderr, "%s: malformed script:\n%s", argv[first], errors.c_str());
        return headless::EXIT_SCRIPT_ERROR;
    }
    headless::set_record_path(argv[first + 1]);
    if (trace) {
        headless::on_present = trace_present;
    }
    program_entry();
}
