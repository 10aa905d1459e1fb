// The rows of a 640 x 480 RGB 5-6-5 frame that differ from the frame shown before, as runs.
#pragma once

#include <cstdint>

namespace web_platform {

constexpr int FRAME_WIDTH = 640;
constexpr int FRAME_HEIGHT = 480;
// Two runs fewer than this many rows apart are one run: a call less for a few unchanged rows.
constexpr int RUN_JOIN_GAP = 8;

// Writes [first, end) row pairs into `runs` (room for FRAME_HEIGHT values: at most
// FRAME_HEIGHT / 2 runs) and returns their count.  `frame` has `pitch_pixels` pixels a row;
// `shown` is the frame shown before, FRAME_WIDTH pixels a row, or null when nothing is
// shown yet (then every row is one run).
int changed_runs(const std::uint16_t* frame, int pitch_pixels, const std::uint16_t* shown, std::int32_t* runs);

}  // namespace web_platform
