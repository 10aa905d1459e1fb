// The program's life: start-up, the main loop and the frame cycle.
#pragma once

#include <cstdint>

#include "platform/win32.h"
#include "shell/shared.h"

// The program entry: start-up, main loop, quit.  Never returns.
[[noreturn]] void program_entry();

void create_main_window();
void run_message_loop();
void run_frame();
void show_fatal_error(const char* text);

