// The SDL driver's box: SDL's message box over the program's window; where SDL cannot show
// one (no display, an X server without the fonts its box needs), the question is drawn into
// the reader's own window.  Error boxes, and boxes that cannot be shown at all, are also
// written to stderr.  SDL's box holds the thread until it is answered; the model's modal
// loop then runs once.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/winapi/cp1250.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/winapi/driver.h"

namespace {

constexpr UINT BUTTON_MASK = 0x0F;
constexpr UINT ICON_MASK = 0xF0;
constexpr UINT MB_ICONWARNING_FLAG = 0x30;

struct BoxState {
    bool failure_told = false;   // SDL's box failed once: said once
    int answer = 0;              // of the box that was shown last
    Display* grabbed = nullptr;  // the X display whose Alt+Enter is held from SDL's box
    KeyCode grabbed_keys[2] = {0, 0};
};

BoxState box_state;

// X's modifier bits (Shift, Lock, Control, Mod1 to Mod5); Alt is Mod1.
constexpr unsigned MODIFIER_BITS = 8;

int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// SDL's box on X takes Return and the keypad's Enter on their release, whatever modifier is
// held: Alt+Enter, the reader's own key for window and full screen, would answer Yes.  While
// the box is open the reader's connection holds a passive grab of Enter with Alt (in every
// combination with the other modifiers) on the root window: X then hands those keys to the
// reader, which is inside the box and does nothing with them, and never to the box.  A grab
// that another client (a window manager) holds already cannot be taken: that client then
// gets the keys, not the box, either way.
void hold_alt_enter_from_box(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    const Window root = DefaultRootWindow(display);
    XSync(display, False);
    XErrorHandler before = XSetErrorHandler(ignore_x_error);
    box_state.grabbed_keys[0] = XKeysymToKeycode(display, XK_Return);
    box_state.grabbed_keys[1] = XKeysymToKeycode(display, XK_KP_Enter);
    for (const KeyCode key : box_state.grabbed_keys) {
        if (key == 0) continue;
        for (unsigned others = 0; others < (1u << MODIFIER_BITS); ++others)
            if ((others & Mod1Mask) != 0) XGrabKey(display, key, others, root, False, GrabModeAsync, GrabModeAsync);
    }
    XSync(display, False);
    XSetErrorHandler(before);
    box_state.grabbed = display;
}

void give_alt_enter_back() {
    Display* display = box_state.grabbed;
    if (display == nullptr) return;
    box_state.grabbed = nullptr;
    XSync(display, False);
    XErrorHandler before = XSetErrorHandler(ignore_x_error);
    for (const KeyCode key : box_state.grabbed_keys)
        if (key != 0) XUngrabKey(display, key, AnyModifier, DefaultRootWindow(display));
    XSync(display, False);
    XSetErrorHandler(before);
}

// The box's text as SDL shows it: UTF-8, lines ended by LF alone.
std::string box_text(const char* text) {
    std::string out;
    for (const char c : winapi::utf8_from_cp1250(text))
        if (c != '\r') out += c;
    return out;
}

// The box as one line of stderr: "caption: text", its line ends as blanks.
void write_box_line(const std::string& caption, const std::string& text) {
    std::string line = caption + ": ";
    for (const char c : text) line += c == '\n' ? ' ' : c;
    line += '\n';
    for (std::size_t done = 0; done < line.size();) {
        const ssize_t step = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (step <= 0) {
            if (step < 0 && errno == EINTR) continue;
            return;
        }
        done += static_cast<std::size_t>(step);
    }
}

}  // namespace

namespace sdl_platform {

bool polish_desktop() {
    // The first of these that is set decides, as for the C library's messages.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || value[0] == '\0') continue;
        return std::strncmp(value, "pl", 2) == 0 && (value[2] == '\0' || value[2] == '_' || value[2] == '.' || value[2] == '@');
    }
    return false;
}

}  // namespace sdl_platform

namespace {

int ask(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    const std::string message = box_text(text);
    const std::string title = caption == nullptr ? std::string("Error") : box_text(caption);
    const bool yes_no = (style & BUTTON_MASK) == MB_YESNO;
    const bool error = (style & ICON_MASK) == MB_ICONERROR;
    // What an error box says goes to stderr too: it may be all a user without a screen sees.
    if (error) write_box_line(title, message);
    // A box that could not ask answers as its Esc button: No, or OK.
    const int unasked = yes_no ? IDNO : IDOK;

    const bool polish = sdl_platform::polish_desktop();
    SDL_MessageBoxButtonData buttons[2];
    int button_count = 0;
    if (yes_no) {
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, polish ? "Tak" : "Yes"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, polish ? "Nie" : "No"};
        button_count = 2;
    } else {
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK, "OK"};
        button_count = 1;
    }
    // SDL has no question icon: a question shows the information icon.
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if (error) flags = SDL_MESSAGEBOX_ERROR;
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
    hold_alt_enter_from_box(parent);
    sdl_platform::set_box_open(true);
    const int shown = SDL_ShowMessageBox(&data, &pressed);
    sdl_platform::set_box_open(false);
    give_alt_enter_back();

    if (parent != nullptr) {
        // Under X the focus may fall to the root window when the box goes: take it back,
        // or the reader would wait, inactive, for a click.
        SDL_RaiseWindow(parent);
        SDL_SetWindowInputFocus(parent);
    }
    if (shown == 0) {
        // A box closed by its window's close button answers as its Esc button would.
        return pressed < 0 ? unasked : pressed;
    }
    // Closed by a signal (its process ended): the close request is served next.
    if (sdl_platform::signal_waiting()) return unasked;
    if (!box_state.failure_told) {
        box_state.failure_told = true;
        sdl_platform::report(std::string("SDL cannot show a message box (") + SDL_GetError() + ")" +
                             (parent != nullptr ? "; the reader asks in its own window" : ""));
    }
    if (parent != nullptr) {
        const int answer = sdl_platform::drawn_box(caption == nullptr ? "Error" : caption, text == nullptr ? "" : text,
                                                   yes_no, (style & ICON_MASK) == MB_ICONQUESTION);
        if (answer != 0) return answer;
    }
    if (!error) write_box_line(title, message);
    return unasked;
}

}  // namespace

namespace driver {

bool box_open(std::uint32_t, HWND owner, bool owner_live, const char* text, const char* caption, UINT style) {
    if (!owner_live) return false;
    box_state.answer = ask(owner, text, caption, style);
    return true;
}

int box_answer() { return box_state.answer; }

void box_wait() {}

}  // namespace driver
