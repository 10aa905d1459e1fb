// The web driver's box: a modal dialog in the page, the text decoded from Windows-1250, the
// buttons Tak (Yes) and Nie (No), or OK; Esc answers Nie (or OK), Enter Tak (or OK).  The
// program waits in the model's modal loop while the page runs.
#include "platform/web/page.h"
#include "platform/web/web_platform.h"
#include "platform/winapi/cp1250.h"
#include "platform/winapi/driver.h"

namespace {

constexpr UINT BUTTON_MASK = 0x0F;
constexpr UINT ICON_MASK = 0xF0;

}  // namespace

namespace driver {

bool box_open(std::uint32_t, HWND, bool owner_live, const char* text, const char* caption, UINT style) {
    if (!owner_live) return false;
    const int buttons = (style & BUTTON_MASK) == MB_YESNO ? 2 : 1;
    web_box_open(winapi::utf8_from_cp1250(text).c_str(),
                 caption == nullptr ? "Error" : winapi::utf8_from_cp1250(caption).c_str(), buttons,
                 (style & ICON_MASK) == MB_ICONERROR ? 1 : 0);
    return true;
}

int box_answer() { return web_box_answer(); }

void box_wait() { web_platform::wait_for_page(); }

}  // namespace driver
