// The MCI string interface with a MIDI sequencer in memory: the commands, their errors and
// notifications are those of platform/winapi/mci_commands.h; the sequencer here only records
// what it is told.  A song only ends when the desktop says so (song_end).  Every
// notification is recorded ("mci-notify CODE device=ID") and posted to the window the
// command that asked for it named.
#include <algorithm>
#include <cstring>

#include "platform/headless/state.h"
#include "platform/winapi/codes.h"
#include "platform/winapi/mci_commands.h"

namespace {

using namespace winapi;

using headless::headless_state;
using headless::MciDeviceState;
using headless::Playback;
using headless::record;

// The sequencer behind the commands: the device records of the run's state.
struct RecordedSequencer {
    MciDeviceState* find(const std::string& name) {
        for (MciDeviceState& device : headless_state.mci) {
            if (winapi::same_name(device.alias, name)) {
                return &device;
            }
        }
        return nullptr;
    }

    MciDeviceState* last() { return headless_state.mci.empty() ? nullptr : &headless_state.mci.back(); }

    std::string file_path(const std::string& element) { return headless::file_key(element); }

    // The file in memory: 275 when there is none, 296 when it does not start with MThd.
    MCIERROR check_midi_file(const std::string& key) {
        const auto found = headless_state.files.find(key);
        if (found == headless_state.files.end()) return MCIERR_FILE_NOT_FOUND_CODE;
        return found->second.bytes.rfind("MThd", 0) == 0 ? 0 : MCIERR_INVALID_FILE_CODE;
    }

    MCIERROR open(const winapi::Command& command, const std::string&, HWND callback) {
        if (headless_state.no_midi) {
            return MCIERR_SEQ_NOMIDIPRESENT_CODE;
        }
        MciDeviceState device;
        device.alias = command.name;
        device.path = command.element;
        device.id = headless_state.next_mci_id++;
        device.notify_window = callback;
        headless_state.mci.push_back(device);
        return 0;
    }

    void play(MciDeviceState& device) { device.at_start = false; }

    void hold(MciDeviceState&) {}

    void seek(MciDeviceState& device, bool to_start) { device.at_start = to_start; }

    void close(MciDeviceState& device) {
        const std::uint32_t id = device.id;
        std::erase_if(headless_state.mci, [id](const MciDeviceState& entry) { return entry.id == id; });
    }

    void post(HWND window, WPARAM code, DWORD id) {
        record("mci-notify " + std::to_string(code) + " device=" + std::to_string(id));
        headless::post_to_window(window, MM_MCINOTIFY, code, static_cast<LPARAM>(id));
    }
};

}  // namespace

namespace headless {

void song_end() {
    for (MciDeviceState& device : headless_state.mci) {
        if (device.mode == Playback::playing) {
            device.mode = Playback::stopped;
            record("song ends on " + device.alias);
            RecordedSequencer sequencer;
            winapi::song_ended(device, sequencer);
            return;
        }
    }
    record("song-end with nothing playing");
}

std::uint32_t current_mci_id() {
    return headless_state.mci.empty() ? 0 : headless_state.mci.front().id;
}

HWND notify_target() {
    for (const MciDeviceState& device : headless_state.mci) {
        if (device.notify_window != nullptr) {
            return device.notify_window;
        }
    }
    return headless_state.last_callback != nullptr ? headless_state.last_callback : headless::window();
}

}  // namespace headless

MCIERROR mciSendStringA(LPCSTR command, LPSTR return_string, UINT return_length, HWND callback) {
    headless::HeadlessState& s = headless_state;
    s.last_callback = callback;
    const std::size_t first_line = s.lines.size();
    RecordedSequencer sequencer;
    const MCIERROR result = winapi::run(command, callback, sequencer);
    if (return_string != nullptr && return_length > 0) {
        return_string[0] = '\0';
    }
    s.mci_calls.push_back(headless::MciCall{s.frames_started, command == nullptr ? "" : command, result});
    const std::string callback_note =
        callback == headless::window() ? std::string() : " callback=" + headless::window_name(callback);
    record("mci " + (command == nullptr ? std::string("null") : headless::quote(command)) +
           callback_note + " -> " + std::to_string(result));
    // The command's line goes before the notifications it caused.
    std::rotate(s.lines.begin() + static_cast<std::ptrdiff_t>(first_line), s.lines.end() - 1, s.lines.end());
    return result;
}
