// A small Windows program the Wine tests use to act on the reader's window the way the
// system's own parts would:
//
//   window_control close      posts WM_CLOSE, as a task manager's "close" does
//   window_control restore    ShowWindow(SW_RESTORE) and SetForegroundWindow, as a task bar
//                             button does for a minimised program
//   window_control state      prints whether the window is minimised, visible and in front,
//                             and whether it is a pop-up
//
// The window is found by its class name.  Exit code 0 when done, 1 when there is no such
// window, 2 for a wrong command line.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* READER_CLASS = "DD brenvald";

int usage() {
    std::fprintf(stderr, "usage: window_control close|restore|state\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return usage();
    HWND window = FindWindowA(READER_CLASS, nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "window_control: no window of class \"%s\"\n", READER_CLASS);
        return 1;
    }
    if (std::strcmp(argv[1], "close") == 0) {
        if (PostMessageA(window, WM_CLOSE, 0, 0) == 0) {
            std::fprintf(stderr, "window_control: PostMessage failed (error %lu)\n", GetLastError());
            return 1;
        }
    } else if (std::strcmp(argv[1], "restore") == 0) {
        ShowWindow(window, SW_RESTORE);
        if (SetForegroundWindow(window) == 0) {
            std::fprintf(stderr, "window_control: SetForegroundWindow refused\n");
            return 1;
        }
    } else if (std::strcmp(argv[1], "state") == 0) {
        const LONG style = GetWindowLongA(window, GWL_STYLE);
        std::printf("minimised=%d visible=%d foreground=%d popup=%d\n", IsIconic(window) ? 1 : 0,
                    IsWindowVisible(window) ? 1 : 0, GetForegroundWindow() == window ? 1 : 0,
                    (style & WS_POPUP) != 0 ? 1 : 0);
    } else {
        return usage();
    }
    return 0;
}
