// mciSendStringA on the page's synthesiser: FluidSynth built for the web (js-synthesizer),
// driven by library.js.  The commands, their errors and notifications are those of
// platform/winapi/mci_commands.h; this file is the sequencer behind them.  One song device
// at a time (the page has one MIDI player).  The page notices the end of a song (the
// player's tick reaching the song's last) and reports it; the notification goes out at the
// next look at the page.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/web/page.h"
#include "platform/web/web_platform.h"
#include "platform/winapi/codes.h"
#include "platform/winapi/mci_commands.h"

namespace {

using namespace winapi;

// MCI's answer to a second sequencer while one is open.
constexpr MCIERROR MCIERR_SEQ_PORT_INUSE_CODE = 337;

struct Device {
    std::string alias;   // the alias, or the element when there is none
    DWORD id = 0;
    Mode mode = Mode::stopped;
    bool at_end = false;
    bool notify_pending = false;
    HWND notify_window = nullptr;
};

struct MusicState {
    bool open = false;   // `device` is in use
    Device device;
    DWORD next_id = 1;
    bool reported = false;   // the page's missing synthesiser has been reported
};

MusicState music_state;

// The sequencer behind the MCI commands.
struct PageSequencer {
    Device* find(const std::string& name) {
        return music_state.open && winapi::same_name(music_state.device.alias, name) ? &music_state.device : nullptr;
    }

    Device* last() { return music_state.open ? &music_state.device : nullptr; }

    std::string file_path(const std::string& element) { return web_platform::posix_path(element.c_str()); }
    MCIERROR check_midi_file(const std::string& path) { return winapi::check_midi_file(path); }

    MCIERROR open(const winapi::Command& command, const std::string& path, HWND callback) {
        if (web_music_available() == 0) {
            if (!music_state.reported) web_report("No synthesiser in this page: the songs stay silent.");
            music_state.reported = true;
            return MCIERR_SEQ_NOMIDIPRESENT_CODE;
        }
        if (music_state.open) return MCIERR_SEQ_PORT_INUSE_CODE;
        // The song is read whole now, as the sequencer holds it from the open on.
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) return MCIERR_FILE_NOT_FOUND_CODE;
        std::vector<std::uint8_t> bytes;
        std::uint8_t chunk[4096];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
            bytes.insert(bytes.end(), chunk, chunk + got);
        std::fclose(file);
        music_state.device = Device{};
        music_state.device.alias = command.name;
        music_state.device.id = music_state.next_id++;
        music_state.device.notify_window = callback;
        music_state.open = true;
        web_music_load(music_state.device.id, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        return 0;
    }

    void play(Device& device) { web_music_play(device.id); }

    // Stops the playing song where it is, every voice silenced.
    void hold(Device& device) { web_music_hold(device.id); }

    void seek(Device& device, bool to_start) { web_music_seek(device.id, to_start ? 1 : 0); }

    void close(Device& device) {
        web_music_close(device.id);
        music_state.open = false;
    }

    void post(HWND window, WPARAM code, DWORD id) {
        if (window == web_platform::live_window()) web_platform::post(MM_MCINOTIFY, code, static_cast<LPARAM>(id));
    }
};

}  // namespace

namespace web_platform {

MCIERROR send_mci(LPCSTR command, LPSTR return_string, UINT return_length, HWND callback) {
    if (return_string != nullptr && return_length > 0) return_string[0] = '\0';
    PageSequencer sequencer;
    return winapi::run(command, callback, sequencer);
}

void take_song_ends() {
    PageSequencer sequencer;
    for (std::uint32_t id; (id = web_music_take_end()) != 0;) {
        // An end reported for a song since stopped, paused or closed counts for nothing.
        if (!music_state.open || music_state.device.id != id || music_state.device.mode != Mode::playing) continue;
        music_state.device.mode = Mode::stopped;
        winapi::song_ended(music_state.device, sequencer);
    }
}

void shut_down_music() {
    if (!music_state.open) return;
    PageSequencer sequencer;
    winapi::hold(music_state.device, Mode::stopped, sequencer);
    sequencer.close(music_state.device);
}

}  // namespace web_platform
