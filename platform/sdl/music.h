// The MCI sequencer on FluidSynth, seen from tests and from the README.  The commands it
// takes, their errors and the notifications they post are those of
// platform/winapi/mci_commands.h; pause and stop silence every voice and hold the position,
// play goes on from there.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

namespace sdl_music {

// The sound fonts tried, in order, when the synthesiser starts (at the first open); the
// first that loads is used.  By default Debian's General MIDI font, then TimGM6mb, then
// FluidR3_GM.  Takes effect for a synthesiser not yet started.
void set_sound_fonts(std::vector<std::string> paths);
const std::vector<std::string>& sound_fonts();

enum class Mode { not_open, stopped, playing, paused };

struct DeviceStatus {
    Mode mode = Mode::not_open;
    int tick = 0;          // the player's position
    int total_ticks = 0;   // 0 until the song has been loaded (at its first play)
    bool at_end = false;
    bool notify_pending = false;
    DWORD id = 0;
};

// How the device opened under `alias` stands now.
DeviceStatus status(const std::string& alias);

// True when the synthesiser and the audio device are running.
bool running();

}  // namespace sdl_music
