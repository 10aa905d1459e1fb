// The MCI sequencer on FluidSynth: its state record.  The commands it takes, their errors
// and the notifications they post are those of platform/winapi/mci_commands.h; pause and
// stop silence every voice and hold the position, play goes on from there.  music.cpp owns
// the record; its tests read it by name (the device list only with the audio device
// locked: the audio callback walks it).
#pragma once

#include <SDL.h>
#include <fluidsynth.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "platform/winapi/mci_commands.h"

namespace sdl_platform {

// The sound fonts tried, in order, when the synthesiser starts (at the first open after a
// shut-down); the first that loads is used.  BRENVALD_SOUND_FONT in the environment, one
// file or several separated by ':', is tried instead of these when it is set and not empty.
inline constexpr const char* DEFAULT_SOUND_FONTS[] = {"/usr/share/sounds/sf2/default-GM.sf2",
                                                      "/usr/share/sounds/sf2/TimGM6mb.sf2",
                                                      "/usr/share/sounds/sf2/FluidR3_GM.sf2"};
inline constexpr const char SOUND_FONT_VARIABLE[] = "BRENVALD_SOUND_FONT";

using winapi::Mode;

// One open MCI device: a MIDI file player on the synthesiser.
struct Device {
    std::string alias;   // the alias, or the element when there is none
    DWORD id = 0;
    fluid_player_t* player = nullptr;   // its tick is the song's position
    Mode mode = Mode::stopped;
    bool at_end = false;
    bool notify_pending = false;
    HWND notify_window = nullptr;
};

struct MusicState {
    bool tried = false;     // the engine was started (or failed to) since the last shut-down
    bool running = false;   // the synthesiser with its sound font on the audio device
    bool subsystems = false;
    SDL_AudioDeviceID audio = 0;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    // Changed only with the audio device locked: the callback walks it.
    std::vector<std::unique_ptr<Device>> devices;
    DWORD next_id = 1;
};

extern MusicState music_state;

}  // namespace sdl_platform
