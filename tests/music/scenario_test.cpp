// The music through the whole program in a child process: from start-up through frames,
// keys, ends of songs and activation to each way of ending.  While the reader runs, every
// present checks that the song files hold the songs' bytes; at the end they must be gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "music/commands.h"
#include "harness/harness.h"
#include "reader/content.h"
#include "shell/app.h"

namespace music_test {
namespace {

using harness::ChildRecord;

constexpr int BROKEN_RULE = 41;   // exit code of a child whose check at a present failed

// Whether the songs are to exist while the reader runs (false: TEMP stays empty).
bool songs_expected = true;

void check_song_files(std::uint32_t frame) {
    const std::string temp = harness::windows_directory() + "\\TEMP";
    if (!songs_expected) {
        if (!harness::files_in(temp).empty())
            harness::end_run(BROKEN_RULE, "a file in TEMP at frame " + std::to_string(frame));
        return;
    }
    for (std::uint32_t song = 1; song <= SONG_COUNT; ++song) {
        const ContentBlock& block = issue_content.songs[song - 1];
        const std::string want(reinterpret_cast<const char*>(block.bytes), block_length(block));
        if (harness::file_bytes(temp + "\\VRAX" + std::to_string(song) + ".mid") != want)
            harness::end_run(BROKEN_RULE,
                              "song file " + std::to_string(song) + " differs at frame " + std::to_string(frame));
    }
}

ChildRecord run(const std::string& script, bool songs = true) {
    songs_expected = songs;
    return harness::run_in_child(script, [] {
        harness::on_present = check_song_files;
        program_entry();
    });
}

std::string dump(const ChildRecord& r) {
    std::string out;
    for (const std::string& line : r.lines) out += line + "\n";
    return out;
}

std::size_t index_of(const ChildRecord& r, std::string_view text, bool last = false) {
    std::size_t found = r.lines.size();
    for (std::size_t i = 0; i < r.lines.size(); ++i)
        if (r.lines[i].find(text) != std::string::npos) {
            found = i;
            if (!last) break;
        }
    return found;
}

// What holds after every run: the program ended itself, nothing left open, every command to
// the main window; with songs, each file written once before the first frame and deleted
// after the last command, and nothing created after that.
void expect_clean_end(const ChildRecord& r, bool songs) {
    EXPECT_EQ(r.exit_code, 0) << dump(r);
    EXPECT_TRUE(r.has("call ExitProcess 0")) << dump(r);
    EXPECT_TRUE(r.has("files open=0 mci-open=0")) << dump(r);
    EXPECT_EQ(r.summary("violations"), 0) << dump(r);
    EXPECT_TRUE(r.containing("callback=").empty()) << dump(r);
    EXPECT_EQ(r.containing("GetWindowsDirectoryA size=256 ").size(), 1u) << dump(r);
    const std::size_t exit_line = index_of(r, "call ExitProcess");
    // A frame that opens a song begins with it: its stop and close come right after the
    // frame's start (notifications they cause aside).
    for (std::size_t k = 0; k < r.lines.size(); ++k) {
        if (r.lines[k].find(" mci \"open ") == std::string::npos) continue;
        std::vector<std::string> before;
        for (std::size_t i = k; i-- > 0 && before.size() < 3;)
            if (r.lines[i].find(" mci-notify ") == std::string::npos) before.push_back(r.lines[i]);
        ASSERT_EQ(before.size(), 3u) << dump(r);
        const std::string frame = r.lines[k].substr(0, r.lines[k].find(" mci "));
        EXPECT_EQ(before[2], frame + " start") << r.lines[k] << "\n" << dump(r);
        EXPECT_EQ(before[1].rfind(frame + " mci \"stop bvsong\"", 0), 0u) << r.lines[k] << "\n" << dump(r);
        EXPECT_EQ(before[0].rfind(frame + " mci \"close bvsong\"", 0), 0u) << r.lines[k] << "\n" << dump(r);
    }
    if (!songs) {
        EXPECT_TRUE(r.containing("call CreateFileA").empty()) << dump(r);
        return;
    }
    const std::size_t first_frame = index_of(r, "frame 1 start");
    const std::size_t last_create = index_of(r, "call CreateFileA", true);
    const std::size_t last_command = index_of(r, " mci \"", true);
    for (std::uint32_t song = 1; song <= SONG_COUNT; ++song) {
        const std::string name = "%WINDIR%\\\\TEMP\\\\VRAX" + std::to_string(song) + ".mid\"";
        SCOPED_TRACE("song " + std::to_string(song));
        EXPECT_EQ(r.containing("CreateFileA \"" + name).size(), 1u) << dump(r);
        EXPECT_LT(index_of(r, "CreateFileA \"" + name), first_frame);
        const auto deleted = r.containing("DeleteFileA \"" + name + " -> 1");
        ASSERT_EQ(deleted.size(), 1u) << dump(r);
        const std::size_t at = index_of(r, "DeleteFileA \"" + name + " -> 1");
        EXPECT_GT(at, last_create);
        EXPECT_GT(at, last_command);
        EXPECT_LT(at, exit_line);
    }
}

// ---- what the player sends, run by run ------------------------------------------------

struct MusicCase {
    const char* name;
    std::string script;
    Commands commands;
    long long boxes;
    long long frames_without_present = 0;   // 1 when the end comes inside a frame, before it draws
};

std::ostream& operator<<(std::ostream& out, const MusicCase& run) { return out << run.name; }

class MusicRun : public ::testing::TestWithParam<MusicCase> {};

TEST_P(MusicRun, SendsExactlyTheseCommands) {
    const MusicCase& c = GetParam();
    const ChildRecord r = run(c.script);
    expect_clean_end(r, true);
    EXPECT_EQ(sent_in(r), c.commands) << dump(r);
    EXPECT_EQ(r.summary("boxes"), c.boxes);
    // The reader went on drawing every frame.
    EXPECT_EQ(r.summary("presents").value_or(-1) + c.frames_without_present, r.summary("frames-started"));
}

// The window closed while active: as on Windows, DestroyWindow first takes the activation
// away (the player pauses), then the program stops and closes the song.
Commands closing_window(std::uint32_t frame, bool open) { return pausing(frame, open) + closing(frame, open); }

// Events "at F" happen before frame F starts: the record puts them in frame F - 1.  The
// activation by ShowWindow plays before anything is open (frame 0).
INSTANTIATE_TEST_SUITE_P(
    Scenarios, MusicRun,
    ::testing::Values(
        MusicCase{"first_frame_opens_song1", "at 3 close\n", resuming(0, false) + opening(1, 1) + closing_window(2, true), 0},
        MusicCase{"ends_of_songs_cycle_1_2_3_1", "at 3 song-end\nat 5 song-end\nat 7 song-end\nat 9 close\n",
            resuming(0, false) + opening(1, 1) + closing(2, true) + opening(3, 2) + closing(4, true) +
                opening(5, 3) + closing(6, true) + opening(7, 1) + closing_window(8, true),
            0},
        MusicCase{"notify_superseded_is_ignored", "at 3 notify 2\nat 5 close\n",
            resuming(0, false) + opening(1, 1) + closing_window(4, true), 0},
        MusicCase{"notify_aborted_is_ignored", "at 3 notify 4\nat 5 close\n",
            resuming(0, false) + opening(1, 1) + closing_window(4, true), 0},
        MusicCase{"notify_failure_is_ignored", "at 3 notify 8\nat 5 close\n",
            resuming(0, false) + opening(1, 1) + closing_window(4, true), 0},
        MusicCase{"key1_restarts_song1", "at 3 key-down 1\nat 4 key-up 1\nat 6 close\n",
            resuming(0, false) + opening(1, 1) + closing(3, true) + opening(4, 1) + closing_window(5, true), 0},
        MusicCase{"key2_starts_song2", "at 3 key-down 2\nat 4 key-up 2\nat 6 close\n",
            resuming(0, false) + opening(1, 1) + closing(3, true) + opening(4, 2) + closing_window(5, true), 0},
        MusicCase{"key3_starts_song3", "at 3 key-down 3\nat 4 key-up 3\nat 6 close\n",
            resuming(0, false) + opening(1, 1) + closing(3, true) + opening(4, 3) + closing_window(5, true), 0},
        MusicCase{"keys1and2_in_one_frame_give_song2",
            "at 3 key-down 1\nat 3 key-down 2\nat 4 key-up 1\nat 4 key-up 2\nat 6 close\n",
            resuming(0, false) + opening(1, 1) + closing(3, true) + closing(3, false) + opening(4, 2) +
                closing_window(5, true),
            0},
        MusicCase{"keys3and4_in_one_frame_still_give_song3",
            "at 3 key-down 3\nat 3 key-down 4\nat 4 key-up 3\nat 4 key-up 4\nat 6 close\n",
            resuming(0, false) + opening(1, 1) + closing(3, true) + closing(3, false) + opening(4, 3) +
                closing_window(5, true),
            0},
        MusicCase{"key4_silences_until_a_song_key",
            "at 3 key-down 4\nat 4 key-up 4\nat 6 deactivate\nat 7 activate\nat 9 song-end\n"
            "at 11 key-down 2\nat 12 key-up 2\nat 14 close\n",
            resuming(0, false) + opening(1, 1) + closing(3, true) + pausing(5, false) + resuming(5, false) +
                closing(11, false) + opening(12, 2) + closing_window(13, true),
            0},
        MusicCase{"song_key_then_away_and_back_opens_before_the_restore",
            "at 3 key-down 2\nat 4 key-up 2\nat 4 deactivate\nat 5 activate\nat 7 close\n",
            resuming(0, false) + opening(1, 1) + closing(3, true) + pausing(3, false) + resuming(3, false) +
                opening(4, 2) + closing_window(6, true),
            0},
        MusicCase{"background_pauses_foreground_plays_on",
            "at 3 deactivate\nat 4 activate\nat 6 song-end\nat 8 close\n",
            resuming(0, false) + opening(1, 1) + pausing(2, true) + resuming(2, true) + closing(5, true) +
                opening(6, 2) + closing_window(7, true),
            0},
        MusicCase{"credits_ignore_song_keys_but_songs_follow_each_other",
            "at 2 key-down esc\nat 3 key-up esc\nat 4 key-down 2\nat 5 key-up 2\nat 6 key-down 4\n"
            "at 7 key-up 4\nat 9 song-end\nat 11 key-down esc\n",
            resuming(0, false) + opening(1, 1) + closing(8, true) + opening(9, 2) + closing(11, true), 1, 1},
        MusicCase{"without_midi_every_open_fails_once_per_reason",
            "setup no-midi\nat 3 key-down 2\nat 4 key-up 2\nat 6 song-end\nat 7 deactivate\nat 8 activate\n"
            "at 10 close\n",
            resuming(0, false) + opening(1, 1, false) + closing(3, false) + opening(4, 2, false) +
                pausing(6, false) + resuming(6, false) + closing_window(9, false),
            0}),
    [](const ::testing::TestParamInfo<MusicCase>& param_info) { return std::string(param_info.param.name); });

// ---- the ways of ending ------------------------------------------------------------------

struct Ending {
    std::string name;
    std::string script;
    std::uint32_t song;   // the song playing at the end; 0: none was ever opened
};

std::ostream& operator<<(std::ostream& out, const Ending& e) { return out << e.name; }

class Endings : public ::testing::TestWithParam<Ending> {};

TEST_P(Endings, LeaveNoSongFileBehind) {
    const Ending& c = GetParam();
    const ChildRecord r = run(c.script);
    expect_clean_end(r, true);
    const Commands sent = sent_in(r);
    ASSERT_GE(sent.size(), 2u);
    // The last two commands close whatever plays; before them the song was opened.
    EXPECT_EQ(Commands(sent.end() - 2, sent.end()), closing(sent.back().frame, c.song != 0)) << dump(r);
    if (c.song != 0) {
        std::string last_open;
        for (const Command& command : sent)
            if (command.text.rfind("open ", 0) == 0) last_open = command.text;
        EXPECT_EQ(last_open, "open " + song_path(c.song) + " alias bvsong");
    }
}

std::vector<Ending> endings() {
    std::vector<Ending> out;
    for (std::uint32_t song = 1; song <= SONG_COUNT; ++song) {
        const std::string key = std::to_string(song);
        const std::string choose = "at 2 key-down " + key + "\nat 3 key-up " + key + "\n";
        out.push_back(Ending{"esc_on_the_credits_song" + key,
                             choose + "at 4 key-down esc\nat 5 key-up esc\nat 6 key-down esc\n", song});
        out.push_back(Ending{"window_closed_song" + key, choose + "at 5 close\n", song});
    }
    out.push_back(Ending{"window_closed_after_key4", "at 2 key-down 4\nat 3 key-up 4\nat 5 close\n", 0});
    out.push_back(Ending{"display_fails_at_create", "setup fail create\n", 0});
    out.push_back(Ending{"display_fails_at_surface", "setup fail surface\n", 0});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Ways, Endings, ::testing::ValuesIn(endings()),
                         [](const ::testing::TestParamInfo<Ending>& param_info) { return param_info.param.name; });

// ---- the length of the Windows directory ------------------------------------------------------

class WindowsDirectory : public ::testing::TestWithParam<std::uint32_t> {};

// Up to 222 characters the songs play; beyond, no file is written, every open fails and the
// reader runs silent to a normal end (the 256-byte buffers are checked by AddressSanitizer in
// the sanitizer build).
TEST_P(WindowsDirectory, DecidesBetweenMusicAndASilentRun) {
    const std::uint32_t length = GetParam();
    const bool songs = length <= 222;
    const ChildRecord r = run("setup windir-length " + std::to_string(length) +
                                  "\nat 3 key-down 2\nat 4 key-up 2\nat 6 deactivate\nat 7 activate\nat 9 close\n",
                              songs);
    expect_clean_end(r, songs);
    EXPECT_EQ(r.summary("boxes"), 0);
    EXPECT_EQ(r.summary("presents"), 8) << dump(r);
    std::size_t opens = 0;
    for (const Command& command : sent_in(r)) {
        if (command.text.rfind("open ", 0) != 0) continue;
        ++opens;
        EXPECT_EQ(command.ok, songs) << command << dump(r);
    }
    EXPECT_EQ(opens, 2u) << "one at the first frame, one after key 2\n" << dump(r);
    if (!songs) {
        EXPECT_TRUE(r.containing("DeleteFileA").empty()) << dump(r);
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, WindowsDirectory, ::testing::Values(40u, 222u, 223u, 230u, 255u, 256u, 300u));

}  // namespace
}  // namespace music_test
