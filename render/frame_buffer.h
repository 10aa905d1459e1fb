// The locked back buffer as the renderer sees it, and the primitives that draw into it.
// No primitive clips or checks its arguments: every caller keeps its drawing inside the
// 640 x 480 frame.
#pragma once

#include <cstdint>

constexpr std::uint32_t FRAME_WIDTH = 640;
constexpr std::uint32_t FRAME_HEIGHT = 480;

// Byte offset of each row from pixel (0, 0): entry y is y * pitch * 2.
struct RowOffsetTable {
    std::uint32_t entry[FRAME_HEIGHT];
};

struct FrameBuffer {
    std::uint16_t* pixels;          // pixel (0, 0) of this frame's lock
    std::uint32_t pitch;            // distance between rows, in pixels
    RowOffsetTable row_offsets;     // built once, from the first lock
    std::uint8_t row_offsets_built; // 1 once the table is built
};

extern FrameBuffer frame_buffer;

// From the lock's lPitch (bytes) and dwWidth (pixels).
void build_row_offsets(std::int32_t byte_pitch, std::uint32_t width);
// The address of pixel (x, y), found through the row table.  Inline: the border, the ball's
// tests and the menu highlight call it once a pixel or a row.
inline std::uint16_t* pixel_address(std::uint32_t x, std::uint32_t y) {
    auto* row = reinterpret_cast<std::uint8_t*>(frame_buffer.pixels) + frame_buffer.row_offsets.entry[y];
    return reinterpret_cast<std::uint16_t*>(row) + x;
}

void blit_opaque(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t rows, const std::uint16_t* source);
void blit_keyed(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t rows, std::uint16_t key,
                const std::uint16_t* source);
void fill_span(std::uint32_t x, std::uint32_t y, std::uint32_t count, std::uint16_t colour);
