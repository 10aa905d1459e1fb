// What each window message leaves in the program's state.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <string>

#include "display/display.h"
#include "music/player.h"
#include "harness/harness.h"
#include "shell/app.h"
#include "shell/window_procedure.h"
#include "support/state.h"

namespace {

// Calls window_procedure directly, with no message loop in between, then reads the program's
// globals and the calls the harness recorded. Each test starts from reset globals, an empty script
// and a newly created main window.
class WindowProcedure : public ::testing::Test {
protected:
    void SetUp() override {
        reset_program_state();
        std::string errors;
        ASSERT_TRUE(harness::load_script("", &errors)) << errors;
        create_main_window();
    }
    void TearDown() override { harness::reset(); }
    static LRESULT send(UINT message, WPARAM wparam, LPARAM lparam = 0) {
        return window_procedure(MainWindow, message, wparam, lparam);
    }
    static std::vector<std::string> commands() {
        std::vector<std::string> out;
        for (const auto& call : harness::mci_calls()) out.push_back(call.command);
        return out;
    }
};

TEST_F(WindowProcedure, KeysSetAndClearTheirEntry) {
    send(WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(key_state.entry[VK_DOWN], 1);
    // Bit 30 of the lparam marks a key that was already down; the entry must stay 1 and not count
    // up.
    send(WM_KEYDOWN, VK_DOWN, 0x40000000);   // auto-repeat: the same
    EXPECT_EQ(key_state.entry[VK_DOWN], 1);
    send(WM_KEYUP, VK_DOWN);
    EXPECT_EQ(key_state.entry[VK_DOWN], 0);
    send(WM_KEYUP, VK_DOWN);   // a key-up for a cleared entry leaves it at 0
    EXPECT_EQ(key_state.entry[VK_DOWN], 0);
    EXPECT_TRUE(harness::default_calls().empty());
}

TEST_F(WindowProcedure, CodesOf256AndMoreAreNotWritten) {
    const KeyStateTable before = key_state;
    // 256 is the first code past the entries, and 0x10028 has the code of VK_DOWN, 0x28, in its
    // low byte.
    for (WPARAM code : {WPARAM{256}, WPARAM{0x1FF}, WPARAM{0x10028}}) {
        send(WM_KEYDOWN, code);
        send(WM_KEYUP, code);
    }
    EXPECT_EQ(std::memcmp(&before, &key_state, sizeof key_state), 0);
}

TEST_F(WindowProcedure, SystemKeysAndCharactersGoToTheDefault) {
    for (UINT message : {WM_SYSKEYDOWN, WM_SYSKEYUP, WM_CHAR, WM_SYSCHAR}) send(message, VK_DOWN, 7);
    EXPECT_EQ(key_state.entry[VK_DOWN], 0);
    ASSERT_EQ(harness::default_calls().size(), 4u);
    EXPECT_EQ(harness::default_calls()[0].message, WM_SYSKEYDOWN);
    EXPECT_EQ(harness::default_calls()[0].wparam, WPARAM{VK_DOWN});
    // 7 differs from the default lparam of 0, so a dropped argument would show.
    EXPECT_EQ(harness::default_calls()[0].lparam, 7);
}

TEST_F(WindowProcedure, ActivationStoresItsValueAndPausesOrResumes) {
    send(WM_ACTIVATEAPP, 0);
    EXPECT_EQ(AppActive, 0u);
    // 5 instead of 1 shows that the wparam is stored as it is, not reduced to 0 or 1.
    send(WM_ACTIVATEAPP, 5);
    EXPECT_EQ(AppActive, 5u);
    EXPECT_EQ(commands(), (std::vector<std::string>{"pause bvsong", "play bvsong notify"}));
    EXPECT_TRUE(harness::default_calls().empty()) << "activation is handled, not passed on";
    // Both commands fail here, yet both were sent and AppActive was stored: the handler does not
    // depend on their result.
    for (const auto& call : harness::mci_calls()) EXPECT_EQ(call.result != 0, true) << "no song is open";
}

TEST_F(WindowProcedure, OnlyASuccessfulEndOfSongMovesOn) {
    write_song_files();
    song_pending = 0;
    // None of these three codes may touch the song: the flag stays 0, no command goes out, and
    // each message goes on to the default procedure.
    for (WPARAM code : {MCI_NOTIFY_SUPERSEDED, MCI_NOTIFY_ABORTED, MCI_NOTIFY_FAILURE}) send(MM_MCINOTIFY, code, 1);
    EXPECT_EQ(song_pending, 0);
    EXPECT_EQ(harness::default_calls().size(), 3u);
    EXPECT_TRUE(commands().empty());
    send(MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 1);
    EXPECT_EQ(song_pending, 1);
    EXPECT_EQ(SongPath[music_player.digit_index], '2');
    // The handler moves the digit on, then leaves the old song stopped and closed. It sends no
    // open or play itself; what remains is song_pending at 1.
    EXPECT_EQ(commands(), (std::vector<std::string>{"stop bvsong", "close bvsong"}));
    EXPECT_EQ(harness::default_calls().size(), 3u);
}

// The cycle 1, 2, 3, 1; any other digit starts it again at 1.
TEST_F(WindowProcedure, EachSuccessfulEndAdvancesTheSongDigit) {
    write_song_files();
    // A reference into SongPath: writing it chooses the song that is said to have ended, and
    // reading it after the message gives the next one.
    char& digit = SongPath[music_player.digit_index];
    for (const auto& [from, to] : {std::pair{'1', '2'}, std::pair{'2', '3'}, std::pair{'3', '1'}, std::pair{'7', '1'},
                                  std::pair{'x', '1'}}) {
        digit = from;
        // Cleared in every round, so that the 1 expected below can come only from this round's
        // message.
        song_pending = 0;
        send(MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 1);
        EXPECT_EQ(digit, to) << "after " << from;
        EXPECT_EQ(song_pending, 1);
    }
}

TEST_F(WindowProcedure, DestroyReleasesTheDisplayAndPostsQuit) {
    // The display must be open first, or there would be nothing to release and the null checks
    // would prove nothing.
    ASSERT_EQ(open_display(MainWindow, 640, 480, 16), 1u);
    send(WM_DESTROY, 0);
    EXPECT_EQ(display.device, nullptr);
    EXPECT_EQ(display.primary, nullptr);
    EXPECT_TRUE(harness::quit_pending());
    EXPECT_EQ(harness::objects().devices_alive, 0u);
    EXPECT_EQ(harness::objects().primaries_alive, 0u);
    EXPECT_TRUE(harness::default_calls().empty()) << "WM_DESTROY is handled, not passed on";
    EXPECT_TRUE(harness::record_lines_of("call PostQuitMessage 0").size() == 1);
}

// The size field is set before every lock, whatever the last lock left in it.
TEST_F(WindowProcedure, EveryLockStartsFromTheRecordSize) {
    ASSERT_EQ(open_display(MainWindow, 640, 480, 16), 1u);
    for (int frame = 0; frame < 3; ++frame) {
        // Spoils the field, so that the size read below must have been written during this round's
        // lock_frame call.
        display.lock_desc.dwSize = 0;
        ASSERT_EQ(lock_frame(), 1u) << frame;
        EXPECT_EQ(display.lock_desc.dwSize, sizeof(DDSURFACEDESC));
        unlock_frame();
    }
}

TEST_F(WindowProcedure, OtherMessagesPassOnUnchangedWithTheirResult) {
    const LRESULT result = send(0x0400, 0x1234, -99);
    ASSERT_EQ(harness::default_calls().size(), 1u);
    EXPECT_EQ(harness::default_calls()[0].message, 0x0400u);
    EXPECT_EQ(harness::default_calls()[0].wparam, WPARAM{0x1234});
    EXPECT_EQ(harness::default_calls()[0].lparam, -99);
    EXPECT_EQ(result, 0);
    // WM_CLOSE is left to the default, which destroys the window.
    send(WM_CLOSE, 0);
    // Destroying the window sends WM_DESTROY back into window_procedure, whose handler posts the
    // quit; that is why one WM_CLOSE leaves both conditions true.
    EXPECT_TRUE(harness::window_destroyed());
    EXPECT_TRUE(harness::quit_pending());
}

}  // namespace
