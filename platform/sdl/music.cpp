// mciSendStringA on FluidSynth: one synthesiser, played through SDL's audio device, and a
// MIDI file player for every open device.  The commands, their errors and notifications are
// those of platform/winapi/mci_commands.h; this file is the sequencer behind them.  The
// audio callback renders the synthesiser (which also drives the players) and notices when a
// song has reached its end.
#include <dlfcn.h>
#include <fluidsynth.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/winapi/codes.h"
#include "platform/winapi/mci_commands.h"
#include "platform/sdl/music.h"
#include "platform/sdl/sdl_platform.h"

namespace sdl_platform {

MusicState music_state;

}  // namespace sdl_platform

using namespace sdl_platform;

namespace {

using namespace winapi;

// Holds the audio callback off while the players change (the audio device as it was when
// the lock was taken: one opened meanwhile has not started yet).
class AudioLock {
public:
    AudioLock() : audio_(music_state.audio) {
        if (audio_ != 0) SDL_LockAudioDevice(audio_);
    }
    ~AudioLock() {
        if (audio_ != 0) SDL_UnlockAudioDevice(audio_);
    }
    AudioLock(const AudioLock&) = delete;
    AudioLock& operator=(const AudioLock&) = delete;

private:
    SDL_AudioDeviceID audio_;
};

// A song reached its end (in the audio callback): its notification succeeds.
void song_ended(Device& device);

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
        song_ended(*device);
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

// The sound fonts to try: those BRENVALD_SOUND_FONT names (separated by ':'), else the
// defaults.
std::vector<std::string> sound_fonts() {
    const char* chosen = std::getenv(SOUND_FONT_VARIABLE);
    if (chosen == nullptr || *chosen == '\0') return {std::begin(DEFAULT_SOUND_FONTS), std::end(DEFAULT_SOUND_FONTS)};
    std::vector<std::string> fonts;
    for (const char* start = chosen;;) {
        const char* end = std::strchr(start, ':');
        if (end == nullptr) end = start + std::strlen(start);
        if (end > start) fonts.emplace_back(start, end);   // an empty part names nothing
        if (*end == '\0') return fonts;
        start = end + 1;
    }
}

bool load_sound_font() {
    const std::vector<std::string> fonts = sound_fonts();
    for (const std::string& path : fonts) {
        if (access(path.c_str(), R_OK) != 0) continue;
        if (fluid_synth_sfload(music_state.synth, path.c_str(), 1) != FLUID_FAILED) return true;
    }
    std::string places;
    for (const std::string& path : fonts) places += (places.empty() ? "" : ", ") + path;
    sdl_platform::report("no sound font (looked for " + (places.empty() ? std::string("none") : places) + "; " +
                         SOUND_FONT_VARIABLE +
                         " may name one, Debian's timgm6mb-soundfont or fluid-soundfont-gm has one): no music");
    return false;
}

// ALSA writes its own complaints (no sound card, no configuration) to stderr, a handful of
// lines each time SDL looks at it; this platform says in one line what it means instead.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

// FluidSynth's instrument library logs through GLib ("CRITICAL" lines for a file that is no
// sound font); what it means is said in one line by load_sound_font.
void quiet_glib(const char*, int, const char*, void*) {}

void silence_glib() {
    // Only the GLib FluidSynth brought along, if it did.
    void* glib = dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (glib == nullptr) return;
    using Handler = void (*)(const char*, int, const char*, void*);
    using SetHandler = Handler (*)(Handler, void*);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(glib, "g_log_set_default_handler")); set != nullptr)
        set(quiet_glib, nullptr);
    dlclose(glib);
}

void silence_alsa() {
    static bool done = false;
    if (done) return;
    done = true;
    // The library SDL loads for its ALSA driver is this same one.
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")); set != nullptr)
        set(quiet_alsa);
}

// The synthesiser with its sound font on the audio device; tried once, at the first open.
bool start_engine() {
    if (music_state.tried) return music_state.running;
    music_state.tried = true;
    for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level) fluid_set_log_function(level, quiet_log, nullptr);
    silence_alsa();
    silence_glib();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0) {
        sdl_platform::report(std::string("no sound (") + SDL_GetError() + "): no music");
        return false;
    }
    music_state.subsystems = true;

    SDL_AudioSpec wanted{};
    wanted.freq = 44100;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    wanted.callback = audio_callback;
    SDL_AudioSpec obtained{};
    music_state.audio = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (music_state.audio == 0) {
        sdl_platform::report(std::string("no audio device (") + SDL_GetError() + "): no music");
        release_engine();
        return false;
    }
    music_state.settings = new_fluid_settings();
    if (music_state.settings != nullptr) {
        // The players keep time by the samples rendered, not by a clock of their own.
        fluid_settings_setstr(music_state.settings, "player.timing-source", "sample");
        fluid_settings_setnum(music_state.settings, "synth.sample-rate", obtained.freq);
        // The font's samples are read as a song's instruments need them, not all at the
        // start: the large default font then loads in a moment instead of seconds.
        fluid_settings_setint(music_state.settings, "synth.dynamic-sample-loading", 1);
        music_state.synth = new_fluid_synth(music_state.settings);
    }
    if (music_state.synth == nullptr) sdl_platform::report("the synthesiser could not be made: no music");
    if (music_state.synth == nullptr || !load_sound_font()) {
        release_engine();
        return false;
    }
    music_state.running = true;
    return true;
}

void silence() { fluid_synth_all_sounds_off(music_state.synth, -1); }

// The sequencer behind the MCI commands; its caller holds the audio lock.
class FluidSequencer {
public:
    Device* find(const std::string& name) {
        for (const auto& device : music_state.devices)
            if (winapi::same_name(device->alias, name)) return device.get();
        return nullptr;
    }

    Device* last() { return music_state.devices.empty() ? nullptr : music_state.devices.back().get(); }

    std::string file_path(const std::string& element) { return sdl_platform::posix_path(element.c_str()); }
    MCIERROR check_midi_file(const std::string& path) { return winapi::check_midi_file(path); }

    MCIERROR open(const winapi::Command& command, const std::string& path, HWND callback) {
        if (!start_engine()) return MCIERR_SEQ_NOMIDIPRESENT_CODE;
        // The song is read whole now, as the sequencer holds it from the open on.
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) return MCIERR_FILE_NOT_FOUND_CODE;
        std::vector<char> bytes;
        char chunk[4096];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
            bytes.insert(bytes.end(), chunk, chunk + got);
        std::fclose(file);

        auto device = std::make_unique<Device>();
        device->alias = command.name;
        device->notify_window = callback;
        const AudioLock lock;   // the engine may have started just now
        device->player = new_fluid_player(music_state.synth);
        if (device->player == nullptr || fluid_player_add_mem(device->player, bytes.data(), bytes.size()) != FLUID_OK) {
            if (device->player != nullptr) delete_fluid_player(device->player);
            return MCIERR_INVALID_FILE_CODE;
        }
        device->id = music_state.next_id++;
        music_state.devices.push_back(std::move(device));
        return 0;
    }

    void play(Device& device) { fluid_player_play(device.player); }

    // Stops the playing song where it is, every voice silenced.
    void hold(Device& device) {
        fluid_player_stop(device.player);
        silence();
    }

    void seek(Device& device, bool to_start) {
        const int total = fluid_player_get_total_ticks(device.player);
        if (to_start || total > 0) fluid_player_seek(device.player, to_start ? 0 : total);
    }

    void close(Device& device) {
        delete_fluid_player(device.player);
        silence();
        std::erase_if(music_state.devices, [&device](const auto& entry) { return entry.get() == &device; });
    }

    void post(HWND window, WPARAM code, DWORD id) {
        sdl_platform::post_from_any_thread(window, MM_MCINOTIFY, code, static_cast<LPARAM>(id));
    }
};

void song_ended(Device& device) {
    FluidSequencer sequencer;   // posts only: safe in the audio callback
    winapi::song_ended(device, sequencer);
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

}  // namespace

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
    MCIERROR result = 0;
    {
        const AudioLock lock;
        FluidSequencer sequencer;
        result = winapi::run(command, callback, sequencer);
    }
    run_audio_while_playing();
    return result;
}
