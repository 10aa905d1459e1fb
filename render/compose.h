// The composition of one whole frame: background, header, footer banner, progress strip,
// the page, and the ball on top.
#pragma once

#include <cstdint>

struct WaveTable {
    std::int32_t entry[256];
};

extern WaveTable wave_table;
extern std::uint32_t wave_index;
extern std::uint32_t footer_origin_x;

void build_wave_table();
void compose_frame();
void step_footer_wave();
void draw_progress_strip();
void highlight_selection();
void draw_credits_page();
