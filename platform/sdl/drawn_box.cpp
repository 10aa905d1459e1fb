// A message box drawn into the reader's own window, for desktops on which SDL cannot show
// its own (an X server without the fonts SDL's box needs): the last picture dimmed, a panel
// with the caption, the text in the font, an icon and the buttons.  Keys: Enter or
// Space presses the marked button, Left, Right and Tab move the mark, Esc answers No (or
// OK), and each button's first letter presses it.  A close request or a signal closes it as
// Esc does, and is then served as usual.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "content/issue_data.h"
#include "platform/sdl/sdl_platform.h"

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr int GLYPH_WIDTH = 7;
constexpr int GLYPH_HEIGHT = 14;
constexpr int LINE_LIMIT_CELLS = 80;

constexpr std::uint16_t WHITE = 0xFFFF;
constexpr std::uint16_t BLACK = 0x0000;
constexpr std::uint16_t YELLOW = 0xFFE0;
constexpr std::uint16_t PANEL = 0x18E6;     // dark blue-grey
constexpr std::uint16_t CAPTION = 0x041F;   // the blue
constexpr std::uint16_t ERROR_RED = 0xF800;
constexpr std::uint16_t BUTTON = 0x39E7;    // mid grey

struct Box {
    std::vector<std::string> lines;   // Windows-1250, one entry a line
    std::string caption;
    const char* labels[2] = {nullptr, nullptr};
    int answers[2] = {0, 0};
    int count = 0;
    int marked = 0;
    bool question = false;
};

void fill(std::vector<std::uint16_t>& picture, int x, int y, int width, int height, std::uint16_t colour) {
    for (int row = std::max(0, y); row < std::min(HEIGHT, y + height); ++row)
        for (int column = std::max(0, x); column < std::min(WIDTH, x + width); ++column)
            picture[static_cast<std::size_t>(row * WIDTH + column)] = colour;
}

void frame(std::vector<std::uint16_t>& picture, int x, int y, int width, int height, std::uint16_t colour) {
    fill(picture, x, y, width, 1, colour);
    fill(picture, x, y + height - 1, width, 1, colour);
    fill(picture, x, y, 1, height, colour);
    fill(picture, x + width - 1, y, 1, height, colour);
}

// One glyph of the font sheet (codes 32 to 255), its lit pixels in `ink`, `scale` times.
void glyph(std::vector<std::uint16_t>& picture, int x, int y, unsigned char code, std::uint16_t ink, int scale = 1) {
    if (code < 32) return;
    const int first = (code - 32) * GLYPH_WIDTH;
    for (int row = 0; row < GLYPH_HEIGHT; ++row)
        for (int column = 0; column < GLYPH_WIDTH; ++column) {
            const std::size_t at = static_cast<std::size_t>(row) * font_image_record.width + static_cast<std::size_t>(first + column);
            if (font_image_record.pixels[at] == 0) continue;
            fill(picture, x + column * scale, y + row * scale, scale, scale, ink);
        }
}

void text(std::vector<std::uint16_t>& picture, int x, int y, const std::string& line, std::uint16_t ink) {
    int cell = 0;
    for (const char c : line) {
        if (cell == LINE_LIMIT_CELLS) break;
        glyph(picture, x + cell * GLYPH_WIDTH, y, static_cast<unsigned char>(c), ink);
        ++cell;
    }
}

int cells(const std::string& line) { return std::min(static_cast<int>(line.size()), LINE_LIMIT_CELLS); }

std::vector<std::string> split_lines(const char* text) {
    std::vector<std::string> lines(1);
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\r') continue;
        if (*p == '\n') {
            lines.emplace_back();
            continue;
        }
        lines.back() += *p == '\t' ? ' ' : *p;
    }
    return lines;
}

// The box over the dimmed last picture.
std::vector<std::uint16_t> draw(const Box& box, const std::uint16_t* last) {
    std::vector<std::uint16_t> picture(last, last + WIDTH * HEIGHT);
    // Dimmed: every channel halved.
    for (std::uint16_t& pixel : picture) pixel = static_cast<std::uint16_t>((pixel >> 1) & 0x7BEF);

    constexpr int ICON = 28;
    constexpr int PAD = 14;
    constexpr int BUTTON_WIDTH = 84;
    constexpr int BUTTON_HEIGHT = 24;
    int widest = cells(box.caption) * GLYPH_WIDTH;
    for (const std::string& line : box.lines) widest = std::max(widest, ICON + PAD + cells(line) * GLYPH_WIDTH);
    widest = std::max(widest, box.count * BUTTON_WIDTH + (box.count - 1) * PAD);
    const int width = std::min(WIDTH - 8, widest + 2 * PAD);
    const int text_height = std::max(ICON, static_cast<int>(box.lines.size()) * GLYPH_HEIGHT);
    const int height = 20 + PAD + text_height + PAD + BUTTON_HEIGHT + PAD;
    const int x = (WIDTH - width) / 2;
    const int y = (HEIGHT - height) / 2;

    fill(picture, x, y, width, height, PANEL);
    frame(picture, x, y, width, height, WHITE);
    fill(picture, x + 1, y + 1, width - 2, 19, CAPTION);
    text(picture, x + PAD / 2, y + 3, box.caption, WHITE);

    // The icon: a question mark in a blue disc for a question, an exclamation mark in red
    // for anything else.
    const int icon_x = x + PAD;
    const int icon_y = y + 20 + PAD;
    const std::uint16_t disc = box.question ? CAPTION : ERROR_RED;
    for (int row = 0; row < ICON; ++row)
        for (int column = 0; column < ICON; ++column) {
            const int dx = 2 * column + 1 - ICON;
            const int dy = 2 * row + 1 - ICON;
            if (dx * dx + dy * dy <= ICON * ICON) fill(picture, icon_x + column, icon_y + row, 1, 1, disc);
        }
    glyph(picture, icon_x + (ICON - 2 * GLYPH_WIDTH) / 2, icon_y, box.question ? '?' : '!', WHITE, 2);

    const int text_x = icon_x + ICON + PAD;
    for (std::size_t i = 0; i < box.lines.size(); ++i)
        text(picture, text_x, icon_y + static_cast<int>(i) * GLYPH_HEIGHT, box.lines[i], WHITE);

    const int buttons_width = box.count * BUTTON_WIDTH + (box.count - 1) * PAD;
    int button_x = x + (width - buttons_width) / 2;
    const int button_y = icon_y + text_height + PAD;
    for (int i = 0; i < box.count; ++i) {
        const bool marked = i == box.marked;
        fill(picture, button_x, button_y, BUTTON_WIDTH, BUTTON_HEIGHT, marked ? YELLOW : BUTTON);
        frame(picture, button_x, button_y, BUTTON_WIDTH, BUTTON_HEIGHT, WHITE);
        const std::string label = box.labels[i];
        text(picture, button_x + (BUTTON_WIDTH - cells(label) * GLYPH_WIDTH) / 2, button_y + 5, label,
             marked ? BLACK : WHITE);
        button_x += BUTTON_WIDTH + PAD;
    }
    return picture;
}

bool show(const Box& box, const std::vector<std::uint16_t>& background) {
    const std::vector<std::uint16_t> picture = draw(box, background.data());
    return sdl_platform::show_picture(picture.data());
}

bool from_reader(Uint32 window_id) {
    SDL_Window* window = sdl_platform::sdl_window();
    return window != nullptr && SDL_GetWindowID(window) == window_id;
}

// The answer a key gives, 0 when it gives none (it may move the mark).
int answer_for_key(Box& box, const SDL_KeyboardEvent& key) {
    const SDL_Keycode symbol = key.keysym.sym;
    switch (symbol) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
        case SDLK_SPACE:
            return box.answers[box.marked];
        case SDLK_ESCAPE:
            return box.answers[box.count - 1];
        case SDLK_LEFT:
            box.marked = std::max(0, box.marked - 1);
            return 0;
        case SDLK_RIGHT:
            box.marked = std::min(box.count - 1, box.marked + 1);
            return 0;
        case SDLK_TAB:
            box.marked = (key.keysym.mod & KMOD_SHIFT) != 0 ? (box.marked + box.count - 1) % box.count
                                                            : (box.marked + 1) % box.count;
            return 0;
        default:
            break;
    }
    for (int i = 0; i < box.count; ++i)
        if (symbol < 128 && SDL_tolower(static_cast<int>(symbol)) == SDL_tolower(box.labels[i][0])) return box.answers[i];
    return 0;
}

}  // namespace

namespace sdl_platform {

int drawn_box(const char* caption, const char* text, bool yes_no, bool question) {
    const std::uint16_t* last = last_picture();
    if (last == nullptr) return 0;
    const std::vector<std::uint16_t> background(last, last + WIDTH * HEIGHT);

    Box box;
    box.lines = split_lines(text);
    box.caption = caption;
    box.question = question;
    const bool polish = polish_desktop();
    if (yes_no) {
        box.labels[0] = polish ? "Tak" : "Yes";
        box.labels[1] = polish ? "Nie" : "No";
        box.answers[0] = IDYES;
        box.answers[1] = IDNO;
        box.count = 2;
    } else {
        box.labels[0] = "OK";
        box.answers[0] = IDOK;
        box.count = 1;
    }
    if (!show(box, background)) return 0;

    const int unasked = box.answers[box.count - 1];
    int answer = 0;
    while (answer == 0) {
        if (signal_waiting()) {
            answer = unasked;
            break;
        }
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 100) == 0) continue;
        if ((event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) && from_reader(event.key.windowID)) {
            // Keys are the box's while it is open; a key held since before it opened repeats
            // without answering it.
            if (event.type == SDL_KEYUP || event.key.repeat != 0) continue;
            const SDL_Keycode key = event.key.keysym.sym;
            if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (event.key.keysym.mod & KMOD_ALT) != 0) {
                swap_full_screen();
                show(box, background);
                continue;
            }
            const int marked = box.marked;
            answer = answer_for_key(box, event.key);
            if (answer == 0 && box.marked != marked) show(box, background);
            continue;
        }
        if (event.type == SDL_WINDOWEVENT && from_reader(event.window.windowID) &&
            (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
            show(box, background);
            continue;
        }
        // A close request waits in the queue and closes the box, as a signal does.
        const bool close = event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT && from_reader(event.window.windowID) &&
                                                     event.window.event == SDL_WINDOWEVENT_CLOSE);
        take_event(event);
        if (close) answer = unasked;
    }
    // The reader's picture again, without the box (also while no frame follows).
    show_picture(background.data());
    return answer;
}

}  // namespace sdl_platform
