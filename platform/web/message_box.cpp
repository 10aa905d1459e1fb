// MessageBoxA as a modal dialog in the page: the text decoded from Windows-1250, the
// buttons Tak (Yes) and Nie (No), or OK; Esc answers Nie (or OK), Enter Tak (or OK).  The
// program waits in it while the page runs; messages other than the keyboard's still reach
// the window procedure, as in Windows' own modal loop.
#include "platform/web/page.h"
#include "platform/web/web_platform.h"
#include "platform/winapi/cp1250.h"

namespace {

constexpr UINT BUTTON_MASK = 0x0F;
constexpr UINT ICON_MASK = 0xF0;

struct BoxState {
    bool open = false;
};

BoxState box_state;

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    // One box at a time, and only over the program's window or none.
    if (box_state.open || (owner != nullptr && owner != web_platform::live_window())) return 0;
    const int buttons = (style & BUTTON_MASK) == MB_YESNO ? 2 : 1;
    web_box_open(winapi::utf8_from_cp1250(text).c_str(),
                 caption == nullptr ? "Error" : winapi::utf8_from_cp1250(caption).c_str(), buttons,
                 (style & ICON_MASK) == MB_ICONERROR ? 1 : 0);
    box_state.open = true;
    web_platform::set_box_open(true);
    int answer = 0;
    for (;;) {
        web_platform::pump();
        web_platform::dispatch_all_but_keys();
        answer = web_box_answer();
        if (answer != 0) break;
        web_platform::wait_for_page();
    }
    web_platform::set_box_open(false);
    box_state.open = false;
    return answer;
}
