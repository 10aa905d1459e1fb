// The program's life: start-up, the main loop, the frame cycle and the way out.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// The program's only window; owner of every message box, window of the display's exclusive
// mode, callback window of every music command.  Set once by create_main_window.
extern HWND MainWindow;

// The title: the title of MainWindow and the caption of every message box.
// Compiled in from content/texts/title.txt.
extern const char* const WindowTitle;

// Non-zero while the program is the active application (written by the window procedure
// from WM_ACTIVATEAPP, read by the main loop).
extern std::uint32_t AppActive;

// The module handle taken first thing at start.
extern HMODULE ModuleHandle;

// The program entry: start-up, main loop, quit.  Never returns.
[[noreturn]] void program_entry();

void create_main_window();
void run_message_loop();
void run_frame();
void show_fatal_error(const char* text);

// Stops and closes the song, deletes the song files and ends the process with exit code 0.
[[noreturn]] void quit_now();
