// MessageBoxA as SDL's message box over the program's window.
#include <string>

#include "platform/winapi/cp1250.h"
#include "platform/sdl/sdl_platform.h"

namespace {

constexpr UINT BUTTON_MASK = 0x0F;
constexpr UINT ICON_MASK = 0xF0;
constexpr UINT MB_ICONWARNING_FLAG = 0x30;

// The box's text as SDL shows it: UTF-8, lines ended by LF alone.
std::string box_text(const char* text) {
    std::string out;
    for (const char c : winapi::utf8_from_cp1250(text))
        if (c != '\r') out += c;
    return out;
}

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    const std::string message = box_text(text);
    const std::string title = caption == nullptr ? std::string("Error") : box_text(caption);

    SDL_MessageBoxButtonData buttons[2];
    int button_count = 0;
    if ((style & BUTTON_MASK) == MB_YESNO) {
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"};
        button_count = 2;
    } else {
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK, "OK"};
        button_count = 1;
    }
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if ((style & ICON_MASK) == MB_ICONERROR) flags = SDL_MESSAGEBOX_ERROR;
    if ((style & ICON_MASK) == MB_ICONWARNING_FLAG) flags = SDL_MESSAGEBOX_WARNING;

    SDL_Window* parent = owner != nullptr && owner == sdl_platform::live_window() ? sdl_platform::sdl_window() : nullptr;
    SDL_MessageBoxData data{};
    data.flags = flags;
    data.window = parent;
    data.title = title.c_str();
    data.message = message.c_str();
    data.numbuttons = button_count;
    data.buttons = buttons;

    int pressed = -1;
    sdl_platform::set_box_open(true);
    const int shown = SDL_ShowMessageBox(&data, &pressed);
    sdl_platform::set_box_open(false);

    if (parent != nullptr) {
        // Under X the focus may fall to the root window when the box goes: take it back,
        // or the reader would wait, inactive, for a click.
        SDL_RaiseWindow(parent);
        SDL_SetWindowInputFocus(parent);
    }
    if (shown != 0) return 0;
    // A box closed by its window's close button answers as its Esc button would.
    if (pressed < 0) return button_count == 2 ? IDNO : IDOK;
    return pressed;
}
