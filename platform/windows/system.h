// What the Windows build puts between the program and three system calls (platform/win32.h
// sends them here on Windows; everywhere else the model in platform/winapi has them).
//
// * The program's texts are Windows-1250 bytes, as its design stores them, and it hands
//   them to MessageBoxA and CreateWindowExA.  Windows reads an ...A call's text in the
//   system's ANSI code page, which is 1250 only on Windows set up for Central Europe;
//   elsewhere "wyjść" shows as "wyjœæ" (1252).  So the message box is shown through
//   MessageBoxW and the window's title is set in UTF-16, both converted from code page
//   1250, whatever the system's code page.
// * The program ends on the credits page by ExitProcess without releasing DirectDraw, as
//   its design says.  Windows gives the desktop its screen mode back when such a process
//   goes; Wine does not, and leaves the screen at 640 x 480.  So the mode the desktop had
//   when the process started is set again before the process ends, if it has changed.
#pragma once

#include <windows.h>

namespace windows_platform {

// Notes the desktop's screen mode; WinMain calls it before the program starts.
void note_screen_mode();

int message_box(HWND owner, LPCSTR text, LPCSTR caption, UINT style);
HWND create_window(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width,
                   int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter);
[[noreturn]] void exit_process(UINT exit_code);

}  // namespace windows_platform
