// The MCI string interface with a MIDI sequencer in memory: the commands, their errors and
// notifications are those of platform/winapi/mci_commands.h; the sequencer here only records
// what it is told.  A song only ends when the script says so ("song-end").  Every
// notification is recorded ("mci-notify CODE device=ID") and posted to the window the
// command that asked for it named.
#include <algorithm>
#include <cstring>

#include "platform/headless/state.h"
#include "platform/winapi/codes.h"
#include "platform/posix/files.h"
#include "platform/winapi/mci_commands.h"

namespace {

using namespace winapi;

using headless::Playback;
using headless::detail::MciDeviceState;
using headless::detail::record;
using headless::detail::state;

// The sequencer behind the commands: the device records of the run's state.
struct RecordedSequencer {
    MciDeviceState* find(const std::string& name) {
        for (MciDeviceState& device : state().mci) {
            if (winapi::same_name(device.alias, name)) {
                return &device;
            }
        }
        return nullptr;
    }

    MciDeviceState* last() { return state().mci.empty() ? nullptr : &state().mci.back(); }

    std::string posix_path(const std::string& element) { return posix_files::translate_path(element.c_str()); }

    MCIERROR open(const winapi::Command& command, const std::string&, HWND callback) {
        if (state().script.no_midi) {
            return MCIERR_SEQ_NOMIDIPRESENT_CODE;
        }
        MciDeviceState device;
        device.alias = command.name;
        device.path = command.element;
        device.id = state().next_mci_id++;
        device.notify_window = callback;
        state().mci.push_back(device);
        return 0;
    }

    void play(MciDeviceState& device) {
        device.playback = Playback::playing;
        device.at_start = false;
    }

    void pause(MciDeviceState& device) {
        if (device.playback == Playback::playing) {
            device.playback = Playback::paused;
        }
    }

    void stop(MciDeviceState& device) { device.playback = Playback::stopped; }

    void seek(MciDeviceState& device, bool to_start) {
        device.playback = Playback::stopped;
        device.at_start = to_start;
        device.at_end = !to_start;
    }

    void close(MciDeviceState& device) {
        const std::uint32_t id = device.id;
        std::erase_if(state().mci, [id](const MciDeviceState& entry) { return entry.id == id; });
    }

    void post(HWND window, WPARAM code, DWORD id) {
        record("mci-notify " + std::to_string(code) + " device=" + std::to_string(id));
        headless::detail::post_to_window(window, MM_MCINOTIFY, code, static_cast<LPARAM>(id));
    }
};

}  // namespace

namespace headless::detail {

void song_end() {
    for (MciDeviceState& device : state().mci) {
        if (device.playback == Playback::playing) {
            device.playback = Playback::stopped;
            record("song ends on " + device.alias);
            RecordedSequencer sequencer;
            winapi::song_ended(device, sequencer);
            return;
        }
    }
    record("song-end with nothing playing");
}

std::uint32_t current_mci_id() {
    return state().mci.empty() ? 0 : state().mci.front().id;
}

HWND notify_target() {
    for (const MciDeviceState& device : state().mci) {
        if (device.notify_window != nullptr) {
            return device.notify_window;
        }
    }
    return state().last_callback != nullptr ? state().last_callback : headless::window();
}

}  // namespace headless::detail

MCIERROR mciSendStringA(LPCSTR command, LPSTR return_string, UINT return_length, HWND callback) {
    headless::detail::State& s = headless::detail::state();
    s.last_callback = callback;
    const std::size_t first_line = s.lines.size();
    RecordedSequencer sequencer;
    const MCIERROR result = winapi::run(command, callback, sequencer);
    if (return_string != nullptr && return_length > 0) {
        return_string[0] = '\0';
    }
    s.mci_calls.push_back(headless::MciCall{s.frames_started, command == nullptr ? "" : command, result});
    const std::string callback_note =
        callback == headless::window() ? std::string() : " callback=" + headless::detail::window_name(callback);
    record("mci " + (command == nullptr ? std::string("null") : posix_files::quote(command, std::strlen(command))) +
           callback_note + " -> " + std::to_string(result));
    // The command's line goes before the notifications it caused.
    std::rotate(s.lines.begin() + static_cast<std::ptrdiff_t>(first_line), s.lines.end() - 1, s.lines.end());
    return result;
}
