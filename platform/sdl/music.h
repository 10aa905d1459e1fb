// The MCI string interpreter on FluidSynth, seen from tests and from the README.
//
// Commands (words case-blind, the element path a Windows path, optionally in quotes):
//   open ELEMENT [type sequencer] [alias NAME] [notify|wait]
//   play NAME [notify]           starts, or resumes after pause/stop, from the position held
//   pause NAME [notify]          holds the position, sound off
//   stop NAME [notify]           the same for the sequencer
//   seek NAME to start|end [notify]
//   close NAME|all [notify]
// Each answers 0 or an MCI error code (MCIERR_...).  A "play ... notify" posts MM_MCINOTIFY
// to the callback window when the song reaches its end (MCI_NOTIFY_SUCCESSFUL), when a later
// command interrupts it (stop, pause, seek, close: MCI_NOTIFY_ABORTED) or when a later play
// with notify takes its place (MCI_NOTIFY_SUPERSEDED).  lParam is the device's id.
#pragma once

#include <string>
#include <vector>

#include "platform/posix/codes.h"
#include "platform/win32.h"

namespace sdl_music {

using namespace platform_codes;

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
