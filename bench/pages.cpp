#include "bench/pages.h"

#include "reader/content.h"
#include "reader/page_state.h"
#include "render/ball.h"
#include "render/compose.h"
#include "support/state.h"

const BenchPage BENCH_PAGES[] = {
    {"contents_highlight", PAGE_MENU, 0, 5, false},
    {"article1_top", PAGE_FIRST_ARTICLE + 1, 0, 1, false},
    {"article1_end", PAGE_FIRST_ARTICLE + 1, UINT32_MAX, 1, false},
    {"article8_at400", PAGE_FIRST_ARTICLE + 8, 400, 8, false},
    {"article12_tabs", PAGE_FIRST_ARTICLE + 12, 650, 12, false},
    {"credits", PAGE_CREDITS, 0, 15, false},
    {"contents_ball", PAGE_MENU, 0, 0, true},
};
const int BENCH_PAGE_COUNT = static_cast<int>(sizeof BENCH_PAGES / sizeof BENCH_PAGES[0]);

void put_on_page(const BenchPage& p) {
    reset_program_state();
    build_wave_table();
    page_state.page = p.page;
    page_state.selection = p.selection;
    page_state.scroll = p.scroll;
    if (p.scroll == UINT32_MAX) page_state.scroll = issue_content.articles[p.page - PAGE_FIRST_ARTICLE].line_count - 2;
    ball.enabled = p.ball ? 1 : 0;
    if (p.ball) {
        // Somewhere in the middle of the list, heading for its lines.
        ball.x = 300;
        ball.y = 200;
    }
}

PageText page_text(const BenchPage& p) {
    if (p.page == PAGE_MENU) return {issue_content.toc_text, 35, 140, 0xFFFF, 0};
    if (p.page == PAGE_CREDITS) return {issue_content.credits_text, 35, 100, 0xFFFF, page_state.scroll};
    return {issue_content.articles[p.page - PAGE_FIRST_ARTICLE].text, 25, 100, 0xFFFF, page_state.scroll};
}
