// The process entry on Windows: the program takes no command line.
#include "platform/win32.h"
#include "shell/app.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    windows_platform::note_screen_mode();
    program_entry();
}
