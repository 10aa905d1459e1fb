// What the program costs as a whole on the headless platform: one pass of the main loop that
// runs a frame (messages, run_frame with its present), and the start-up of the headless
// reader from the program entry to its first presented frame beside that of a process that
// does nothing, linked dynamically and statically.
#pragma once

// Checks that the headless reader starts, presents one frame and ends as the start-up
// measurement expects; false (with a line on stderr) when it does not.
bool process_bench_ready();

void register_process_benchmarks();

// Removes what process_bench_ready made.
void process_bench_done();
