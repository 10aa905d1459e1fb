// The MCI string interface with a MIDI sequencer in memory.
//
// Commands: open ELEMENT [type sequencer] [alias NAME], seek NAME to start|end,
// play NAME [notify], pause NAME, stop NAME, close NAME|all.  Keywords and names are not
// case-sensitive; an element may be quoted.  A song only ends when the script says so
// ("song-end").  Notifications follow MCI: the play that asked for one is answered with
// MCI_NOTIFY_SUCCESSFUL when the song ends, MCI_NOTIFY_SUPERSEDED when a newer play asks
// for one, MCI_NOTIFY_ABORTED when it is stopped, paused, sought, closed or replaced by a
// play without notify.  Each is posted as MM_MCINOTIFY (wParam the code, lParam the device
// id) to the callback window of the command that asked.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/headless/state.h"
#include "platform/posix/codes.h"
#include "platform/posix/files.h"

namespace {

using namespace platform_codes;

using headless::Playback;
using headless::detail::MciDeviceState;
using headless::detail::record;
using headless::detail::state;

std::string lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

struct Word {
    std::string text;
    bool quoted;
};

bool split(const char* command, std::vector<Word>& words) {
    const std::string text = command;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
        if (i >= text.size()) {
            break;
        }
        if (text[i] == '"') {
            const std::size_t end = text.find('"', i + 1);
            if (end == std::string::npos) {
                return false;
            }
            words.push_back(Word{text.substr(i + 1, end - i - 1), true});
            i = end + 1;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
        words.push_back(Word{text.substr(start, i - start), false});
    }
    return true;
}

MciDeviceState* find_device(const std::string& alias) {
    for (MciDeviceState& device : state().mci) {
        if (lower(device.alias) == lower(alias)) {
            return &device;
        }
    }
    return nullptr;
}

void notify(MciDeviceState& device, WPARAM code) {
    if (!device.notify_pending) {
        return;
    }
    device.notify_pending = false;
    record("mci-notify " + std::to_string(code) + " device=" + std::to_string(device.id));
    headless::detail::post_to_window(device.notify_window, MM_MCINOTIFY, code, static_cast<LPARAM>(device.id));
}

bool midi_file(const std::string& path, MCIERROR& error) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = MCIERR_FILE_NOT_FOUND_CODE;
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    char magic[4] = {};
    const bool read = file != nullptr && std::fread(magic, 1, 4, file) == 4;
    if (file != nullptr) {
        std::fclose(file);
    }
    if (!read || std::memcmp(magic, "MThd", 4) != 0) {
        error = MCIERR_INVALID_FILE_CODE;
        return false;
    }
    return true;
}

bool has_midi_extension(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return false;
    }
    const std::string extension = lower(path.substr(dot + 1));
    return extension == "mid" || extension == "midi" || extension == "rmi";
}

MCIERROR open_device(const std::vector<Word>& words, HWND callback) {
    if (words.size() < 2) {
        return MCIERR_MISSING_PARAMETER_CODE;
    }
    const std::string element = words[1].text;
    std::string alias = element;
    bool typed = false;
    for (std::size_t i = 2; i < words.size(); ++i) {
        const std::string keyword = lower(words[i].text);
        if ((keyword == "alias" || keyword == "type") && i + 1 < words.size()) {
            if (keyword == "alias") {
                alias = words[i + 1].text;
            } else if (lower(words[i + 1].text) != "sequencer") {
                return MCIERR_INVALID_DEVICE_NAME_CODE;
            } else {
                typed = true;
            }
            ++i;
        } else if (keyword == "alias" || keyword == "type") {
            return MCIERR_MISSING_PARAMETER_CODE;
        } else {
            return MCIERR_UNRECOGNIZED_KEYWORD_CODE;
        }
    }
    if (find_device(alias) != nullptr) {
        return MCIERR_DUPLICATE_ALIAS_CODE;
    }
    if (!typed && !has_midi_extension(element)) {
        return MCIERR_EXTENSION_NOT_FOUND_CODE;
    }
    MCIERROR error = 0;
    if (!midi_file(posix_files::translate_path(element.c_str()), error)) {
        return error;
    }
    if (state().script.no_midi) {
        return MCIERR_SEQ_NOMIDIPRESENT_CODE;
    }
    MciDeviceState device;
    device.alias = alias;
    device.path = element;
    device.id = state().next_mci_id++;
    device.notify_window = callback;
    state().mci.push_back(device);
    return 0;
}

MCIERROR run(const char* command, HWND callback) {
    std::vector<Word> words;
    if (!split(command, words)) {
        return MCIERR_MISSING_PARAMETER_CODE;
    }
    if (words.empty()) {
        return MCIERR_MISSING_COMMAND_STRING_CODE;
    }
    const std::string verb = lower(words[0].text);
    if (verb == "open") {
        return open_device(words, callback);
    }
    if (verb != "seek" && verb != "play" && verb != "pause" && verb != "stop" && verb != "close") {
        return MCIERR_UNRECOGNIZED_COMMAND_CODE;
    }
    if (words.size() < 2) {
        return MCIERR_MISSING_PARAMETER_CODE;
    }
    if (verb == "close" && lower(words[1].text) == "all" && words.size() == 2) {
        for (MciDeviceState& device : state().mci) {
            notify(device, MCI_NOTIFY_ABORTED);
        }
        state().mci.clear();
        return 0;
    }
    MciDeviceState* device = find_device(words[1].text);
    if (device == nullptr) {
        return MCIERR_INVALID_DEVICE_NAME_CODE;
    }
    bool wants_notify = false;
    bool to_start = false;
    bool to_end = false;
    for (std::size_t i = 2; i < words.size(); ++i) {
        const std::string keyword = lower(words[i].text);
        if (keyword == "notify") {
            wants_notify = true;
        } else if (verb == "seek" && keyword == "to" && i + 1 < words.size() &&
                   (lower(words[i + 1].text) == "start" || lower(words[i + 1].text) == "end")) {
            to_start = lower(words[i + 1].text) == "start";
            to_end = !to_start;
            ++i;
        } else if (verb == "seek" && keyword == "to") {
            return MCIERR_MISSING_PARAMETER_CODE;
        } else {
            return MCIERR_UNRECOGNIZED_KEYWORD_CODE;
        }
    }
    if (verb == "seek" && !to_start && !to_end) {
        return MCIERR_MISSING_PARAMETER_CODE;
    }
    // A command that itself asks for a notification supersedes the pending one; any other
    // that changes what plays aborts it.
    const WPARAM displaced = wants_notify ? MCI_NOTIFY_SUPERSEDED : MCI_NOTIFY_ABORTED;
    if (verb == "close") {
        notify(*device, MCI_NOTIFY_ABORTED);
        const std::uint32_t id = device->id;
        std::erase_if(state().mci, [id](const MciDeviceState& entry) { return entry.id == id; });
        return 0;
    }
    if (verb == "seek") {
        notify(*device, displaced);
        device->playback = Playback::stopped;
        device->at_start = to_start;
        device->at_end = to_end;
    } else if (verb == "stop") {
        notify(*device, displaced);
        device->playback = Playback::stopped;
    } else if (verb == "pause") {
        notify(*device, displaced);
        if (device->playback == Playback::playing) {
            device->playback = Playback::paused;
        }
    } else {   // play
        notify(*device, displaced);
        device->playback = Playback::playing;
        device->at_start = false;
    }
    if (wants_notify) {
        device->notify_pending = true;
        device->notify_window = callback;
    }
    if (verb == "play" && device->at_end) {
        // Nothing left to play: the play is over at once.
        device->playback = Playback::stopped;
        notify(*device, MCI_NOTIFY_SUCCESSFUL);
    } else if (verb != "play" && wants_notify) {
        // The other commands finish at once.
        notify(*device, MCI_NOTIFY_SUCCESSFUL);
    }
    return 0;
}

}  // namespace

namespace headless::detail {

void song_end() {
    for (MciDeviceState& device : state().mci) {
        if (device.playback == Playback::playing) {
            device.playback = Playback::stopped;
            device.at_end = true;
            record("song ends on " + device.alias);
            notify(device, MCI_NOTIFY_SUCCESSFUL);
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
    const MCIERROR result = command == nullptr ? MCIERR_MISSING_COMMAND_STRING_CODE : run(command, callback);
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
