#include "reader/keys.h"

#include "files/files.h"
#include "music/player.h"
#include "platform/win32.h"
#include "reader/content.h"
#include "reader/page_state.h"
#include "render/ball.h"
#include "shell/app.h"
#include "shell/window_procedure.h"

PageState page_state = {PAGE_MENU, 0, 0};

namespace {

constexpr std::uint32_t PAGE_STEP = 22;
constexpr int KEY_0 = 0x30;
constexpr int KEY_1 = 0x31;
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

// Esc and the navigation keys: the entry is cleared before the action.
void navigation_key(int code, void (*action)()) {
    if (key_state.entry[code] != 1) return;
    key_state.entry[code] = 0;
    action();
}

// F2 and the digits: the action runs first, then the entry is cleared.
template <typename Action>
void command_key(int code, Action action) {
    if (key_state.entry[code] != 1) return;
    action();
    key_state.entry[code] = 0;
}

}  // namespace

void ask_exit() {
    if (page_state.page == PAGE_CREDITS) quit_now();
    if (MessageBoxA(MainWindow, EXIT_QUESTION, WindowTitle, MB_YESNO | MB_ICONQUESTION) == IDNO) return;
    page_state.page = PAGE_CREDITS;
    page_state.scroll = 0;
}

void dispatch_keys() {
    navigation_key(VK_ESCAPE, escape_action);
    if (page_state.page == PAGE_CREDITS) return;
    navigation_key(VK_DOWN, down_action);
    navigation_key(VK_UP, up_action);
    navigation_key(VK_RETURN, enter_action);
    navigation_key(VK_NEXT, page_down_action);
    navigation_key(VK_PRIOR, page_up_action);
    navigation_key(VK_HOME, home_action);
    navigation_key(VK_END, end_action);
    command_key(VK_F2, export_page);
    for (std::uint32_t song = 1; song <= SONG_COUNT; ++song)
        command_key(KEY_1 + static_cast<int>(song) - 1, [song] { choose_song(song); });
    command_key(KEY_4, close_song);
    command_key(KEY_0, toggle_ball);
}
