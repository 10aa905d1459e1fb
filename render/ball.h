// The bouncing ball overlay.
#pragma once

#include <cstdint>

struct BallOverlay {
    std::uint8_t enabled;
    std::uint32_t x;
    std::uint32_t y;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t step_x;
    std::uint32_t step_y;
    std::int32_t dir_x;
    std::int32_t dir_y;
};

extern BallOverlay ball;

void toggle_ball();
void step_ball();
void draw_border();
