// The bitmap-font text renderer: cells of 7 x 14 pixels, 84 cells a row.
#pragma once

#include <cstdint>

struct FontSheet {
    static constexpr std::uint32_t sheet_width = 1568;   // pixels per row of the font picture
    static constexpr std::uint32_t glyph_width = 7;
    static constexpr std::uint32_t glyph_height = 14;
    static constexpr std::uint16_t transparent_key = 0;
};

struct TextPen {
    std::uint32_t origin_x;
    std::uint32_t origin_y;
    std::uint32_t pen_x;
    std::uint32_t pen_y;
    std::uint32_t column;
    std::uint16_t ink;
    std::uint8_t no_clip;
};

extern TextPen text_pen;

void draw_text_block(std::uint32_t skip, const char* text);
void paint_glyph(std::uint8_t code);
