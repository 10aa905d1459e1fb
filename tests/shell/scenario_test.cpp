// The real program entry on the headless platform, from start to exit, in a child process:
// the start-up order, the main loop, the frame cycle and the three ways of ending.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "harness/harness.h"
#include "reader/content.h"
#include "reader/page_state.h"
#include "render/frame_buffer.h"
#include "shell/app.h"

namespace {

using harness::ChildRecord;

constexpr int BROKEN_RULE = 40;   // exit code of a child whose per-frame check failed

ChildRecord run(std::string_view script, void (*check)(std::uint32_t) = nullptr) {
    static void (*frame_check)(std::uint32_t) = nullptr;
    frame_check = check;
    return harness::run_in_child(script, [] {
        harness::on_present = frame_check;
        program_entry();
    });
}

// Index of the first record line containing `text`, or the number of lines.
std::size_t first(const ChildRecord& r, std::string_view text) {
    for (std::size_t i = 0; i < r.lines.size(); ++i)
        if (r.lines[i].find(text) != std::string::npos) return i;
    return r.lines.size();
}

std::size_t last(const ChildRecord& r, std::string_view text) {
    for (std::size_t i = r.lines.size(); i-- > 0;)
        if (r.lines[i].find(text) != std::string::npos) return i;
    return r.lines.size();
}

// Each text is on a record line after the line of the text before it.
void expect_in_order(const ChildRecord& r, std::initializer_list<std::string_view> texts) {
    std::size_t at = 0;
    std::string_view previous = "the start";
    for (std::string_view text : texts) {
        std::size_t i = at;
        while (i < r.lines.size() && r.lines[i].find(text) == std::string::npos) ++i;
        EXPECT_LT(i, r.lines.size()) << '"' << text << "\" does not follow \"" << previous << '"';
        if (i == r.lines.size()) return;
        at = i + 1;
        previous = text;
    }
}

std::size_t count(const ChildRecord& r, std::string_view text) { return r.containing(text).size(); }

// Misuse the platform noticed: record lines of that kind (the summary line only counts them).
std::size_t violations(const ChildRecord& r, std::string_view kind = "violation") { return r.lines_of(kind).size(); }

std::string dump(const ChildRecord& r) {
    std::string out;
    for (const auto& l : r.lines) out += l + "\n";
    return out;
}

void line_counts_set(std::uint32_t) {
    for (const Article& a : issue_content.articles)
        if (a.line_count == 0 || a.line_count != count_lines(a.text))
            harness::end_run(BROKEN_RULE, "an article's line count was not set at start");
}

TEST(StartUp, RunsInItsOrderAndOpensSongOneOnTheFirstFrame) {
    const ChildRecord r = run("at 3 close\n", line_counts_set);
    ASSERT_EQ(r.exit_code, 0) << dump(r);
    // The song files are written before the window exists; the display opens on the window.
    expect_in_order(r, {"call GetModuleHandleA", "VRAX1.mid", "call CreateWindowExA", "call UpdateWindow window",
                        "ddraw DirectDrawCreate", "call ShowWindow window 10", "call ShowCursor 0", "present 1"});
    // The window class and the window, as the program registers and creates them.
    EXPECT_TRUE(r.has("call LoadIconA module 500")) << dump(r);
    EXPECT_TRUE(r.has("call LoadCursorA null 32512"));
    EXPECT_TRUE(r.has("call RegisterClassA class=\"DD brenvald\" style=0x3 wndproc=set extra=0,0 instance=module "
                      "icon=icon cursor=arrow brush=0x6 menu=null"));
    EXPECT_TRUE(r.has("call CreateWindowExA ex=0x0 class=\"DD brenvald\" title=\"" + std::string(WindowTitle) +
                      "\" style=0x80000000 default,default,default,default parent=null menu=null instance=module "
                      "param=null -> window"));
    // The display: exclusive full screen, 640 x 480 x 16, the primary with one back buffer,
    // the clipper bound to the window, attached, and given up, all before the window shows.
    expect_in_order(r, {"ddraw DirectDrawCreate", "ddraw SetCooperativeLevel window 0x11 -> 0x0",
                        "ddraw SetDisplayMode 640 480 16 -> 0x0", "flags=0x21 backbuffers=1 caps=0x218 -> 0x0",
                        "ddraw GetAttachedSurface 0x4 -> 0x0", "ddraw CreateClipper 0x0", "ddraw SetHWnd 0x0 window",
                        "ddraw SetClipper clipper", "ddraw release clipper", "call ShowWindow"});
    // The first frame: stop, close, open song 1, seek, play.
    const auto mci = r.lines_of("mci");
    ASSERT_GE(mci.size(), 6u);
    EXPECT_NE(mci[1].find("\"stop bvsong\""), std::string::npos) << mci[1];
    EXPECT_NE(mci[3].find("VRAX1.mid alias bvsong\""), std::string::npos) << mci[3];
    EXPECT_NE(mci[5].find("\"play bvsong notify\""), std::string::npos) << mci[5];
}

TEST(MainLoop, NoFrameBeforeTheFirstActivation) {
    const ChildRecord r = run("setup inactive\nat 1 activate\nat 4 close\n");
    ASSERT_EQ(r.exit_code, 0) << dump(r);
    EXPECT_LT(first(r, "call WaitMessage"), first(r, "event activate"));
    EXPECT_LT(first(r, "event activate"), first(r, "present 1"));
    EXPECT_EQ(r.summary("presents"), 3);
}

TEST(MainLoop, NoFrameAfterDeactivationUntilTheNextActivation) {
    const ChildRecord r = run("at 3 deactivate\nat 3 activate\nat 6 close\n");
    ASSERT_EQ(r.exit_code, 0) << dump(r);
    const std::size_t off = first(r, "event deactivate"), on = first(r, "event activate");
    ASSERT_LT(off, on);
    for (std::size_t i = off; i < on; ++i) EXPECT_EQ(r.lines[i].find("present"), std::string::npos) << r.lines[i];
    EXPECT_TRUE(r.has("pause bvsong"));
    EXPECT_EQ(r.summary("presents"), 5);
}

TEST(MainLoop, InactiveLoopSleepsInWaitMessage) {
    const ChildRecord r = run("at 2 deactivate\nat 3 message 0x0400 0 0\nat 3 activate\nat 5 close\n");
    ASSERT_EQ(r.exit_code, 0) << dump(r);
    EXPECT_GE(count(r, "call WaitMessage"), 1u);
    EXPECT_EQ(r.summary("presents"), 4);
}

// Every waiting message is handled before the next frame starts.
TEST(MainLoop, FrameRunsOnlyWhenTheQueueIsEmpty) {
    const ChildRecord r = run("at 2 message 0x0400 1 0\nat 2 message 0x0400 2 0\nat 2 message 0x0400 3 0\nat 4 close\n");
    ASSERT_EQ(r.exit_code, 0) << dump(r);
    const std::size_t a = first(r, "dispatch 0x0400 0x1"), b = first(r, "dispatch 0x0400 0x3");
    ASSERT_LT(b, r.lines.size()) << dump(r);
    for (std::size_t i = a; i <= b; ++i) EXPECT_EQ(r.lines[i].find("present"), std::string::npos) << r.lines[i];
    EXPECT_LT(first(r, "present 1"), a);
    EXPECT_LT(b, first(r, "present 2"));
}

void selection_stays_zero(std::uint32_t) {
    if (page_state.selection != 0) harness::end_run(BROKEN_RULE, "a key acted that must not have");
}

struct UnseenKeyCase {
    const char* name;
    const char* script;
};

class UnseenKeys : public ::testing::TestWithParam<UnseenKeyCase> {};

TEST_P(UnseenKeys, NeverActedOn) {
    const ChildRecord r = run(GetParam().script, selection_stays_zero);
    EXPECT_EQ(r.exit_code, 0) << dump(r);
    EXPECT_GE(r.summary("presents").value_or(0), 4);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, UnseenKeys,
    ::testing::Values(UnseenKeyCase{"PressedAndReleasedBetweenFrames", "at 2 key down\nat 4 key down\nat 6 close\n"},
                      UnseenKeyCase{"WithAltHeld", "at 2 sys-key-down down\nat 3 sys-key-up down\nat 6 close\n"},
                      UnseenKeyCase{"CodeOf256OrMore", "at 2 message WM_KEYDOWN 0x128 0\nat 6 close\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Every message is translated before it is dispatched: a digit's key-down types its character.
TEST(Keys, MessagesAreTranslatedBeforeTheyAreDispatched) {
    const ChildRecord r = run("at 2 key-down 5\nat 3 key-up 5\nat 4 close\n");
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_LT(first(r, "dispatch WM_KEYDOWN 0x35"), first(r, "dispatch WM_CHAR 0x35")) << dump(r);
    EXPECT_TRUE(r.has("defproc window WM_CHAR 0x35"));
}

TEST(Keys, SystemKeysGoToTheDefaultProcedure) {
    const ChildRecord r = run("at 2 sys-key-down down\nat 3 sys-key-up down\nat 4 close\n");
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_GE(count(r, "defproc window WM_SYSKEYDOWN"), 1u) << dump(r);
    EXPECT_GE(count(r, "defproc window WM_SYSKEYUP"), 1u);
}

class SetupFailure : public ::testing::TestWithParam<int> {};

// Each of the first five display steps: one error box, no frame, a cursor never hidden,
// what was made released when the window goes, the song files deleted, exit code 0.
TEST_P(SetupFailure, EndsWithOneErrorBox) {
    const ChildRecord r = run("setup fail " + std::to_string(GetParam()) + "\n");
    EXPECT_EQ(r.exit_code, 0) << dump(r);
    const auto boxes = r.containing("box 1 owner=");
    ASSERT_EQ(boxes.size(), 1u) << dump(r);
    EXPECT_NE(boxes[0].find("owner=window style=0x10"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("text=\"DirectDraw init error!\""), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("caption=\"" + std::string(WindowTitle) + "\""), std::string::npos) << boxes[0];
    EXPECT_EQ(r.summary("boxes"), 1);
    EXPECT_EQ(r.summary("presents"), 0);
    EXPECT_EQ(r.summary("locks"), 0);
    EXPECT_EQ(count(r, "call ShowCursor"), 0u);
    EXPECT_EQ(count(r, "call ShowWindow"), 0u);
    EXPECT_TRUE(r.has("alive device=0 primary=0 back-buffer=0 clipper=0")) << dump(r);
    EXPECT_LT(first(r, "box 1 closed"), first(r, "call DestroyWindow"));
    EXPECT_LT(first(r, "call DestroyWindow"), first(r, "mci \"stop bvsong\""));
    EXPECT_EQ(count(r, "DeleteFileA"), 3u) << dump(r);
    EXPECT_EQ(violations(r), 0u) << dump(r);
}

INSTANTIATE_TEST_SUITE_P(Steps, SetupFailure, ::testing::Range(1, 6));

// The clipper is a nicety: without it the reader runs.
TEST(SetupFailure, ClipperFailureStillOpensTheDisplay) {
    const ChildRecord r = run("setup fail clipper\nat 3 close\n");
    EXPECT_EQ(r.exit_code, 0) << dump(r);
    EXPECT_EQ(r.summary("boxes"), 0);
    EXPECT_EQ(r.summary("presents"), 2);
}

TEST(Ending, WindowDestroyedShowsTheCursorBeforeTheSongCloses) {
    const ChildRecord r = run("at 4 close\n");
    EXPECT_EQ(r.exit_code, 0) << dump(r);
    EXPECT_LT(first(r, "ddraw release primary"), first(r, "call PostQuitMessage 0"));
    EXPECT_LT(first(r, "ddraw release device"), first(r, "call PostQuitMessage 0"));
    const std::size_t destroyed = first(r, "window destroyed"), cursor = first(r, "call ShowCursor 1"),
                      stop = last(r, "mci \"stop bvsong\""), deleted = first(r, "DeleteFileA");
    EXPECT_LT(destroyed, cursor);
    EXPECT_LT(cursor, stop);
    EXPECT_LT(stop, deleted);
    const auto deletions = r.containing("call DeleteFileA");
    ASSERT_EQ(deletions.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NE(deletions[i].find("VRAX" + std::to_string(i + 1) + ".mid"), std::string::npos) << deletions[i];
    EXPECT_EQ(r.summary("presents"), 3);
    EXPECT_TRUE(r.has("alive device=0 primary=0 back-buffer=0 clipper=0")) << dump(r);
}

TEST(Ending, EscOnTheCreditsEndsInsideTheFrame) {
    const ChildRecord r = run("at 2 key-down esc\nat 3 key-up esc\nbox 1 answer yes\nat 4 key-down esc\n");
    EXPECT_EQ(r.exit_code, 0) << dump(r);
    EXPECT_EQ(r.summary("presents"), 3);   // frames 2 and 3 show the credits; frame 4 ends before drawing
    EXPECT_EQ(count(r, "call ShowCursor 1"), 0u);
    EXPECT_EQ(count(r, "call DestroyWindow"), 0u);
    EXPECT_EQ(count(r, "DeleteFileA"), 3u);
}

// The window destroyed while the exit question is open: the display is gone, and the rest
// of that frame must not touch it; the loop then ends at the quit request.
TEST(Ending, WindowClosedWhileTheExitQuestionIsOpen) {
    const ChildRecord r = run("at 2 key-down esc\nbox 1 close\nbox 1 answer no\n");
    EXPECT_EQ(r.exit_code, 0) << dump(r);
    EXPECT_EQ(violations(r), 0u) << dump(r);
    EXPECT_EQ(r.summary("presents"), 1);
    EXPECT_LT(first(r, "window destroyed"), first(r, "call ShowCursor 1"));
}

void row_table_unchanged(std::uint32_t) {
    if (frame_buffer.pitch != 640 || frame_buffer.row_offsets.entry[479] != 479u * 1280u)
        harness::end_run(BROKEN_RULE, "the row table was rebuilt");
}

TEST(FrameCycle, RowTableBuiltOnceFromTheFirstLock) {
    const ChildRecord r = run("at 3 lock-pitch 2048\nat 5 close\n", row_table_unchanged);
    EXPECT_EQ(r.exit_code, 0) << dump(r);
    EXPECT_EQ(r.summary("presents"), 4);
    EXPECT_TRUE(r.has("pitch=2048")) << dump(r);
}

TEST(FrameCycle, FailedLockDrawsAndPresentsNothing) {
    const ChildRecord r = run("at 3 lock-fail\nat 5 close\n");
    EXPECT_EQ(r.exit_code, 0) << dump(r);
    EXPECT_EQ(r.summary("presents"), 3);
    EXPECT_EQ(r.summary("locks"), 3);
    EXPECT_EQ(violations(r, "guard-violation"), 0u) << dump(r);
    EXPECT_EQ(violations(r), 0u) << dump(r);
}

TEST(FrameCycle, LostSurfaceIsRestoredBeforeDrawing) {
    const ChildRecord r = run("at 3 lose-surface\nat 5 close\n");
    EXPECT_EQ(r.exit_code, 0) << dump(r);
    const std::size_t restore = first(r, "ddraw Restore");
    ASSERT_LT(restore, r.lines.size()) << dump(r);
    EXPECT_LT(first(r, "present 2"), restore);
    EXPECT_LT(restore, first(r, "present 3"));
    EXPECT_EQ(r.summary("presents"), 4);
}

}  // namespace
