// The song player in this process: the song files, the commands of each procedure, the
// frame that starts a pending song, the song keys and the window messages about music.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "display/display.h"
#include "music/commands.h"
#include "music/player.h"
#include "harness/harness.h"
#include "platform/win32.h"
#include "reader/content.h"
#include "reader/page_state.h"
#include "render/frame_buffer.h"
#include "shell/app.h"
#include "shell/window_procedure.h"
#include "support/state.h"

namespace music_test {
namespace {

// Lengths in bytes, song 1 first. The files are compared with issue_content, which
// write_song_files may share, so these separate numbers catch content of a wrong length that such
// a comparison would miss.
constexpr std::uint32_t SONG_LENGTHS[SONG_COUNT] = {21533, 34141, 78956};

// Songs are numbered from 1 and the array from 0, hence song - 1. The string is built with an
// explicit length, so zero bytes inside a song don't cut it short.
std::string song_bytes(std::uint32_t song) {
    const ContentBlock& block = issue_content.songs[song - 1];
    return std::string(reinterpret_cast<const char*>(block.bytes), block_length(block));
}

// Compared as a whole map with temp_files, so a missing file, an extra one or a differing byte
// each fail the test.
std::map<std::string, std::string> all_songs() {
    return {{"VRAX1.mid", song_bytes(1)}, {"VRAX2.mid", song_bytes(2)}, {"VRAX3.mid", song_bytes(3)}};
}

class Player : public ::testing::Test {
protected:
    void TearDown() override {
        harness::reset();
        reset_program_state();
    }

    // Tests with several cases call this once per pass and then count calls from zero, so they
    // rely on it beginning a new record. It returns void because the ASSERT macros need that; a
    // failed ASSERT leaves only this function, not the calling test.
    void start(std::string_view script = "") {
        reset_program_state();
        std::string errors;
        ASSERT_TRUE(harness::load_script(script, &errors)) << errors;
        create_main_window();
        ASSERT_EQ(MainWindow, harness::window());
    }

    static std::string windows_directory() {
        // Far larger than the longest directory tested (1000 characters), so the result is the
        // length without the terminating null and not a required buffer size.
        std::vector<char> buffer(8192);
        const UINT length = GetWindowsDirectoryA(buffer.data(), static_cast<UINT>(buffer.size()));
        return std::string(buffer.data(), length);
    }

    // The files in the Windows directory's TEMP folder: name -> bytes.
    static std::map<std::string, std::string> temp_files() { return harness::files_in(windows_directory() + "\\TEMP"); }

    // The recorded calls whose text begins with the given name, in the order they were made. What
    // stands before " call " in the line is cut off, and rfind with position 0 matches at the
    // start only.
    static std::vector<std::string> calls_of(std::string_view function) {
        std::vector<std::string> out;
        for (const std::string& line : harness::record_lines_of("call")) {
            const std::string call = line.substr(line.find(" call ") + 6);
            if (call.rfind(function, 0) == 0) out.push_back(call);
        }
        return out;
    }

    // The path is normalised to the %WINDIR% form, so it compares directly with song_path. A
    // paused device, none at all or more than one gives the placeholder text, which equals no
    // path.
    static std::string playing_path() {
        const auto devices = harness::mci_devices();
        if (devices.size() != 1 || devices[0].playback != harness::Playback::playing) return "(nothing playing)";
        return harness::normalise(devices[0].path);
    }
};

TEST_F(Player, WritesTheThreeSongsIntoTempOfTheWindowsDirectory) {
    start();
    write_song_files();
    // Index 0 is the program's own call with its 256-byte buffer; the fixture's windows_directory
    // asks with 8192.
    EXPECT_EQ(calls_of("GetWindowsDirectoryA").at(0).rfind("GetWindowsDirectoryA size=256 -> ", 0), 0u);
    for (std::uint32_t song = 1; song <= SONG_COUNT; ++song)
        EXPECT_EQ(block_length(issue_content.songs[song - 1]), SONG_LENGTHS[song - 1]) << "song " << song;
    EXPECT_EQ(temp_files(), all_songs());
    EXPECT_EQ(calls_of("CreateFileA").size(), 3u);
    // The record writes a path in quotes with each backslash doubled, so the literal needs four
    // where song_path needs two. The calls must come in song order, 1 to 3.
    for (std::uint32_t song = 1; song <= SONG_COUNT; ++song)
        EXPECT_EQ(calls_of("CreateFileA").at(song - 1).rfind("CreateFileA \"%WINDIR%\\\\TEMP\\\\VRAX" +
                                                                std::to_string(song) + ".mid\"",
                                                            0),
                  0u);
    // The digit is back at 1 and the first frame is to start the song.
    EXPECT_EQ(std::string(SongPath), windows_directory() + "\\TEMP\\VRAX1.mid");
    EXPECT_EQ(song_pending, 1);
    // Writing the files only leaves the song pending; no command goes out until a frame opens it.
    EXPECT_TRUE(harness::mci_calls().empty());
}

// The Windows directory's length decides: up to 222 characters the open command of the
// longest path fits the 256-byte buffers and the songs are written; beyond, nothing is.
TEST_F(Player, WindowsDirectoryLengthDecidesWhetherSongsExist) {
    struct Case {
        std::uint32_t length;
        bool songs;
    };
    // 222 and 223 stand on either side of the limit. 255 still fits the program's 256-byte
    // directory buffer with its null, while at 256 the system call returns the size it needs
    // instead of a path. Length 0 means no setup line, so the default directory is used and its
    // length isn't checked.
    for (const Case c : {Case{0, true}, Case{100, true}, Case{222, true}, Case{223, false}, Case{230, false},
                         Case{237, false}, Case{241, false}, Case{242, false}, Case{255, false}, Case{256, false},
                         Case{300, false}, Case{1000, false}}) {
        SCOPED_TRACE("windir-length " + std::to_string(c.length));
        start(c.length == 0 ? "" : "setup windir-length " + std::to_string(c.length));
        if (c.length != 0) {
            ASSERT_EQ(windows_directory().size(), c.length);
        }
        write_song_files();
        EXPECT_EQ(temp_files(), c.songs ? all_songs() : (std::map<std::string, std::string>{}));
        EXPECT_EQ(calls_of("CreateFileA").size(), c.songs ? 3u : 0u);
        if (c.songs) {
            EXPECT_EQ(std::string(SongPath), windows_directory() + "\\TEMP\\VRAX1.mid");
        }

        const std::size_t mark = harness::mci_calls().size();
        open_song(SongPath);
        const Commands sent = sent_since(mark);
        // All five commands are sent even when the open fails. This has to be an ASSERT because
        // the next line reads index 2, the open, which follows stop and close.
        ASSERT_EQ(sent.size(), 5u) << ::testing::PrintToString(sent);
        EXPECT_EQ(sent[2].ok, c.songs) << sent[2];
        if (c.songs) {
            EXPECT_EQ(sent, opening(0, 1));
            EXPECT_EQ(playing_path(), song_path(1));
        } else {
            EXPECT_TRUE(harness::mci_devices().empty());
        }
        EXPECT_TRUE(harness::violations().empty());
    }
}

TEST_F(Player, OpenSongSendsItsFiveCommandsToTheMainWindow) {
    start();
    write_song_files();
    open_song(SongPath);
    EXPECT_EQ(sent_since(0), opening(0, 1));
    // Opened again while it plays: the old one is stopped and closed, the new one plays.
    open_song(SongPath);
    // The first open sent commands 0 to 4, so the second begins at 5. The helper opening() doesn't
    // fit here: it expects stop and close to fail, but now the alias is still open and both
    // succeed.
    EXPECT_EQ(sent_since(5), (Commands{{0, "stop bvsong", true},
                                       {0, "close bvsong", true},
                                       {0, "open " + song_path(1) + " alias bvsong", true},
                                       {0, "seek bvsong to start", true},
                                       {0, "play bvsong notify", true}}));
    EXPECT_EQ(playing_path(), song_path(1));
    // The callback of every command is the main window (the record names any other).
    for (const std::string& line : harness::record_lines_of("mci"))
        EXPECT_EQ(line.find("callback="), std::string::npos) << line;
}

TEST_F(Player, DeleteRemovesAllThreeWhicheverSongIsCurrent) {
    for (std::uint32_t current = 1; current <= SONG_COUNT; ++current) {
        SCOPED_TRACE("current song " + std::to_string(current));
        start();
        write_song_files();
        // Choosing a song changes which one is current, so the deletion must not depend on the
        // digit the path holds at that moment.
        choose_song(current);
        delete_song_files();
        EXPECT_EQ(temp_files(), (std::map<std::string, std::string>{}));
        const auto deletes = calls_of("DeleteFileA");
        ASSERT_EQ(deletes.size(), 3u);
        // " -> 1" is the nonzero result of a DeleteFileA that succeeded, so each of the three
        // files was there to delete.
        for (const std::string& call : deletes) EXPECT_NE(call.find(" -> 1"), std::string::npos) << call;
    }
}

// With the display open, run_frame is the program's own frame: a pending song is opened
// first, then the keys are acted on.
class Frames : public Player {
protected:
    // The window must exist before the display is opened on it. Writing the files comes last and
    // leaves song 1 pending, so the first run_frame of a test opens it.
    void start_frames(std::string_view script = "") {
        start(script);
        ASSERT_EQ(open_display(MainWindow, FRAME_WIDTH, FRAME_HEIGHT, 16), 1u);
        write_song_files();
    }

    // The commands one frame sent.
    static Commands frame() {
        const std::size_t mark = harness::mci_calls().size();
        run_frame();
        return sent_since(mark);
    }

    // Calls the window procedure directly, without a message queue, so what the handler sends at
    // once is seen apart from what the next frame sends.
    static Commands message(UINT id, WPARAM wparam, LPARAM lparam = 0) {
        const std::size_t mark = harness::mci_calls().size();
        window_procedure(MainWindow, id, wparam, lparam);
        return sent_since(mark);
    }
};

TEST_F(Frames, FirstFrameStartsSongOneAndLaterFramesLeaveItPlaying) {
    start_frames();
    // The frame number stays 0 in all these expectations, however many times run_frame is called
    // here.
    EXPECT_EQ(frame(), opening(0, 1));
    EXPECT_EQ(song_pending, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frame(), Commands{});
    EXPECT_EQ(playing_path(), song_path(1));
}

TEST_F(Frames, OnlyASuccessfulEndMovesToTheNextSong) {
    // MCI_NOTIFY_SUCCESSFUL is 1. The codes 3 and 0x101 both have that bit set, and 0x101 also has
    // 1 as its low byte, so they show that the whole value is compared and not a part of it.
    for (const WPARAM code : {WPARAM{0}, MCI_NOTIFY_SUPERSEDED, MCI_NOTIFY_ABORTED, MCI_NOTIFY_FAILURE, WPARAM{3},
                              WPARAM{0x10}, WPARAM{0x101}}) {
        SCOPED_TRACE("notify code " + std::to_string(code));
        start_frames();
        frame();
        EXPECT_EQ(message(MM_MCINOTIFY, code, 1), Commands{});
        EXPECT_EQ(song_pending, 0);
        EXPECT_EQ(frame(), Commands{});
        EXPECT_EQ(playing_path(), song_path(1));
    }
}

TEST_F(Frames, EachSuccessfulEndClosesTheSongAndTheNextFrameStartsTheNext) {
    start_frames();
    frame();
    // Starting from song 1, the list passes 3, wraps to 1 and goes on to 2, so the count works
    // after the wrap as well.
    for (const std::uint32_t next : {2u, 3u, 1u, 2u}) {
        SCOPED_TRACE("to song " + std::to_string(next));
        // The message closes the song and marks the next as pending; the opening waits for the
        // frame. By then the alias is gone, which is why the stop and close inside opening() fail.
        // The last argument stays 1 for every song, and each end is still accepted.
        EXPECT_EQ(message(MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 1), closing(0, true));
        EXPECT_EQ(song_pending, 1);
        EXPECT_EQ(frame(), opening(0, next));
        EXPECT_EQ(playing_path(), song_path(next));
    }
}

// Keys pressed before one frame: what that frame sends, and which song the next frame opens.
struct KeyCase {
    const char* name;
    std::uint32_t page;
    std::vector<int> keys;
    // What the keys send at once: a stop and a close for each key that acts, and no open.
    Commands in_the_frame;
    std::uint32_t next_song;   // 0: the next frame opens nothing
    std::uint32_t playing;     // the song playing after both frames; 0: none
};

// Makes a failing case print its name instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const KeyCase& c) { return out << c.name; }

// Frames already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class SongKeys : public Frames, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(SongKeys, ActInTheFrameAndTheNextFrameStartsTheChosenSong) {
    const KeyCase& c = GetParam();
    start_frames();
    frame();   // song 1 plays
    // Set after the first frame, so song 1 already plays whatever page the case names.
    page_state.page = c.page;
    // The virtual-key codes of the digits equal their characters, so '1' can be passed as it is.
    // No key-up follows, yet the later frames expect no second reaction: a key acts once per
    // press.
    for (const int key : c.keys) window_procedure(MainWindow, WM_KEYDOWN, static_cast<WPARAM>(key), 1);
    EXPECT_EQ(frame(), c.in_the_frame);
    // A frame opens a pending song before it looks at the keys, so a song chosen by a key can't
    // start until the frame after.
    EXPECT_EQ(frame(), c.next_song == 0 ? Commands{} : opening(0, c.next_song));
    EXPECT_EQ(frame(), Commands{});
    if (c.playing != 0) {
        EXPECT_EQ(playing_path(), song_path(c.playing));
    } else {
        EXPECT_TRUE(harness::mci_devices().empty());
    }
}

const Commands STOPPED = closing(0, true);
// For two keys in one frame: the first closes the playing song, the second sends the same pair
// with nothing open. Keys 1 and 2 therefore give ok, ok, fails, fails.
const Commands STOPPED_THEN_NOTHING_OPEN = closing(0, true) + closing(0, false);

// With several keys in one frame the highest song number wins, whatever the order of pressing: 3,
// 1, 2 gives song 3 and six commands, of which only the first two succeed. Key 4 sends its stop
// and close but doesn't cancel a song chosen in the same frame. Where a key has no effect, as on
// the credits, the last field is 1 because song 1 plays on.
INSTANTIATE_TEST_SUITE_P(
    MenuAndCredits, SongKeys,
    ::testing::Values(KeyCase{"key1_restarts_song1", PAGE_MENU, {'1'}, STOPPED, 1, 1},
                      KeyCase{"key2", PAGE_MENU, {'2'}, STOPPED, 2, 2},
                      KeyCase{"key3", PAGE_MENU, {'3'}, STOPPED, 3, 3},
                      KeyCase{"key2_on_an_article", PAGE_FIRST_ARTICLE + 4, {'2'}, STOPPED, 2, 2},
                      KeyCase{"keys1and2_give_song2", PAGE_MENU, {'1', '2'}, STOPPED_THEN_NOTHING_OPEN, 2, 2},
                      KeyCase{"keys1_2_3_give_song3", PAGE_MENU, {'3', '1', '2'},
                              STOPPED_THEN_NOTHING_OPEN + closing(0, false), 3, 3},
                      KeyCase{"keys3and4_still_song3", PAGE_MENU, {'3', '4'}, STOPPED_THEN_NOTHING_OPEN, 3, 3},
                      KeyCase{"keys2and4_still_song2", PAGE_MENU, {'4', '2'}, STOPPED_THEN_NOTHING_OPEN, 2, 2},
                      KeyCase{"key4_stops_the_music", PAGE_MENU, {'4'}, STOPPED, 0, 0},
                      KeyCase{"key5_is_no_song_key", PAGE_MENU, {'5'}, Commands{}, 0, 1},
                      KeyCase{"key1_on_the_credits", PAGE_CREDITS, {'1'}, Commands{}, 0, 1},
                      KeyCase{"key2_on_the_credits", PAGE_CREDITS, {'2'}, Commands{}, 0, 1},
                      KeyCase{"key3_on_the_credits", PAGE_CREDITS, {'3'}, Commands{}, 0, 1},
                      KeyCase{"key4_on_the_credits", PAGE_CREDITS, {'4'}, Commands{}, 0, 1},
                      KeyCase{"keys2and4_on_the_credits", PAGE_CREDITS, {'2', '4'}, Commands{}, 0, 1}),
    [](const ::testing::TestParamInfo<KeyCase>& param_info) { return std::string(param_info.param.name); });

TEST_F(Frames, OnTheCreditsTheSongsStillFollowEachOther) {
    start_frames();
    frame();
    // The page holds back the song keys only; the end-of-song message and the pending open work
    // the same on every page tested.
    page_state.page = PAGE_CREDITS;
    EXPECT_EQ(message(MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 1), closing(0, true));
    EXPECT_EQ(frame(), opening(0, 2));
    EXPECT_EQ(message(MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 2), closing(0, true));
    EXPECT_EQ(frame(), opening(0, 3));
}

// Away and back: the song pauses and goes on where it was, without a new start.
TEST_F(Frames, BackgroundPausesAndForegroundPlaysOnFromThePosition) {
    start_frames();
    frame();
    EXPECT_EQ(message(WM_ACTIVATEAPP, 0), pausing(0, true));
    // An ASSERT, because the next line reads the first device.
    ASSERT_EQ(harness::mci_devices().size(), 1u);
    EXPECT_EQ(harness::mci_devices()[0].playback, harness::Playback::paused);
    EXPECT_EQ(message(WM_ACTIVATEAPP, 1), resuming(0, true));
    EXPECT_EQ(playing_path(), song_path(1));
    // Resuming sends play without the seek to start that opening() contains, so the position is
    // kept.
    EXPECT_FALSE(harness::mci_devices()[0].at_start);
    EXPECT_EQ(harness::mci_devices()[0].id, 1u) << "the same device, not a new open";
    EXPECT_EQ(frame(), Commands{});
    // A song left pending here would be opened again from its beginning by the next frame.
    EXPECT_EQ(song_pending, 0);
}

// After key 4 nothing is open: away and back send pause and play, both fail, and the music
// stays off until a song key.
TEST_F(Frames, AfterKey4TheMusicStaysOffUntilASongKey) {
    start_frames();
    frame();
    window_procedure(MainWindow, WM_KEYDOWN, '4', 1);
    EXPECT_EQ(frame(), closing(0, true));
    // Pause and play are sent without regard to whether a song is open; with the alias closed they
    // fail and nothing else follows.
    EXPECT_EQ(message(WM_ACTIVATEAPP, 0), pausing(0, false));
    EXPECT_EQ(message(WM_ACTIVATEAPP, 1), resuming(0, false));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frame(), Commands{});
    EXPECT_TRUE(harness::mci_devices().empty());
    window_procedure(MainWindow, WM_KEYDOWN, '3', 1);
    // A song key sends its stop and close even in silence, so both fail before the next frame
    // opens song 3.
    EXPECT_EQ(frame(), closing(0, false));
    EXPECT_EQ(frame(), opening(0, 3));
    EXPECT_EQ(playing_path(), song_path(3));
}

// Without a MIDI device every open fails once per reason and is never tried again alone.
TEST_F(Frames, WithoutAMidiDeviceEveryOpenFailsAndNothingIsRetried) {
    start_frames("setup no-midi");
    EXPECT_EQ(frame(), opening(0, 1, false));
    // The failed open has still used up the pending mark; otherwise each of these frames would
    // send the five commands again.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frame(), Commands{});
    window_procedure(MainWindow, WM_KEYDOWN, '2', 1);
    EXPECT_EQ(frame(), closing(0, false));
    EXPECT_EQ(frame(), opening(0, 2, false));
    EXPECT_EQ(frame(), Commands{});
    EXPECT_EQ(message(WM_ACTIVATEAPP, 0), pausing(0, false));
    EXPECT_EQ(message(WM_ACTIVATEAPP, 1), resuming(0, false));
    EXPECT_EQ(frame(), Commands{});
    // The failures stay silent: no message box, and the song files are written and kept as they
    // are with a device.
    EXPECT_TRUE(harness::boxes().empty());
    EXPECT_EQ(temp_files(), all_songs());
}

}  // namespace
}  // namespace music_test
