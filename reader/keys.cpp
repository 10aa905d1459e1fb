#include "reader/keys.h"

#include "files/files.h"
#include "music/player.h"
#include "platform/win32.h"
#include "reader/content.h"
#include "reader/page_state.h"
#include "render/ball.h"
#include "shell/shared.h"
#include "shell/window_procedure.h"

namespace {

constexpr std::uint32_t PAGE_STEP = 22;
constexpr int KEY_0 = 0x30;
constexpr int KEY_1 = 0x31;
constexpr int KEY_2 = 0x32;
constexpr int KEY_3 = 0x33;
constexpr int KEY_4 = 0x34;

// "Ejjjj...! Na pewno chcesz wyjść?" in Windows-1250.
constexpr char EXIT_QUESTION[] = "Ejjjj...! Na pewno chcesz wyj\x9C\xE6?";

bool on_article() { return page_state.page >= PAGE_FIRST_ARTICLE; }

std::uint32_t line_count() { return issue_content.articles[page_state.page - PAGE_FIRST_ARTICLE].line_count; }

// The lowest top line Down and End reach.  Every article of the issue has at least two
// lines; a text of one line stays at its first.
std::uint32_t last_top_line() {
    const std::uint32_t lines = line_count();
    return lines >= 2 ? lines - 2 : 0;
}

void escape_action() {
    if (on_article()) {
        page_state.selection = page_state.page - PAGE_FIRST_ARTICLE;
        page_state.page = PAGE_MENU;
        page_state.scroll = 0;
    } else {
        ask_exit();
    }
}

void down_action() {
    if (page_state.page == PAGE_MENU) {
        if (page_state.selection < EXIT_ENTRY) ++page_state.selection;
    } else if (on_article()) {
        if (page_state.scroll < last_top_line()) ++page_state.scroll;
    }
}

void up_action() {
    if (page_state.page == PAGE_MENU) {
        if (page_state.selection >= 1) --page_state.selection;
    } else if (on_article()) {
        if (page_state.scroll != 0 && page_state.scroll <= LINE_LIMIT) --page_state.scroll;
    }
}

void enter_action() {
    if (page_state.page != PAGE_MENU) return;
    page_state.scroll = 0;
    if (page_state.selection == EXIT_ENTRY)
        ask_exit();
    else
        page_state.page = PAGE_FIRST_ARTICLE + page_state.selection;
}

void page_down_action() {
    if (!on_article()) return;
    const std::uint32_t t = page_state.scroll + PAGE_STEP;
    page_state.scroll = t < line_count() ? t : last_top_line();
}

void page_up_action() {
    if (!on_article()) return;
    if (page_state.scroll <= PAGE_STEP) {
        page_state.scroll = 0;
        return;
    }
    const std::uint32_t t = page_state.scroll - PAGE_STEP;
    if (t <= LINE_LIMIT) page_state.scroll = t;
}

void home_action() { page_state.scroll = 0; }

void end_action() {
    if (on_article()) page_state.scroll = last_top_line();
}

void song_1() { choose_song(1); }
void song_2() { choose_song(2); }
void song_3() { choose_song(3); }

// Esc and the seven navigation keys clear their entry before they act; F2 and the digits act
// first and clear it afterwards.
enum class Clear { before, after };

void key_step(int code, Clear clear, void (*action)()) {
    if (key_state.entry[code] != 1) return;
    if (clear == Clear::before) key_state.entry[code] = 0;
    action();
    if (clear == Clear::after) key_state.entry[code] = 0;
}

}  // namespace

void ask_exit() {
    if (page_state.page == PAGE_CREDITS) {
        quit_now();   // the program ends here
    }
    if (MessageBoxA(MainWindow, EXIT_QUESTION, WindowTitle, MB_YESNO | MB_ICONQUESTION) == IDNO) return;
    page_state.page = PAGE_CREDITS;
    page_state.scroll = 0;
}

void dispatch_keys() {
    key_step(VK_ESCAPE, Clear::before, escape_action);
    if (page_state.page == PAGE_CREDITS) return;
    key_step(VK_DOWN, Clear::before, down_action);
    key_step(VK_UP, Clear::before, up_action);
    key_step(VK_RETURN, Clear::before, enter_action);
    key_step(VK_NEXT, Clear::before, page_down_action);
    key_step(VK_PRIOR, Clear::before, page_up_action);
    key_step(VK_HOME, Clear::before, home_action);
    key_step(VK_END, Clear::before, end_action);
    key_step(VK_F2, Clear::after, export_page);
    key_step(KEY_1, Clear::after, song_1);
    key_step(KEY_2, Clear::after, song_2);
    key_step(KEY_3, Clear::after, song_3);
    key_step(KEY_4, Clear::after, close_song);
    key_step(KEY_0, Clear::after, toggle_ball);
}
