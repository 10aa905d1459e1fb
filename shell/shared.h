// What every part of the program knows of the shell: its window, its title, whether it is
// the active application, its module, and the way out.  The records are defined in
// shell/shared.cpp; quit_now in shell/quit.cpp, beside the music it stops.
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

// Stops and closes the song, deletes the song files and ends the process with exit code 0.
[[noreturn]] void quit_now();
