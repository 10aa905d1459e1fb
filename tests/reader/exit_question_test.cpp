// The exit question and what the keys do around it, in one frame's key step.
#include <gtest/gtest.h>

#include <string>

#include "music/player.h"
#include "harness/harness.h"
#include "platform/win32.h"
#include "reader/content.h"
#include "reader/keys.h"
#include "reader/page_state.h"
#include "render/ball.h"
#include "shell/app.h"
#include "shell/window_procedure.h"
#include "support/state.h"

namespace {

class ExitQuestion : public ::testing::Test {
protected:
    void start(const std::string& script) {
        reset_program_state();
        std::string errors;
        ASSERT_TRUE(harness::load_script(script, &errors)) << errors;
        write_song_files();
        create_main_window();
    }
    void TearDown() override { harness::reset(); }
    static void press(int code) { key_state.entry[code] = 1; }
    static std::size_t commands_sent() { return harness::mci_calls().size(); }
};

TEST_F(ExitQuestion, AsksWithItsTextCaptionStyleAndOwner) {
    start("box 1 answer no\n");
    press(VK_ESCAPE);
    dispatch_keys();
    ASSERT_EQ(harness::boxes().size(), 1u);
    const harness::Box& box = harness::boxes()[0];
    EXPECT_EQ(box.text, "Ejjjj...! Na pewno chcesz wyj\x9C\xE6?");
    EXPECT_EQ(box.caption, WindowTitle);
    EXPECT_EQ(box.style, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(box.style, 0x24u);
    EXPECT_EQ(box.owner, MainWindow);
}

// Answered No, the page stays and the keys later in the order still act in this frame.
TEST_F(ExitQuestion, NoKeepsTheMenuAndLaterKeysAct) {
    start("box 1 answer no\n");
    press(VK_ESCAPE);
    press(VK_DOWN);
    press('0');
    dispatch_keys();
    EXPECT_EQ(page_state.page, PAGE_MENU);
    EXPECT_EQ(page_state.selection, 1u);
    EXPECT_EQ(ball.enabled, 1);
}

struct AnswerCase {
    const char* answer;
    std::uint32_t page;
};

class Answers : public ExitQuestion, public ::testing::WithParamInterface<AnswerCase> {};

// Every answer but No leads to the credits, 0 ("the box cannot be shown") included; after
// Esc no later key acts in that frame.
TEST_P(Answers, AfterEsc) {
    start(std::string("box 1 answer ") + GetParam().answer + "\n");
    press(VK_ESCAPE);
    press(VK_DOWN);
    press('0');
    press(VK_F2);
    dispatch_keys();
    EXPECT_EQ(page_state.page, GetParam().page);
    EXPECT_EQ(page_state.scroll, 0u);
    if (GetParam().page == PAGE_CREDITS) {
        EXPECT_EQ(page_state.selection, 0u);
        EXPECT_EQ(ball.enabled, 0);
        EXPECT_EQ(key_state.entry[VK_DOWN], 1) << "later keys are left for the next frame";
    }
}

INSTANTIATE_TEST_SUITE_P(Box, Answers,
                         ::testing::Values(AnswerCase{"yes", PAGE_CREDITS}, AnswerCase{"0", PAGE_CREDITS},
                                           AnswerCase{"1", PAGE_CREDITS}, AnswerCase{"2", PAGE_CREDITS},
                                           AnswerCase{"no", PAGE_MENU}));

// Yes after Enter on the closing line: steps 6 to 15 still run, on the credits page.
TEST_F(ExitQuestion, YesAfterEnterOnTheClosingLineLetsLaterStepsRun) {
    start("box 1 answer yes\n");
    page_state.selection = EXIT_ENTRY;
    for (int code : {VK_RETURN, VK_NEXT, VK_PRIOR, VK_HOME, VK_END, VK_F2, int{'2'}, int{'0'}}) press(code);
    const std::size_t before = commands_sent();
    const std::size_t files_before = harness::record_lines_of("call CreateFileA").size();
    dispatch_keys();
    EXPECT_EQ(page_state.page, PAGE_CREDITS);
    EXPECT_EQ(page_state.scroll, 0u);
    EXPECT_EQ(ball.enabled, 1) << "0 acts as usual";
    EXPECT_EQ(SongPath[music_player.digit_index], '2') << "2 acts as usual";
    EXPECT_EQ(song_pending, 1);
    EXPECT_GT(commands_sent(), before);
    EXPECT_EQ(harness::record_lines_of("call CreateFileA").size(), files_before) << "F2 writes nothing on the credits page";
}

TEST_F(ExitQuestion, OnTheCreditsOnlyEscActs) {
    start("");
    page_state.page = PAGE_CREDITS;
    for (int code : {VK_DOWN, VK_UP, VK_RETURN, VK_NEXT, VK_END, VK_F2, int{'1'}, int{'4'}, int{'0'}}) press(code);
    const std::size_t before = commands_sent();
    dispatch_keys();
    EXPECT_EQ(page_state.page, PAGE_CREDITS);
    EXPECT_EQ(page_state.selection, 0u);
    EXPECT_EQ(ball.enabled, 0);
    EXPECT_EQ(commands_sent(), before);
    EXPECT_TRUE(harness::boxes().empty());
}

// A held key: every auto-repeat key-down sets the entry again, but it acts at most once a frame.
TEST_F(ExitQuestion, HeldKeyActsOncePerFrame) {
    start("box 1 answer no\n");
    page_state = {PAGE_FIRST_ARTICLE + 2, 2, 10};
    for (int repeat = 0; repeat < 3; ++repeat) window_procedure(MainWindow, WM_KEYDOWN, VK_DOWN, 0x40000000);
    dispatch_keys();
    EXPECT_EQ(page_state.scroll, 11u);
    dispatch_keys();   // no new key-down: the entry was cleared
    EXPECT_EQ(page_state.scroll, 11u);
    window_procedure(MainWindow, WM_KEYDOWN, VK_DOWN, 0x40000000);
    dispatch_keys();
    EXPECT_EQ(page_state.scroll, 12u);
    // Holding Esc: the first press leaves the article, the next repeat asks the question.
    window_procedure(MainWindow, WM_KEYDOWN, VK_ESCAPE, 0);
    dispatch_keys();
    EXPECT_EQ(page_state.page, PAGE_MENU);
    EXPECT_TRUE(harness::boxes().empty());
    window_procedure(MainWindow, WM_KEYDOWN, VK_ESCAPE, 0x40000000);
    dispatch_keys();
    EXPECT_EQ(harness::boxes().size(), 1u);
}

}  // namespace
