#include "shell/window_procedure.h"

#include "display/display.h"
#include "music/player.h"
#include "shell/shared.h"

KeyStateTable key_state;

// Records what the messages say; every key command runs later, inside a frame.
LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_ACTIVATEAPP:
            AppActive = static_cast<std::uint32_t>(wparam);   // wParam is 32 bits on Windows
            if (AppActive != 0)
                resume_song();
            else
                pause_song();
            return 0;
        case WM_KEYDOWN:
            if (wparam < 256) key_state.entry[wparam] = 1;
            return 0;
        case WM_KEYUP:
            if (wparam < 256) key_state.entry[wparam] = 0;
            return 0;
        case MM_MCINOTIFY:
            if (wparam != MCI_NOTIFY_SUCCESSFUL) break;
            next_song();
            return 0;
        case WM_DESTROY:
            release_display();
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}
