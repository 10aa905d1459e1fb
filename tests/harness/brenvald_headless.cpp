// brenvald-headless [--trace] SCRIPT RECORD
//
// Runs the program on the headless platform under SCRIPT and writes what happened to
// RECORD (captured frames beside it as RECORD.frameF.raw, the files it left in its current
// folder as RECORD.file.NAME).  The exit code is the
// program's, or 2 for a script or record that cannot be used, 3 for a run stuck waiting,
// 4 for a run beyond its frame limit, 5 when the program returns instead of ending the
// process, 6 when it throws, 7 when the record cannot be written whole.  --trace prints
// the reader's page, selection and scroll at every present.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "harness/harness.h"
#include "reader/page_state.h"
#include "shell/app.h"

namespace {

void trace_present(std::uint32_t frame) {
    std::fprintf(stderr, "frame %u page=%u selection=%u scroll=%u\n", frame, page_state.page, page_state.selection,
                 page_state.scroll);
}

}  // namespace

int main(int argc, char** argv) {
    const bool trace = argc > 1 && std::strcmp(argv[1], "--trace") == 0;
    const int first = trace ? 2 : 1;
    if (argc - first != 2) {
        std::fprintf(stderr, "usage: brenvald-headless [--trace] SCRIPT RECORD\n");
        return harness::EXIT_SCRIPT_ERROR;
    }
    std::string text;
    std::string errors;
    const bool loaded = harness::load_script_file("brenvald-headless", argv[first], text, errors);
    if (!loaded && errors.empty()) return harness::EXIT_SCRIPT_ERROR;
    // A file-size limit (ulimit -f) makes a write fail, so that the run ends with its
    // message and exit code 7 instead of dying by SIGXFSZ.
    signal(SIGXFSZ, SIG_IGN);
    // The record is made now: a run whose record cannot be written tests nothing.  It must
    // be a regular file or a new one: a device or a pipe would take no record (and the
    // captures would go beside it, into /dev), and a pipe nobody reads would block the
    // open; O_NONBLOCK makes that open fail at once instead.
    const char* record_path = argv[first + 1];
    struct stat info {};
    const bool there = stat(record_path, &info) == 0;
    const int record = there && !S_ISREG(info.st_mode) ? -2 : open(record_path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    const bool regular = record >= 0 && fstat(record, &info) == 0 && S_ISREG(info.st_mode);
    const bool emptied = regular && ftruncate(record, 0) == 0;
    const int error = errno;
    if (!emptied) {
        if (record >= 0) close(record);
        std::fprintf(stderr, "brenvald-headless: cannot write the record %s: %s\n",
                     harness::excerpt(record_path, 200).c_str(),
                     record == -2 || (record >= 0 && !regular) ? "it is not a regular file" : std::strerror(error));
        return harness::EXIT_SCRIPT_ERROR;
    }
    close(record);
    harness::set_record_path(argv[first + 1], true);
    if (!loaded) harness::end_script_error(errors);
    if (trace) harness::on_present = trace_present;
    harness::run_body(program_entry);
}
