// The MCI interpreter on FluidSynth with SDL's dummy audio driver: the commands the song
// player sends, the notices they post, and a reader without music.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "music/player.h"
#include "platform/sdl/music.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/winapi/mci_commands.h"
#include "tests/sdl/sdl_fixture.h"

namespace {

using sdl_platform::Mode;
using sdl_platform::music_state;

constexpr const char* SMALL_FONT = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr int TICKS_PER_QUARTER = 480;   // at the default tempo a quarter note lasts 0.5 s

// A format-0 MIDI file: `quarters` notes of a quarter each, then the end of the track.
std::vector<unsigned char> midi_song(int quarters) {
    std::vector<unsigned char> track;
    for (int i = 0; i < quarters; ++i) {
        const int key = 0x3C + i % 12;
        for (const int b : {0x00, 0x90, key, 0x64}) track.push_back(static_cast<unsigned char>(b));
        for (const int b : {0x83, 0x60, 0x80, key, 0x40}) track.push_back(static_cast<unsigned char>(b));
    }
    for (const int b : {0x00, 0xFF, 0x2F, 0x00}) track.push_back(static_cast<unsigned char>(b));
    std::vector<unsigned char> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    const auto length = static_cast<std::uint32_t>(track.size());
    for (const int shift : {24, 16, 8, 0}) file.push_back(static_cast<unsigned char>(length >> shift));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

// Writes bytes into the private folder's TEMP; answers the Windows path.
std::string windows_directory() {
    char folder[256] = {};
    return GetWindowsDirectoryA(folder, sizeof folder) == 0 ? std::string() : std::string(folder);
}

std::string write_song(const std::string& name, const std::vector<unsigned char>& bytes) {
    const std::string folder = windows_directory();
    std::FILE* file = std::fopen((folder + "/TEMP/" + name).c_str(), "wb");
    if (file == nullptr) return "";
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return folder + "\\TEMP\\" + name;
}

MCIERROR send(const std::string& command) { return mciSendStringA(command.c_str(), nullptr, 0, sdl_test::test_window()); }

bool is_notice(const MSG& message) { return message.message == MM_MCINOTIFY; }

// How the device opened under `alias` stands, read from the sequencer's record with the
// audio callback held off.
struct DeviceStatus {
    bool open = false;
    Mode mode = Mode::stopped;
    int tick = 0;          // the player's position
    int total_ticks = 0;   // 0 until the song has been loaded (at its first play)
    bool at_end = false;
    bool notify_pending = false;
    DWORD id = 0;
};

DeviceStatus status(const std::string& alias) {
    const SDL_AudioDeviceID audio = music_state.audio;
    if (audio != 0) SDL_LockAudioDevice(audio);
    DeviceStatus result;
    for (const auto& device : music_state.devices) {
        if (!winapi::same_name(device->alias, alias)) continue;
        result = {true,
                  device->mode,
                  fluid_player_get_current_tick(device->player),
                  fluid_player_get_total_ticks(device->player),
                  device->at_end,
                  device->notify_pending,
                  device->id};
        break;
    }
    if (audio != 0) SDL_UnlockAudioDevice(audio);
    return result;
}

class SdlMusic : public ::testing::Test {
protected:
    void SetUp() override {
        setenv(sdl_platform::SOUND_FONT_VARIABLE, SMALL_FONT, 1);
        sdl_test::test_window();
        short_song = write_song("short.mid", midi_song(1));
        long_song = write_song("long.mid", midi_song(16));
        ASSERT_FALSE(short_song.empty());
    }
    void TearDown() override {
        send("close all");
        sdl_platform::shut_down_music();
        sdl_test::received().clear();
    }
    // The next notice posted to the window (MSG with message 0 when none came in 5 s).
    MSG next_notice() {
        MSG notice{};
        sdl_test::pump_until(
            [&notice](const MSG& m) {
                if (is_notice(m)) notice = m;
                return is_notice(m);
            },
            5000);
        return notice;
    }
    std::string short_song;
    std::string long_song;
};

// The sequencer on FluidSynth behind the interpreter: songs read from real files (none
// there, or no MIDI file in it, are MCI's errors), and every command on them answered (the
// interpreter's own rules are the model's: tests/winapi/mci_test.cpp).
TEST_F(SdlMusic, RealFilesOpenAndEveryCommandOnThemIsAnswered) {
    const std::string missing = windows_directory() + "\\TEMP\\missing.mid";
    const std::string not_midi = write_song("text.mid", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    struct Case {
        std::string command;
        MCIERROR result;
    };
    const Case cases[] = {
        {"open " + missing + " alias bvsong", 275},
        {"open " + not_midi + " alias bvsong", 296},
        {"open " + short_song + " alias bvsong", 0},
        {"open " + long_song + " alias BVSONG", 289},
        {"seek bvsong to start", 0},
        {"play bvsong notify", 0},
        {"pause bvsong", 0},
        {"play bvsong", 0},
        {"stop bvsong", 0},
        {"seek bvsong to end", 0},
        {"open \"" + long_song + "\" type sequencer alias other", 0},
        {"close other", 0},
        {"close bvsong", 0},
        {"stop bvsong", 263},
    };
    for (const Case& c : cases) EXPECT_EQ(send(c.command), c.result) << c.command;
}

TEST_F(SdlMusic, TheEndOfASongIsNoticedAndTheNextOpenPlays) {
    ASSERT_EQ(send("open " + short_song + " alias tune"), 0u);
    const DWORD id = status("tune").id;
    ASSERT_EQ(send("seek tune to start"), 0u);
    ASSERT_EQ(send("play tune notify"), 0u);
    const MSG notice = next_notice();
    ASSERT_EQ(notice.message, MM_MCINOTIFY) << "no notice within 5 s";
    EXPECT_EQ(notice.wParam, MCI_NOTIFY_SUCCESSFUL);
    EXPECT_EQ(notice.lParam, static_cast<LPARAM>(id));
    const DeviceStatus ended = status("tune");
    EXPECT_EQ(ended.mode, Mode::stopped);
    EXPECT_TRUE(ended.at_end);
    EXPECT_EQ(ended.total_ticks, TICKS_PER_QUARTER);
    EXPECT_GE(ended.tick, ended.total_ticks);

    // As the player does it: close, open the next, play from the start.
    ASSERT_EQ(send("stop tune"), 0u);
    ASSERT_EQ(send("close tune"), 0u);
    ASSERT_EQ(send("open " + long_song + " alias tune"), 0u);
    ASSERT_EQ(send("seek tune to start"), 0u);
    ASSERT_EQ(send("play tune notify"), 0u);
    sdl_test::pump_until([](const MSG&) { return false; }, 300);
    const DeviceStatus playing = status("tune");
    EXPECT_EQ(playing.mode, Mode::playing);
    EXPECT_GT(playing.tick, 0);
    EXPECT_LT(playing.tick, playing.total_ticks);
    EXPECT_NE(playing.id, id);
}

TEST_F(SdlMusic, FocusLossPausesAndFocusGainResumesFromTheSameTick) {
    const sdl_test::OpenDisplay screen;
    ASSERT_TRUE(screen.opened());
    SDL_Event focus = sdl_test::window_event(SDL_WINDOWEVENT_FOCUS_GAINED, screen.id());
    SDL_PushEvent(&focus);
    sdl_test::pump_all();

    open_song(long_song.c_str());   // the program's own player: alias bvsong
    ASSERT_EQ(status("bvsong").mode, Mode::playing);
    ASSERT_TRUE(sdl_test::pump_until([](const MSG&) { return status("bvsong").tick > 200; }, 3000))
        << "the song did not get going";

    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&focus);
    const MSG aborted = next_notice();
    EXPECT_EQ(aborted.wParam, MCI_NOTIFY_ABORTED);
    const DeviceStatus paused = status("bvsong");
    EXPECT_EQ(paused.mode, Mode::paused);
    SDL_Delay(300);
    EXPECT_EQ(status("bvsong").tick, paused.tick) << "the song went on while paused";

    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    SDL_PushEvent(&focus);
    sdl_test::pump_all();
    const DeviceStatus resumed = status("bvsong");
    EXPECT_EQ(resumed.mode, Mode::playing);
    EXPECT_TRUE(resumed.notify_pending);
    EXPECT_GE(resumed.tick, paused.tick);
    EXPECT_LT(resumed.tick, paused.tick + TICKS_PER_QUARTER) << "resumed elsewhere than where it paused";
    EXPECT_TRUE(
        sdl_test::pump_until([&paused](const MSG&) { return status("bvsong").tick > paused.tick; }, 3000))
        << "the song did not go on";
}

// What a pending "play ... notify" is answered with when other commands come first: the
// same rules as the headless platform's.
TEST_F(SdlMusic, AnInterruptedPlayPostsTheOtherCodes) {
    struct Case {
        std::vector<std::string> commands;   // after open and "play tune notify"
        std::vector<WPARAM> codes;
        bool still_pending;                  // a notification owed at the end
    };
    const Case cases[] = {
        {{"play tune notify"}, {MCI_NOTIFY_SUPERSEDED}, true},
        {{"play tune"}, {MCI_NOTIFY_ABORTED}, false},
        {{"stop tune"}, {MCI_NOTIFY_ABORTED}, false},
        {{"stop tune notify"}, {MCI_NOTIFY_ABORTED, MCI_NOTIFY_SUCCESSFUL}, false},
        {{"pause tune"}, {MCI_NOTIFY_ABORTED}, false},
        {{"seek tune to start"}, {MCI_NOTIFY_ABORTED}, false},
        {{"close tune"}, {MCI_NOTIFY_ABORTED}, false},
        {{"close all"}, {MCI_NOTIFY_ABORTED}, false},
        {{"pause tune", "play tune notify", "stop tune"}, {MCI_NOTIFY_ABORTED, MCI_NOTIFY_ABORTED}, false},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& command : c.commands) name += command + "; ";
        SCOPED_TRACE(name);
        ASSERT_EQ(send("open " + long_song + " alias tune"), 0u);
        const DWORD id = status("tune").id;
        ASSERT_EQ(send("play tune notify"), 0u);
        for (const std::string& command : c.commands) ASSERT_EQ(send(command), 0u) << command;
        // The long song plays for eight seconds: every notice here comes from the commands.
        std::vector<WPARAM> codes;
        sdl_test::pump_until(
            [&codes, id](const MSG& m) {
                if (is_notice(m)) {
                    EXPECT_EQ(m.lParam, static_cast<LPARAM>(id));
                    codes.push_back(m.wParam);
                }
                return false;
            },
            200);
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(status("tune").notify_pending, c.still_pending);
        send("close tune");
        sdl_test::pump_all();
    }
}

// BRENVALD_SOUND_FONT: its files are tried in order instead of the defaults; unset or empty,
// the first default that can be read is loaded.
TEST_F(SdlMusic, TheSoundFontSettingChoosesTheFont) {
    std::string first_default;
    for (const char* path : sdl_platform::DEFAULT_SOUND_FONTS)
        if (first_default.empty() && access(path, R_OK) == 0) first_default = path;
    const std::string list = "/nonexistent/none.sf2::/etc/passwd:" + std::string(SMALL_FONT) + ":/nonexistent/x.sf2";
    struct Case {
        const char* what;
        const char* fonts;   // null: unset
        std::string loaded;
    };
    const Case cases[] = {
        {"one file", SMALL_FONT, SMALL_FONT},
        {"a list, the first missing", list.c_str(), SMALL_FONT},
        {"empty", "", first_default},
        {"unset", nullptr, first_default},
    };
    for (const Case& c : cases) {
        if (c.loaded.empty()) continue;   // no default font on this machine
        sdl_platform::shut_down_music();
        if (c.fonts == nullptr)
            unsetenv(sdl_platform::SOUND_FONT_VARIABLE);
        else
            setenv(sdl_platform::SOUND_FONT_VARIABLE, c.fonts, 1);
        const sdl_test::CapturedStderr captured;
        EXPECT_EQ(send("open " + short_song + " alias tune"), 0u) << c.what;
        EXPECT_EQ(captured.text(), "") << c.what;
        ASSERT_TRUE(music_state.running) << c.what;
        ASSERT_EQ(fluid_synth_sfcount(music_state.synth), 1) << c.what;
        EXPECT_EQ(std::string(fluid_sfont_get_name(fluid_synth_get_sfont(music_state.synth, 0))), c.loaded) << c.what;
        send("close tune");
    }
    setenv(sdl_platform::SOUND_FONT_VARIABLE, SMALL_FONT, 1);
}

TEST_F(SdlMusic, WithoutSoundFontOrAudioDeviceEveryOpenFails) {
    struct Case {
        const char* what;
        const char* fonts;   // BRENVALD_SOUND_FONT
        const char* driver;
        std::string told;   // the one line on stderr
    };
    const Case cases[] = {
        {"no sound font", "/nonexistent/none.sf2:/nonexistent/other.sf2", "dummy",
         "brenvald: no sound font (looked for /nonexistent/none.sf2, /nonexistent/other.sf2; BRENVALD_SOUND_FONT"},
        {"not a sound font", "/etc/passwd", "dummy", "brenvald: no sound font (looked for /etc/passwd;"},
        {"only separators", "::", "dummy", "brenvald: no sound font (looked for none;"},
        {"no audio device", SMALL_FONT, "no-such-driver", "brenvald: no sound ("},
    };
    for (const Case& c : cases) {
        sdl_platform::shut_down_music();
        setenv(sdl_platform::SOUND_FONT_VARIABLE, c.fonts, 1);
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        const sdl_test::CapturedStderr captured;
        EXPECT_EQ(send("open " + short_song + " alias tune"), 343u) << c.what;
        EXPECT_EQ(send("open " + long_song + " alias tune"), 343u) << c.what;
        // Said once, however often the songs are opened.
        const std::string told = captured.text();
        EXPECT_EQ(told.find(c.told), 0u) << c.what << ": " << told;
        EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << c.what << ": " << told;
        EXPECT_FALSE(music_state.running) << c.what;
        // The program's player carries on silently.
        open_song(long_song.c_str());
        close_song();
        EXPECT_FALSE(status("bvsong").open) << c.what;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv(sdl_platform::SOUND_FONT_VARIABLE, SMALL_FONT, 1);
}

}  // namespace
