// What the parts of the SDL platform ask of each other.  Each part keeps its state in one
// record private to its own file: window.cpp (window, message queue, cursor, icon, signals,
// the way out), display.cpp (the DirectDraw stand-ins), message_box.cpp, music.cpp (MCI).
#pragma once

#include <SDL.h>

#include <string>

#include "platform/win32.h"

namespace sdl_platform {

// ---- window.cpp ------------------------------------------------------------------------
// Called first thing by main: SIGINT, SIGTERM and SIGHUP are from now on taken by a watcher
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

// A message box is open from now on / no longer (a signal then cannot wait for the queue).
void set_box_open(bool open);

// ---- display.cpp -----------------------------------------------------------------------
// A renderer reset (SDL_RENDER_TARGETS_RESET, SDL_RENDER_DEVICE_RESET).
void display_event(const SDL_Event& event);

// Everything of the display released, SDL video shut down (on the way out).
void shut_down_display();

// ---- music.cpp -------------------------------------------------------------------------
// Every device closed, the synthesiser and the audio device gone (on the way out).
void shut_down_music();

}  // namespace sdl_platform
