// The MCI string commands of a MIDI sequencer, as the platforms away from Windows answer
// them: the reading of a command string, its errors and the notifications.  Each platform
// supplies the sequencer behind them (a "backend"): the headless one records what it is
// told, the SDL one plays through FluidSynth.
//
// Commands (words case-blind; the element a Windows path, in double quotes when it holds
// blanks; device names compared case-blind):
//   open ELEMENT [type sequencer] [alias NAME] [notify|wait]   the device is named NAME, else ELEMENT
//   play NAME [notify]               starts, or goes on after pause or stop, from where it is
//   pause NAME [notify|wait]         holds the position
//   stop NAME [notify|wait]          the same for a sequencer
//   seek NAME to start|end [notify|wait]
//   close NAME|all [notify|wait]
//
// Errors, in the order they are looked for: 267 empty command; 294 no closing quote; 261
// unknown command; 292 no device name; 259 unknown keyword (also "to" with another value
// than start or end, "wait" on play, notify with wait); 273 a keyword without its value or a
// seek without "to"; 263 a type other than sequencer; then for open 289 a name already in
// use, 281 no MIDI extension (.mid, .midi, .rmi) without "type sequencer", 275 no such
// file, 296 not a MIDI file (no "MThd"), then what the backend answers (343: no sequencer);
// for the others 263 no device of that name.
//
// Notifications (MM_MCINOTIFY, wParam the code, lParam the device's id): a "play ...
// notify" is answered to the window given with it by MCI_NOTIFY_SUCCESSFUL when the song
// reaches its end (at once when it is at its end already), MCI_NOTIFY_SUPERSEDED when a
// later "play ... notify" takes its place, and MCI_NOTIFY_ABORTED when any other command
// for the device comes first: pause, stop, seek, close, and a play without notify (which
// plays on, but no longer for that notification).  Every other command that asks for one
// is answered MCI_NOTIFY_SUCCESSFUL at once (a "close all ... notify" by nothing: there
// is no one device to name).
#pragma once

#include <string>
#include <vector>

#include "platform/winapi/codes.h"
#include "platform/win32.h"

namespace winapi {

enum class Verb { open, play, pause, stop, seek, close };

// Where a device's song is: the interpreter keeps it, the sequencer follows.
enum class Mode { stopped, playing, paused };

// A command string read and checked for everything but the devices.
struct Command {
    Verb verb = Verb::open;
    std::string name;      // the device; for open its element, or its alias when given
    std::string element;   // open: the file
    bool typed = false;    // open: "type sequencer"
    bool all = false;      // close all
    bool to_start = false;   // seek
    bool notify = false;
    bool wait = false;
};

// Reads a command string (null counts as empty).  0, or the error code.
MCIERROR parse(const char* text, Command& command);

// Device names are compared case-blind.
bool same_name(const std::string& a, const std::string& b);

// True for a path ending in .mid, .midi or .rmi (any case).
bool has_midi_extension(const std::string& path);

// For a platform with real files: 0 when the POSIX path is a regular file that starts
// with "MThd"; else 275 (no such file) or 296 (not a MIDI file).
MCIERROR check_midi_file(const std::string& posix_path);

// Answers a pending notification: clears it and posts the code to the window that asked.
template <class Device, class Backend>
void notify(Device& device, WPARAM code, Backend& backend) {
    if (!device.notify_pending) return;
    device.notify_pending = false;
    backend.post(device.notify_window, code, device.id);
}

// The end of the song reached on a device: its pending notification succeeds.
template <class Device, class Backend>
void song_ended(Device& device, Backend& backend) {
    device.at_end = true;
    notify(device, MCI_NOTIFY_SUCCESSFUL, backend);
}

// Stops a playing song where it is; `mode` is where that leaves it.
template <class Device, class Backend>
void hold(Device& device, Mode mode, Backend& backend) {
    if (device.mode == Mode::playing) backend.hold(device);
    device.mode = mode;
}

// Runs a command against a backend, which provides:
//   Device* find(const std::string& name)     the device of that name (same_name), or null
//   Device* last()                            the device opened last, or null
//   std::string file_path(const std::string& element)   where the platform keeps that file
//   MCIERROR check_midi_file(const std::string& path)   0, 275 (no such file) or 296 (no MThd)
//   MCIERROR open(const Command&, const std::string& path, HWND callback)
//                                             a new device for a MIDI file (checked)
//   void play(Device&)                        plays from where it is (it is not playing)
//   void hold(Device&)                        stops the playing song where it is
//   void seek(Device&, bool to_start)         moves the stopped song to its start or its end
//   void close(Device&)                       forgets the stopped device
//   void post(HWND window, WPARAM code, DWORD id)   posts MM_MCINOTIFY
// where Device has the members id, mode, at_end, notify_pending and notify_window.
template <class Backend>
MCIERROR run(const char* text, HWND callback, Backend& backend) {
    Command command;
    if (const MCIERROR error = parse(text, command); error != 0) return error;
    if (command.verb == Verb::open) {
        if (backend.find(command.name) != nullptr) return winapi::MCIERR_DUPLICATE_ALIAS_CODE;
        if (!command.typed && !has_midi_extension(command.element)) return winapi::MCIERR_EXTENSION_NOT_FOUND_CODE;
        const std::string path = backend.file_path(command.element);
        if (const MCIERROR error = backend.check_midi_file(path); error != 0) return error;
        if (const MCIERROR error = backend.open(command, path, callback); error != 0) return error;
        if (command.notify) backend.post(callback, MCI_NOTIFY_SUCCESSFUL, backend.find(command.name)->id);
        return 0;
    }
    if (command.all) {
        while (auto* device = backend.last()) {
            notify(*device, MCI_NOTIFY_ABORTED, backend);
            hold(*device, Mode::stopped, backend);
            backend.close(*device);
        }
        return 0;
    }
    auto* device = backend.find(command.name);
    if (device == nullptr) return winapi::MCIERR_INVALID_DEVICE_NAME_CODE;
    const DWORD id = device->id;
    // A play's pending notification gives way to whatever comes next for the device.
    const bool superseding = command.verb == Verb::play && command.notify;
    notify(*device, superseding ? MCI_NOTIFY_SUPERSEDED : MCI_NOTIFY_ABORTED, backend);
    switch (command.verb) {
        case Verb::play:
            if (command.notify) {
                device->notify_pending = true;
                device->notify_window = callback;
                // Played from its end: over at once.
                if (device->at_end) notify(*device, MCI_NOTIFY_SUCCESSFUL, backend);
            }
            if (!device->at_end && device->mode != Mode::playing) {
                backend.play(*device);
                device->mode = Mode::playing;
            }
            return 0;
        case Verb::pause:
            if (device->mode == Mode::playing) hold(*device, Mode::paused, backend);
            break;
        case Verb::stop:
            hold(*device, Mode::stopped, backend);
            break;
        case Verb::seek:
            hold(*device, Mode::stopped, backend);
            backend.seek(*device, command.to_start);
            device->at_end = !command.to_start;
            break;
        case Verb::close:
        case Verb::open:
            hold(*device, Mode::stopped, backend);
            backend.close(*device);
            break;
    }
    if (command.notify) backend.post(callback, MCI_NOTIFY_SUCCESSFUL, id);
    return 0;
}

}  // namespace winapi
