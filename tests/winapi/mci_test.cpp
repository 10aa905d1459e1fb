// The MCI interpreter (platform/winapi/mci_commands.h) on the headless sequencer: command
// results, device state and notifications.
#include "tests/headless/fixture.h"

namespace headless_test {
namespace {

class Music : public PlatformTest {
protected:
    void begin(std::string_view script = "") {
        start(script);
        open_window();
        song_ = harness::windows_directory() + "\\TEMP\\bvsong1.mid";
        write(song_, "MThd\0\0\0\6", 8);
    }

    static void write(const std::string& windows_path, const char* bytes, std::size_t length) {
        harness::put_file(windows_path, std::string(bytes, length));
    }

    MCIERROR send(const std::string& command) { return mciSendStringA(command.c_str(), nullptr, 0, window_); }

    std::string song_;
};

TEST_F(Music, CommandResultsFollowTheDeviceState) {
    begin();
    write(harness::windows_directory() + "\\TEMP\\text.mid", "RIFF", 4);
    struct Step {
        std::string command;
        MCIERROR result;
    };
    const std::string missing = harness::windows_directory() + "\\TEMP\\none.mid";
    const Step steps[] = {
        {"stop bvsong", 263},
        {"seek bvsong to start", 263},
        {"play bvsong notify", 263},
        {"pause bvsong", 263},
        {"close bvsong", 263},
        {"open " + missing + " alias bvsong", 275},
        {"open " + harness::windows_directory() + "\\TEMP\\text.mid alias bvsong", 296},
        {"open " + song_ + " alias bvsong", 0},
        {"open " + song_ + " alias bvsong", 289},
        {"OPEN " + song_ + " ALIAS other", 0},
        {"close other", 0},
        {"resume bvsong", 261},
        {"status bvsong mode", 261},
        {"", 267},
        {"   ", 267},
        {"open", 292},
        {"play", 292},
        {"open \"" + song_ + " alias other", 294},
        {"play bvsong from 0", 259},
        {"play bvsong wait", 259},
        {"seek bvsong to 100", 259},
        {"seek bvsong to", 273},
        {"seek bvsong", 273},
        {"seek bvsong to start", 0},
        {"play bvsong notify", 0},
        {"pause bvsong", 0},
        {"stop bvsong", 0},
        {"close bvsong", 0},
        {"stop bvsong", 263},
        // Words and names are read case-blind; open's words are checked before its file.
        {"open " + song_ + " alias bvsong notify wait", 259},
        {"open " + song_ + " type", 273},
        {"open " + song_ + " alias", 273},
        {"open C:\\notes.txt alias bvsong", 281},
        {"open " + song_ + " type cdaudio alias bvsong", 263},
        {"open \"" + song_ + "\" type sequencer alias bvsong", 0},
        {"open " + song_ + " alias BVSONG", 289},
        {"pause bvsong loudly", 259},
        {"PLAY BvSong notify", 0},
        {"seek bvsong to end", 0},
        {"close BVSONG", 0},
        {"close bvsong", 263},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(send(step.command), step.result) << step.command;
    }
    ASSERT_EQ(harness::mci_calls().size(), std::size(steps));
    EXPECT_EQ(harness::mci_calls()[7].command, "open " + song_ + " alias bvsong");
    // The record names the private folder so that records of two runs compare equal.
    const auto lines = harness::record_lines_of("mci");
    EXPECT_EQ(lines[0], "frame 0 mci \"stop bvsong\" -> 263");
    EXPECT_EQ(lines[7], "frame 0 mci \"open %WINDIR%\\\\TEMP\\\\bvsong1.mid alias bvsong\" -> 0");
}

TEST_F(Music, PlaybackStateAfterEachCommand) {
    begin();
    ASSERT_EQ(send("open " + song_ + " alias bvsong"), 0u);
    struct Step {
        const char* command;
        harness::Playback playback;
    };
    const Step steps[] = {
        {"play bvsong", harness::Playback::playing}, {"pause bvsong", harness::Playback::paused},
        {"play bvsong", harness::Playback::playing}, {"stop bvsong", harness::Playback::stopped},
        {"pause bvsong", harness::Playback::stopped}, {"seek bvsong to start", harness::Playback::stopped},
    };
    for (const Step& step : steps) {
        ASSERT_EQ(send(step.command), 0u) << step.command;
        ASSERT_EQ(harness::mci_devices().size(), 1u);
        EXPECT_EQ(harness::mci_devices()[0].playback, step.playback) << step.command;
    }
    EXPECT_TRUE(harness::mci_devices()[0].at_start);
    EXPECT_EQ(harness::mci_devices()[0].path, song_);
}

TEST_F(Music, NotificationCodes) {
    struct Case {
        std::vector<std::string> commands;   // after open and "play bvsong notify"
        bool song_end;
        std::vector<WPARAM> codes;
    };
    const Case cases[] = {
        {{}, true, {MCI_NOTIFY_SUCCESSFUL}},
        {{"stop bvsong"}, false, {MCI_NOTIFY_ABORTED}},
        {{"pause bvsong"}, false, {MCI_NOTIFY_ABORTED}},
        {{"close bvsong"}, false, {MCI_NOTIFY_ABORTED}},
        {{"seek bvsong to start"}, false, {MCI_NOTIFY_ABORTED}},
        {{"play bvsong notify"}, false, {MCI_NOTIFY_SUPERSEDED}},
        {{"play bvsong notify"}, true, {MCI_NOTIFY_SUPERSEDED, MCI_NOTIFY_SUCCESSFUL}},
        {{"play bvsong"}, true, {MCI_NOTIFY_ABORTED}},
        {{"stop bvsong"}, true, {MCI_NOTIFY_ABORTED}},   // a stopped song does not end
        {{"pause bvsong", "play bvsong notify"}, true, {MCI_NOTIFY_ABORTED, MCI_NOTIFY_SUCCESSFUL}},
        {{"stop bvsong", "stop bvsong"}, false, {MCI_NOTIFY_ABORTED}},
        {{"stop bvsong notify"}, false, {MCI_NOTIFY_ABORTED, MCI_NOTIFY_SUCCESSFUL}},
        {{"close all"}, false, {MCI_NOTIFY_ABORTED}},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& command : c.commands) {
            name += command + "; ";
        }
        SCOPED_TRACE(name + (c.song_end ? "song-end" : ""));
        begin(c.song_end ? "at 1 song-end\n" : "");
        ASSERT_EQ(send("open " + song_ + " alias bvsong"), 0u);
        const std::uint32_t id = harness::mci_devices().at(0).id;
        ASSERT_EQ(send("play bvsong notify"), 0u);
        for (const std::string& command : c.commands) {
            ASSERT_EQ(send(command), 0u) << command;
        }
        // Peeking until frame 1 starts takes the queued notifications, then frame 1's events.
        std::vector<WPARAM> codes;
        MSG message{};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            ASSERT_EQ(message.message, MM_MCINOTIFY);
            EXPECT_EQ(message.hwnd, window_);
            EXPECT_EQ(message.lParam, static_cast<LPARAM>(id));
            codes.push_back(message.wParam);
        }
        EXPECT_EQ(codes, c.codes);
        harness::reset();
    }
}

TEST_F(Music, SongEndOnlyEndsASongThatIsPlaying) {
    struct Case {
        std::vector<std::string> commands;
        bool ends;
        harness::Playback after;
    };
    const Case cases[] = {
        {{}, false, harness::Playback::stopped},
        {{"play bvsong notify"}, true, harness::Playback::stopped},
        {{"play bvsong notify", "pause bvsong"}, false, harness::Playback::paused},
        {{"play bvsong", "stop bvsong"}, false, harness::Playback::stopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commands.size());
        begin("at 1 song-end\n");
        ASSERT_EQ(send("open " + song_ + " alias bvsong"), 0u);
        for (const std::string& command : c.commands) {
            ASSERT_EQ(send(command), 0u) << command;
        }
        MSG message{};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
        const harness::MciDevice device = harness::mci_devices().at(0);
        EXPECT_EQ(device.at_end, c.ends);
        EXPECT_EQ(device.playback, c.after);
        if (c.ends) {
            // Playing again from the end is over at once.
            ASSERT_EQ(send("play bvsong notify"), 0u);
            ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
            EXPECT_EQ(message.message, MM_MCINOTIFY);
            EXPECT_EQ(message.wParam, MCI_NOTIFY_SUCCESSFUL);
            // Seeking to the start makes it playable again.
            ASSERT_EQ(send("seek bvsong to start"), 0u);
            ASSERT_EQ(send("play bvsong"), 0u);
            EXPECT_EQ(harness::mci_devices().at(0).playback, harness::Playback::playing);
        }
        harness::reset();
    }
}

// '/' separates as '\' does; without a MIDI device no song opens.
TEST_F(Music, SlashPathsAndNoMidiDevice) {
    struct Case {
        const char* script;
        MCIERROR result;
    };
    for (const Case& c : {Case{"", 0}, Case{"setup no-midi\n", 343}}) {
        SCOPED_TRACE(c.script);
        begin(c.script);
        std::string path = song_;
        for (char& ch : path) {
            if (ch == '\\') {
                ch = '/';
            }
        }
        EXPECT_EQ(send("open " + path + " alias bvsong"), c.result);
        EXPECT_EQ(harness::mci_devices().size(), c.result == 0 ? 1u : 0u);
        EXPECT_EQ(send("play bvsong"), c.result == 0 ? 0u : 263u);
        harness::reset();
    }
}

TEST_F(Music, NotificationsGoToTheCallbackWindowOfThePlay) {
    begin();
    ASSERT_EQ(send("open " + song_ + " alias bvsong"), 0u);
    ASSERT_EQ(mciSendStringA("play bvsong notify", nullptr, 0, nullptr), 0u);
    ASSERT_EQ(send("stop bvsong"), 0u);
    // No callback window: the notification has nowhere to go.
    EXPECT_EQ(harness::queued_messages(), 0u);
    EXPECT_FALSE(harness::record_lines_of("drop").empty());
}

}  // namespace
}  // namespace headless_test
