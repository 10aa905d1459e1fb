// mciSendStringA on FluidSynth: one synthesiser, played through SDL's audio device, and a
// MIDI file player for every open device.  The audio callback renders the synthesiser
// (which also drives the players) and notices when a song has reached its end.
#include <fluidsynth.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/files.h"
#include "platform/sdl/music.h"
#include "platform/sdl/sdl_platform.h"

using namespace sdl_music;

namespace {

struct Device {
    std::string name;   // alias, or the element when there is none; lower case
    DWORD id = 0;
    fluid_player_t* player = nullptr;
    Mode mode = Mode::stopped;
    bool at_end = false;
    bool notify_pending = false;
    HWND notify_window = nullptr;
};

struct MusicState {
    std::vector<std::string> fonts{"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
                                   "/usr/share/sounds/sf2/FluidR3_GM.sf2"};
    bool tried = false;   // start_engine ran since the last shut-down
    bool running = false;
    bool subsystems = false;
    SDL_AudioDeviceID audio = 0;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    // Changed only with the audio device locked: the callback walks it.
    std::vector<std::unique_ptr<Device>> devices;
    DWORD next_id = 1;
};

MusicState music_state;

// Holds the audio callback off while the players change.
class AudioLock {
public:
    AudioLock() {
        if (music_state.audio != 0) SDL_LockAudioDevice(music_state.audio);
    }
    ~AudioLock() {
        if (music_state.audio != 0) SDL_UnlockAudioDevice(music_state.audio);
    }
    AudioLock(const AudioLock&) = delete;
    AudioLock& operator=(const AudioLock&) = delete;
};

void notify(Device& device, WPARAM code) {
    if (!device.notify_pending) return;
    device.notify_pending = false;
    sdl_platform::post_from_any_thread(device.notify_window, MM_MCINOTIFY, code, static_cast<LPARAM>(device.id));
}

void audio_callback(void*, Uint8* stream, int length) {
    const int frames = length / 4;
    fluid_synth_write_s16(music_state.synth, frames, stream, 0, 2, stream, 1, 2);
    // FluidSynth calls a song done only seconds after its last event: the position
    // reaching the length is the end.
    for (const auto& device : music_state.devices) {
        if (device->mode != Mode::playing) continue;
        const int total = fluid_player_get_total_ticks(device->player);
        if (total <= 0 || fluid_player_get_current_tick(device->player) < total) continue;
        fluid_player_stop(device->player);
        device->mode = Mode::stopped;
        device->at_end = true;
        notify(*device, MCI_NOTIFY_SUCCESSFUL);
    }
}

void quiet_log(int, const char*, void*) {}

void release_engine() {
    if (music_state.audio != 0) SDL_CloseAudioDevice(music_state.audio);
    music_state.audio = 0;
    if (music_state.synth != nullptr) delete_fluid_synth(music_state.synth);
    music_state.synth = nullptr;
    if (music_state.settings != nullptr) delete_fluid_settings(music_state.settings);
    music_state.settings = nullptr;
    if (music_state.subsystems) SDL_QuitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS);
    music_state.subsystems = false;
    music_state.running = false;
}

bool load_sound_font() {
    for (const std::string& path : music_state.fonts) {
        if (access(path.c_str(), R_OK) != 0) continue;
        if (fluid_synth_sfload(music_state.synth, path.c_str(), 1) != FLUID_FAILED) return true;
    }
    return false;
}

// The synthesiser with its sound font on the audio device; tried once, at the first open.
bool start_engine() {
    if (music_state.tried) return music_state.running;
    music_state.tried = true;
    for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level) fluid_set_log_function(level, quiet_log, nullptr);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0) return false;
    music_state.subsystems = true;
    sdl_platform::prepare_posting();

    SDL_AudioSpec wanted{};
    wanted.freq = 44100;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    wanted.callback = audio_callback;
    SDL_AudioSpec obtained{};
    music_state.audio = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (music_state.audio == 0) {
        release_engine();
        return false;
    }
    music_state.settings = new_fluid_settings();
    if (music_state.settings != nullptr) {
        // The players keep time by the samples rendered, not by a clock of their own.
        fluid_settings_setstr(music_state.settings, "player.timing-source", "sample");
        fluid_settings_setnum(music_state.settings, "synth.sample-rate", obtained.freq);
        music_state.synth = new_fluid_synth(music_state.settings);
    }
    if (music_state.synth == nullptr || !load_sound_font()) {
        release_engine();
        return false;
    }
    music_state.running = true;
    return true;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Words separated by blanks; a word in double quotes may hold blanks.
MCIERROR split(const char* command, std::vector<std::string>& words) {
    const char* p = command;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
        if (*p == '\0') return 0;
        std::string word;
        if (*p == '"') {
            ++p;
            while (*p != '"' && *p != '\0') word += *p++;
            if (*p != '"') return MCIERR_NO_CLOSING_QUOTE_CODE;
            ++p;
        } else {
            while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') word += *p++;
        }
        words.push_back(word);
    }
}

Device* find_device(const std::string& name) {
    for (const auto& device : music_state.devices)
        if (device->name == lower(name)) return device.get();
    return nullptr;
}

struct Flags {
    bool notify = false;
    bool wait = false;
    std::string alias;
    std::string type;
    std::string to;
};

// The keywords after the device name; `allowed` names the ones that take a value.
MCIERROR read_flags(const std::vector<std::string>& words, std::size_t first, const std::vector<std::string>& allowed,
                    bool wait_allowed, Flags& flags) {
    for (std::size_t i = first; i < words.size(); ++i) {
        const std::string word = lower(words[i]);
        if (word == "notify") {
            flags.notify = true;
            continue;
        }
        if (word == "wait" && wait_allowed) {
            flags.wait = true;
            continue;
        }
        bool known = false;
        for (const std::string& key : allowed) known = known || key == word;
        if (!known) return MCIERR_UNRECOGNIZED_KEYWORD_CODE;
        if (i + 1 >= words.size()) return MCIERR_MISSING_PARAMETER_CODE;
        std::string& value = word == "alias" ? flags.alias : word == "type" ? flags.type : flags.to;
        value = words[++i];
    }
    if (flags.notify && flags.wait) return MCIERR_UNRECOGNIZED_KEYWORD_CODE;
    return 0;
}

// A command other than play that asked for notification is done at once.
void done(DWORD id, const Flags& flags, HWND callback) {
    if (!flags.notify || callback == nullptr) return;
    sdl_platform::post_from_any_thread(callback, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, static_cast<LPARAM>(id));
}

void silence() { fluid_synth_all_sounds_off(music_state.synth, -1); }

// Stops a playing song where it is; its notification, if any, is aborted.
void halt(Device& device, Mode mode) {
    if (device.mode == Mode::playing) {
        fluid_player_stop(device.player);
        silence();
    }
    device.mode = mode;
    notify(device, MCI_NOTIFY_ABORTED);
}

bool has_midi_extension(const std::string& path) {
    const std::string name = lower(path);
    for (const char* extension : {".mid", ".midi", ".rmi"}) {
        const std::string e = extension;
        if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) return true;
    }
    return false;
}

MCIERROR open_device(const std::vector<std::string>& words, HWND callback) {
    if (words.size() < 2) return MCIERR_MISSING_DEVICE_NAME_CODE;
    Flags flags;
    if (const MCIERROR error = read_flags(words, 2, {"alias", "type"}, true, flags); error != 0) return error;
    const std::string& element = words[1];
    if (!flags.type.empty() && lower(flags.type) != "sequencer") return MCIERR_INVALID_DEVICE_NAME_CODE;
    if (flags.type.empty() && !has_midi_extension(element)) return MCIERR_EXTENSION_NOT_FOUND_CODE;
    const std::string name = lower(flags.alias.empty() ? element : flags.alias);
    if (find_device(name) != nullptr) return MCIERR_DUPLICATE_ALIAS_CODE;
    if (!start_engine()) return MCIERR_SEQ_NOMIDIPRESENT_CODE;

    // The song is read whole now, as the sequencer holds it from the open on.
    std::FILE* file = std::fopen(posix_files::translate_path(element.c_str()).c_str(), "rb");
    if (file == nullptr) return MCIERR_FILE_NOT_FOUND_CODE;
    std::vector<char> bytes;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    if (bytes.size() < 14 || std::string(bytes.data(), 4) != "MThd") return MCIERR_INVALID_FILE_CODE;

    auto device = std::make_unique<Device>();
    device->name = name;
    AudioLock lock;
    device->player = new_fluid_player(music_state.synth);
    if (device->player == nullptr || fluid_player_add_mem(device->player, bytes.data(), bytes.size()) != FLUID_OK) {
        if (device->player != nullptr) delete_fluid_player(device->player);
        return MCIERR_INVALID_FILE_CODE;
    }
    device->id = music_state.next_id++;
    music_state.devices.push_back(std::move(device));
    done(music_state.devices.back()->id, flags, callback);
    return 0;
}

void close_one(Device& device) {
    halt(device, Mode::stopped);
    delete_fluid_player(device.player);
    silence();
    std::erase_if(music_state.devices, [&device](const auto& entry) { return entry.get() == &device; });
}

MCIERROR device_command(const std::string& verb, const std::vector<std::string>& words, HWND callback) {
    if (words.size() < 2) return MCIERR_MISSING_DEVICE_NAME_CODE;
    Flags flags;
    const bool is_seek = verb == "seek";
    if (const MCIERROR error = read_flags(words, 2, is_seek ? std::vector<std::string>{"to"} : std::vector<std::string>{},
                                          verb != "play", flags);
        error != 0)
        return error;

    AudioLock lock;
    if (verb == "close" && lower(words[1]) == "all") {
        while (!music_state.devices.empty()) close_one(*music_state.devices.back());
        return 0;
    }
    Device* device = find_device(words[1]);
    if (device == nullptr) return MCIERR_INVALID_DEVICE_NAME_CODE;

    if (verb == "play") {
        if (flags.notify && callback == nullptr) flags.notify = false;
        if (device->mode == Mode::playing) {
            if (flags.notify) {
                notify(*device, MCI_NOTIFY_SUPERSEDED);
                device->notify_pending = true;
                device->notify_window = callback;
            }
            return 0;
        }
        if (device->at_end) {
            // Played from its end: done at once.
            done(device->id, flags, callback);
            return 0;
        }
        fluid_player_play(device->player);
        device->mode = Mode::playing;
        device->notify_pending = flags.notify;
        device->notify_window = callback;
        return 0;
    }
    if (verb == "pause") {
        if (device->mode == Mode::playing) halt(*device, Mode::paused);
    } else if (verb == "stop") {
        halt(*device, Mode::stopped);
    } else if (is_seek) {
        const std::string to = lower(flags.to);
        if (to.empty()) return MCIERR_MISSING_PARAMETER_CODE;
        if (to != "start" && to != "end") return MCIERR_UNRECOGNIZED_KEYWORD_CODE;
        halt(*device, Mode::stopped);
        if (to == "start") {
            fluid_player_seek(device->player, 0);
            device->at_end = false;
        } else {
            const int total = fluid_player_get_total_ticks(device->player);
            if (total > 0) fluid_player_seek(device->player, total);
            device->at_end = true;
        }
    } else {   // close
        const DWORD id = device->id;
        close_one(*device);
        done(id, flags, callback);
        return 0;
    }
    done(device->id, flags, callback);
    return 0;
}

// The audio device runs while a song plays and rests otherwise, so that a paused reader
// costs no time rendering silence.
void run_audio_while_playing() {
    if (music_state.audio == 0) return;
    bool playing = false;
    {
        AudioLock lock;
        for (const auto& device : music_state.devices) playing = playing || device->mode == Mode::playing;
    }
    SDL_PauseAudioDevice(music_state.audio, playing ? 0 : 1);
}

MCIERROR interpret(const char* command, HWND callback) {
    if (command == nullptr) return MCIERR_MISSING_COMMAND_STRING_CODE;
    std::vector<std::string> words;
    if (const MCIERROR error = split(command, words); error != 0) return error;
    if (words.empty()) return MCIERR_MISSING_COMMAND_STRING_CODE;
    const std::string verb = lower(words[0]);
    if (verb == "open") return open_device(words, callback);
    if (verb == "play" || verb == "pause" || verb == "stop" || verb == "seek" || verb == "close")
        return device_command(verb, words, callback);
    return MCIERR_UNRECOGNIZED_COMMAND_CODE;
}

}  // namespace

namespace sdl_music {

void set_sound_fonts(std::vector<std::string> paths) { music_state.fonts = std::move(paths); }

const std::vector<std::string>& sound_fonts() { return music_state.fonts; }

DeviceStatus status(const std::string& alias) {
    AudioLock lock;
    DeviceStatus result;
    const Device* device = find_device(alias);
    if (device == nullptr) return result;
    result.mode = device->mode;
    result.tick = fluid_player_get_current_tick(device->player);
    result.total_ticks = fluid_player_get_total_ticks(device->player);
    result.at_end = device->at_end;
    result.notify_pending = device->notify_pending;
    result.id = device->id;
    return result;
}

bool running() { return music_state.running; }

}  // namespace sdl_music

namespace sdl_platform {

void shut_down_music() {
    {
        AudioLock lock;
        for (const auto& device : music_state.devices) delete_fluid_player(device->player);
        music_state.devices.clear();
    }
    release_engine();
    music_state.tried = false;
}

}  // namespace sdl_platform

MCIERROR mciSendStringA(LPCSTR command, LPSTR return_string, UINT return_length, HWND callback) {
    if (return_string != nullptr && return_length > 0) return_string[0] = '\0';
    const MCIERROR result = interpret(command, callback);
    run_audio_while_playing();
    return result;
}
