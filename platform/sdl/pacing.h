// Frames held to the display's refresh.  The program draws its frames back to back with no
// timer of its own, and its animations move one step a frame; here the present waits for
// the display: vsync where the renderer honours it, otherwise a sleep to the next refresh
// of the display's rate (60 Hz when the rate is unknown).  BRENVALD_PACING=off in the
// environment turns both off (frames as fast as they can be drawn, for measurements).
#pragma once

#include <SDL.h>

#include <cstdint>

namespace sdl_platform {

// The flags to create the renderer with: vsync asked for unless pacing is off.
std::uint32_t pacing_renderer_flags();

// A renderer was made for the window: pacing starts again from its first present.
void pacing_start(SDL_Renderer* renderer, SDL_Window* window);

// Right after every present: returns once the next frame may be drawn.
void pace_present();

// ---- the rule itself, apart from the clock (for tests) --------------------------------
struct PacingRule {
    std::uint64_t period_ns;        // one refresh of the display
    bool sleeping;                  // vsync does not hold the presents: they sleep
    std::uint64_t next_ns;          // when the frame being drawn was due to start (0: none yet)
    std::uint64_t window_start_ns;  // start of the presents being watched for vsync
    std::uint32_t window_presents;
};

// The rule for a display of `refresh_hz` (0: unknown, taken as 60) and a renderer that
// does or does not say it waits for vsync.
PacingRule make_pacing_rule(int refresh_hz, bool renderer_waits);

// A present ended at `now_ns`: how long to sleep before the next frame is drawn.  Frames
// start at most one a refresh; a late one is followed at once by the next.
std::uint64_t pacing_sleep_after_present(PacingRule& rule, std::uint64_t now_ns);

}  // namespace sdl_platform
