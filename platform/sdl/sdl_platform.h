// What the parts of the SDL driver ask of each other.  The driver provides the calls of
// platform/winapi/driver.h under the model of Windows: window.cpp the record (none), the
// events in (SDL's events and the signals become the model's messages; pointer.cpp turns
// the mouse into key presses), the window's showing, the pointer, the icon and the way out;
// display.cpp the display's steps, lock, present and restore, with present.cpp sending the
// screen the changed rows (scale.cpp scales them, place.cpp keeps the window's place);
// message_box.cpp the box (SDL's, or drawn_box.cpp's question in the window).  Besides,
// music.cpp is mciSendStringA on FluidSynth (its record is declared in music.h) and
// files.cpp the file calls.  Each part keeps its state in one record of its own file; the
// driver's own names are in namespace sdl_platform.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "platform/win32.h"

namespace sdl_platform {

// ---- window.cpp ------------------------------------------------------------------------
// Says on stderr, as one line "brenvald: LINE", what this platform could not do.
void report(const std::string& line);

// Called first thing by main, before anything opens a file: stdin, stdout and stderr open
// (on /dev/null where they were closed), and a write to a closed pipe fails instead of
// ending the reader.
void open_standard_streams();

// Called by main next: SIGINT, SIGTERM and SIGHUP are from now on taken by a watcher
// thread and become close requests (WM_CLOSE), and SDL's event queue is started.
void start();

// The program's window while it exists (created and not destroyed), else null.
HWND live_window();

// The window's title in UTF-8.
std::string window_title();

// The display made (or gave up) the SDL window that shows the program's window.  The
// window part sets the icon and the pointer on it and routes its events.
void attach_sdl_window(SDL_Window* window);
void detach_sdl_window();
SDL_Window* sdl_window();

// Posts a message to the program's window from any thread (SDL's event queue carries it;
// the message pump turns it into the window message).  False when it could not be queued.
bool post_from_any_thread(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// SDL's message box is open from now on / no longer (a signal then closes it: it runs in a
// child process that the main thread forks while the box opens).
void set_box_open(bool open);

// True when a signal has come that the message loop has not served yet.
bool signal_waiting();

// An event that arrived while the drawn question is open and is not the question's own:
// handled as the message pump would (focus changes reach the window procedure, close
// requests wait in the queue).
void take_event(const SDL_Event& event);

// ---- display.cpp -----------------------------------------------------------------------
// Whether the display opens in a window (--window) instead of over the whole screen; set
// before the display opens.
void set_windowed(bool windowed);

// The picture last presented (RGB 5-6-5, 640 x 480, pitch 1280), while the display is open
// and its window on screen; else null.
const std::uint16_t* last_picture();

// Shows a 640 x 480 RGB 5-6-5 picture (pitch 1280) as a frame is shown; false when it cannot.
bool show_picture(const std::uint16_t* pixels);

// Window and full screen swapped on the display's window.
void swap_full_screen();

// A renderer reset (SDL_RENDER_TARGETS_RESET, SDL_RENDER_DEVICE_RESET), or the window
// exposed, shown, restored or resized: the next present sends the whole picture.
void display_event(const SDL_Event& event);

// Everything of the display released, SDL video shut down (on the way out).
void shut_down_display();

// ---- drawn_box.cpp ---------------------------------------------------------------------
// A message box drawn into the reader's own window with the font, for a desktop on
// which SDL cannot show its box.  `yes_no` chooses the buttons; the answer is IDYES, IDNO or
// IDOK, or 0 when the box cannot be drawn (no display open).
int drawn_box(const char* caption, const char* text, bool yes_no, bool question);

// ---- message_box.cpp -------------------------------------------------------------------
// True when the desktop's language (LC_ALL, LC_MESSAGES, LANG) is Polish.
bool polish_desktop();

// ---- files.cpp -------------------------------------------------------------------------
// The POSIX path for a Windows path: every '\' becomes '/'.
std::string posix_path(const char* windows_path);

// Removes the private folder (the Windows directory) with its contents, when this process
// made it.
void remove_private_folder();

// ---- music.cpp -------------------------------------------------------------------------
// Every device closed, the synthesiser and the audio device gone (on the way out).
void shut_down_music();

}  // namespace sdl_platform
