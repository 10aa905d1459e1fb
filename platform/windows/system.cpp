// The three system calls the Windows build mends (see system.h for why).
#include "platform/windows/system.h"

namespace {

constexpr UINT CENTRAL_EUROPEAN = 1250;
// Room for the longest text the program shows (its message, its caption and its title are
// short lines); a longer one goes to the ...A call unchanged.
constexpr int TEXT_ROOM = 512;

struct SystemState {
    wchar_t text[TEXT_ROOM];
    wchar_t caption[TEXT_ROOM];
    wchar_t title[TEXT_ROOM];
    DEVMODEW screen_mode;   // the desktop's, as the process found it
    bool screen_mode_noted;
};
SystemState state;

// `text` in UTF-16 from code page 1250; false when it does not fit.
bool from_1250(LPCSTR text, wchar_t (&out)[TEXT_ROOM]) {
    return MultiByteToWideChar(CENTRAL_EUROPEAN, 0, text, -1, out, TEXT_ROOM) != 0;
}

bool same_mode(const DEVMODEW& a, const DEVMODEW& b) {
    return a.dmPelsWidth == b.dmPelsWidth && a.dmPelsHeight == b.dmPelsHeight && a.dmBitsPerPel == b.dmBitsPerPel;
}

}  // namespace

namespace windows_platform {

void note_screen_mode() {
    state.screen_mode.dmSize = sizeof state.screen_mode;
    state.screen_mode_noted = EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &state.screen_mode) != 0;
}

int message_box(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    if (text == nullptr || !from_1250(text, state.text)) return MessageBoxA(owner, text, caption, style);
    if (caption == nullptr) return MessageBoxW(owner, state.text, nullptr, style);
    if (!from_1250(caption, state.caption)) return MessageBoxA(owner, text, caption, style);
    return MessageBoxW(owner, state.text, state.caption, style);
}

HWND create_window(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width,
                   int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter) {
    HWND window = CreateWindowExA(ex_style, class_name, title, style, x, y, width, height, parent, menu, instance,
                                  parameter);
    // The title again, in UTF-16.  Straight to DefWindowProcW: through the program's
    // window procedure, an ANSI one, it would be turned back into the system's code page.
    if (window != nullptr && title != nullptr && from_1250(title, state.title)) {
        DefWindowProcW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(state.title));
    }
    return window;
}

void exit_process(UINT exit_code) {
    DEVMODEW now{};
    now.dmSize = sizeof now;
    if (state.screen_mode_noted && EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &now) != 0 &&
        !same_mode(now, state.screen_mode)) {
        state.screen_mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
        // The mode as it was; failing that, the one the system keeps for the desktop.
        if (ChangeDisplaySettingsW(&state.screen_mode, 0) != DISP_CHANGE_SUCCESSFUL) {
            ChangeDisplaySettingsW(nullptr, 0);
        }
    }
    ExitProcess(exit_code);
}

}  // namespace windows_platform
