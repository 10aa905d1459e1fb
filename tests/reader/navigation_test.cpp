// Scrolling and moving through the issue with the keys that need no message box.
#include <gtest/gtest.h>

#include "platform/win32.h"
#include "reader/content.h"
#include "reader/keys.h"
#include "reader/page_state.h"
#include "render/ball.h"
#include "shell/window_procedure.h"
#include "support/state.h"

namespace {

constexpr std::uint32_t ARTICLE = 3;
constexpr std::uint32_t ARTICLE_PAGE = PAGE_FIRST_ARTICLE + ARTICLE;

void press(int code) { key_state.entry[code] = 1; }

struct ScrollCase {
    std::uint32_t from;
    int key;
    std::uint32_t to;
};

class ArticleOf100Lines : public ::testing::TestWithParam<ScrollCase> {
protected:
    void SetUp() override {
        reset_program_state();
        issue_content.articles[ARTICLE].line_count = 100;
        page_state.page = ARTICLE_PAGE;
        page_state.selection = ARTICLE;
    }
};

TEST_P(ArticleOf100Lines, KeyMovesTheTopLine) {
    const ScrollCase c = GetParam();
    page_state.scroll = c.from;
    press(c.key);
    dispatch_keys();
    EXPECT_EQ(page_state.scroll, c.to);
    EXPECT_EQ(page_state.page, ARTICLE_PAGE);
    EXPECT_EQ(key_state.entry[c.key], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Scrolling, ArticleOf100Lines,
    ::testing::Values(ScrollCase{0, VK_DOWN, 1}, ScrollCase{97, VK_DOWN, 98}, ScrollCase{98, VK_DOWN, 98},
                      ScrollCase{99, VK_DOWN, 99}, ScrollCase{0, VK_END, 98}, ScrollCase{99, VK_END, 98},
                      ScrollCase{0, VK_NEXT, 22}, ScrollCase{77, VK_NEXT, 99}, ScrollCase{78, VK_NEXT, 98},
                      ScrollCase{98, VK_NEXT, 98}, ScrollCase{99, VK_NEXT, 98}, ScrollCase{99, VK_UP, 98},
                      ScrollCase{1, VK_UP, 0}, ScrollCase{0, VK_UP, 0}, ScrollCase{22, VK_PRIOR, 0},
                      ScrollCase{23, VK_PRIOR, 1}, ScrollCase{0, VK_PRIOR, 0}, ScrollCase{60, VK_PRIOR, 38},
                      ScrollCase{57, VK_HOME, 0}, ScrollCase{57, VK_RETURN, 57}));

// Beyond the line limit Up and PageUp leave the position alone; Home still goes to the top.
TEST(Scrolling, AboveTheLineLimit) {
    struct Case {
        std::uint32_t from;
        int key;
        std::uint32_t to;
    };
    for (const Case c : {Case{5001, VK_UP, 5001}, Case{5000, VK_UP, 4999}, Case{5023, VK_PRIOR, 5023},
                         Case{5022, VK_PRIOR, 5000}, Case{6000, VK_HOME, 0}}) {
        reset_program_state();
        issue_content.articles[ARTICLE].line_count = 7000;
        page_state.page = ARTICLE_PAGE;
        page_state.scroll = c.from;
        press(c.key);
        dispatch_keys();
        EXPECT_EQ(page_state.scroll, c.to) << c.from << " key " << c.key;
    }
}

// Texts of fewer than two lines keep the top line at 0.
TEST(Scrolling, OneLineTextStaysAtItsTop) {
    for (int key : {VK_DOWN, VK_END, VK_NEXT, VK_UP, VK_PRIOR}) {
        reset_program_state();
        issue_content.articles[ARTICLE].line_count = 1;
        page_state.page = ARTICLE_PAGE;
        press(key);
        dispatch_keys();
        EXPECT_EQ(page_state.scroll, 0u) << "key " << key;
    }
}

struct MenuCase {
    std::uint32_t selection;
    int key;
    std::uint32_t page;
    std::uint32_t to_selection;
};

class Menu : public ::testing::TestWithParam<MenuCase> {
protected:
    void SetUp() override { reset_program_state(); }
};

TEST_P(Menu, KeyOnTheTableOfContents) {
    const MenuCase c = GetParam();
    page_state.selection = c.selection;
    press(c.key);
    dispatch_keys();
    EXPECT_EQ(page_state.page, c.page);
    EXPECT_EQ(page_state.selection, c.to_selection);
    EXPECT_EQ(page_state.scroll, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, Menu,
    ::testing::Values(MenuCase{0, VK_DOWN, PAGE_MENU, 1}, MenuCase{14, VK_DOWN, PAGE_MENU, 15},
                      MenuCase{15, VK_DOWN, PAGE_MENU, 15}, MenuCase{0, VK_UP, PAGE_MENU, 0},
                      MenuCase{15, VK_UP, PAGE_MENU, 14}, MenuCase{4, VK_NEXT, PAGE_MENU, 4},
                      MenuCase{4, VK_PRIOR, PAGE_MENU, 4}, MenuCase{4, VK_END, PAGE_MENU, 4},
                      MenuCase{4, VK_HOME, PAGE_MENU, 4}, MenuCase{0, VK_RETURN, PAGE_FIRST_ARTICLE, 0},
                      MenuCase{7, VK_RETURN, PAGE_FIRST_ARTICLE + 7, 7},
                      MenuCase{14, VK_RETURN, PAGE_FIRST_ARTICLE + 14, 14}));

TEST(Navigation, EscOnAnArticleReturnsToItsLine) {
    reset_program_state();
    page_state = {PAGE_FIRST_ARTICLE + 9, 2, 40};
    press(VK_ESCAPE);
    dispatch_keys();
    EXPECT_EQ(page_state.page, PAGE_MENU);
    EXPECT_EQ(page_state.selection, 9u);
    EXPECT_EQ(page_state.scroll, 0u);
}

// Esc takes the reader to the menu at step 1 and Enter opens the same article again at step 5.
TEST(Navigation, EscAndEnterInOneFrameReopenTheArticle) {
    reset_program_state();
    page_state = {PAGE_FIRST_ARTICLE + 5, 5, 30};
    press(VK_ESCAPE);
    press(VK_RETURN);
    dispatch_keys();
    EXPECT_EQ(page_state.page, PAGE_FIRST_ARTICLE + 5);
    EXPECT_EQ(page_state.scroll, 0u);
}

// Steps run in order and each sees what the earlier ones did: Enter opens the article,
// then PageDown and End act on it in the same frame.
TEST(Navigation, LaterStepsSeeTheNewPage) {
    reset_program_state();
    page_state.selection = 1;
    press(VK_RETURN);
    press(VK_NEXT);
    dispatch_keys();
    EXPECT_EQ(page_state.page, PAGE_FIRST_ARTICLE + 1);
    EXPECT_EQ(page_state.scroll, 22u);
}

// Only an entry of exactly 1 counts as down; other values are left alone.
TEST(Navigation, OnlyAnEntryOfOneActs) {
    reset_program_state();
    key_state.entry[VK_DOWN] = 2;
    dispatch_keys();
    EXPECT_EQ(page_state.selection, 0u);
    EXPECT_EQ(key_state.entry[VK_DOWN], 2);
}

TEST(Navigation, KeypadDigitsAndOtherKeysDoNothing) {
    reset_program_state();
    for (int code = VK_NUMPAD0; code <= VK_NUMPAD0 + 9; ++code) press(code);
    press('A');
    press(VK_F1);
    const PageState before = page_state;
    dispatch_keys();
    EXPECT_EQ(page_state.page, before.page);
    EXPECT_EQ(page_state.selection, before.selection);
    EXPECT_EQ(ball.enabled, 0);
    EXPECT_EQ(key_state.entry[VK_NUMPAD0], 1);
}

TEST(Navigation, ZeroTogglesTheBallAndClearsItsEntryAfterwards) {
    reset_program_state();
    press('0');
    dispatch_keys();
    EXPECT_EQ(ball.enabled, 1);
    EXPECT_EQ(key_state.entry['0'], 0);
    dispatch_keys();   // not pressed again: nothing changes
    EXPECT_EQ(ball.enabled, 1);
    press('0');
    dispatch_keys();
    EXPECT_EQ(ball.enabled, 0);
}

}  // namespace
