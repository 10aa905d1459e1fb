// The text renderer written the plain way, step by step as the layout rules read: the
// skip walks the text, every cell runs its 98-pixel test.  Tests and the fuzzer hold the
// program's renderer to it, pixel for pixel.
#pragma once

#include <cstdint>

// Where the layout of `text` begins after `skip` lines; null when the text ends first.
const char* plain_skip(const char* text, std::uint32_t skip);

// draw_text_block and paint_glyph as plain loops, on the same records (text_pen,
// page_state, issue_content.font_image, frame_buffer).
void plain_draw_text_block(std::uint32_t skip, const char* text);
void plain_paint_glyph(std::uint8_t code);
