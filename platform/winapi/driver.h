// What a driver provides under the model of Windows (platform/winapi): only what its system
// does differently.  Every driver (platform/headless, platform/sdl, platform/web) defines all
// of these; the build links exactly one of them, so no call here is virtual.
//
// The model makes every check a real Windows makes and keeps every object's state; a driver
// is told of the moments that concern its system and answers what only its system knows.
// Events come in the other way: a driver posts key messages, close requests and song ends
// through the model (winapi::post, winapi::activate, winapi::lose_surfaces in model.h).
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32.h"

namespace driver {

// ---- the record (only a driver built with WINAPI_RECORDS 1: see model.h) ------------------
// One line of what the program did ("call ShowWindow window 10 -> 0").
void record(const std::string& line);
// A call Windows would refuse or that the program must not make (a Lock while locked).
void misuse(const std::string& what);
// What reached the window procedure (the number of the call, in order), what it answered,
// and what it handed to DefWindowProcA.
enum class Delivery { dispatched, sent, in_box };
std::size_t window_called(UINT message, WPARAM wparam, LPARAM lparam, Delivery delivery);
void window_answered(std::size_t call, LRESULT result);
void default_called(UINT message, WPARAM wparam, LPARAM lparam);

// ---- events in -------------------------------------------------------------------------------
// Takes what the system reported since the last look (keys, focus, close requests, song
// ends) and hands it to the model.
void pump();
// PeekMessageA found nothing to give: true when the driver has since posted something (the
// model looks again), false when the call returns FALSE.  `active` is the window's state; an
// active program draws its next frame after a false answer.
bool nothing_queued(bool active);
// WaitMessage found nothing: sleeps until the system has something; false when nothing will
// ever come.
bool wait();

// ---- the window ------------------------------------------------------------------------------
// The window is made with its title (Windows-1250) / shown (true when the system gives it
// the activation at once: the model then sends WM_ACTIVATEAPP 1) / destroyed.
void window_created(const char* title);
bool window_shown(bool activates);
void window_destroyed();
// The pointer over the window is shown or hidden (ShowCursor's counter crossed 0).
void show_cursor(bool shown);

// ---- the display --------------------------------------------------------------------------
// The steps of opening the display, in the order the program takes them; each answers DD_OK
// or the error the system gave (create: the system's display; display_mode: the screen in
// 640 x 480 x 16; surface: the primary and its back buffer).
enum class Step { create, cooperative_level, display_mode, surface, attach, clipper };
HRESULT display_step(Step step);
// The back buffer's memory (640 x 480 RGB 5-6-5 at `pitch` bytes a row), made by the surface
// step and kept while the chain lives.  `lock` gives it again, or a new one (the driver
// answers DDERR_SURFACEBUSY when the system holds it).
struct BackBuffer {
    std::uint8_t* pixels = nullptr;
    LONG pitch = 0;
};
BackBuffer back_buffer();
HRESULT lock(BackBuffer& buffer);
void unlocked();
// The finished frame out: the back buffer as it is when Blt copies it onto the primary.
HRESULT present(const std::uint8_t* pixels, LONG pitch);
// The system's share of Restore: what it lost it makes again (the model has checked that
// the window is active).
HRESULT restore();
// What the screen shows cannot be trusted any more (restore, a new mode, a box closed): the
// next present sends all of it.
void screen_spoiled();
// The primary with its back buffer is gone / the last device is released.
void chain_released();
void display_closed();

// ---- the box ----------------------------------------------------------------------------------
// MessageBoxA's box `index` (1 for the first) opens over `owner`; `owner_live` is false when
// the owner is no live window, and the box must then not open.  false: it is not shown (the
// box answers 0).  The model then runs the box's modal loop:
// pump, every queued message but the keyboard's dispatched, `box_answer` (0 while the box is
// open), `box_wait` until something happens.
bool box_open(std::uint32_t index, HWND owner, bool owner_live, const char* text, const char* caption, UINT style);
int box_answer();
void box_wait();

// ---- the way out ---------------------------------------------------------------------------
[[noreturn]] void exit_process(UINT code);

}  // namespace driver
