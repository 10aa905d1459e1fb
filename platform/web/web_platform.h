// What the parts of the web driver ask of each other.  The driver provides the calls of
// platform/winapi/driver.h under the model of Windows: window.cpp the record (none), the
// page's events in, the pacing of frames, the pointer, the title and the way out; display.cpp
// the display's steps and present on the page's canvas; message_box.cpp the dialog in the
// page.  Besides, music.cpp is MCI on the page's synthesiser and files.cpp the files in
// memory and their downloads.  Each part keeps its state in one record private to its own
// file.  No Emscripten header is needed to include this.
#pragma once

#include <string>

#include "platform/win32.h"

namespace web_platform {

// ---- window.cpp ------------------------------------------------------------------------
// Called first thing by main: the page's key, focus and visibility events are taken from
// now on, and the page is told that the reader runs.
void start();

// The program's window while it exists (created and not destroyed), else null.
HWND live_window();

// Posts a message to the program's window (dropped when the window is gone).
void post(UINT message, WPARAM wparam, LPARAM lparam);

// Sleeps until the page reports something (a key, a focus or visibility change, an answer,
// a song's end).
void wait_for_page();

// ---- music.cpp -------------------------------------------------------------------------
// mciSendStringA's work: the command run by the shared interpreter on the page's
// synthesiser.
MCIERROR send_mci(LPCSTR command, LPSTR return_string, UINT return_length, HWND callback);

// Songs that reached their end since the last look: their notifications go out.
void take_song_ends();

// Every device closed (on the way out).
void shut_down_music();

// ---- files.cpp -------------------------------------------------------------------------
// The folders the program's files go to are made (the Windows directory and its TEMP, the
// working folder).
void prepare_folders();

// The path in the page's file system for a Windows path: "C:" and a leading '\' lead to the
// root, every '\' becomes '/'; a relative path stays relative to the working folder.
std::string posix_path(const char* windows_path);

}  // namespace web_platform
