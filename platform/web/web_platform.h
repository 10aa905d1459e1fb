// What the parts of the web platform ask of each other.  Each part keeps its state in one
// record private to its own file: window.cpp (window, message queue, page events, pacing,
// the way out), display.cpp (the DirectDraw stand-ins), present.cpp (the frame to the page),
// input.cpp (the page's made-up presses),
// message_box.cpp (the dialog in the page), music.cpp (MCI on the page's synthesiser),
// files.cpp (files in memory, downloads).  No Emscripten header is needed to include this.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32.h"

namespace web_platform {

// ---- window.cpp ------------------------------------------------------------------------
// Called first thing by main: the page's key, focus and visibility events are taken from
// now on, and the page is told that the reader runs.
void start();

// The program's window while it exists (created and not destroyed), else null.
HWND live_window();

// Takes what the page reported since the last look: activation changes reach the window
// procedure now, keys and song ends join the queue.
void pump();

// Posts a message to the program's window (dropped when the window is gone).
void post(UINT message, WPARAM wparam, LPARAM lparam);

// Sleeps until the page reports something (a key, a focus or visibility change, an answer,
// a song's end).
void wait_for_page();

// A message box is open from now on / no longer: keys go to the box, not to the queue.
void set_box_open(bool open);

// Hands every queued message but the keyboard's to the window procedure (a modal loop).
void dispatch_all_but_keys();

// The page has shown a frame (present.cpp): a page that started without the focus has its
// first picture and waits for a click.
void frame_presented();

// ---- input.cpp -------------------------------------------------------------------------
// A frame is about to start: the page's next made-up press goes into the queue (the one of
// the frame before is released first), one press a frame, so the program sees each.
void feed_presses();

// ---- present.cpp -----------------------------------------------------------------------
// The finished back buffer (`pitch_pixels` pixels a row) to the page, with the rows that
// changed since the page last showed one.
void present(const std::uint16_t* pixels, int pitch_pixels);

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
