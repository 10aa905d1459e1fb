#include "render/frame_buffer.h"

#include <algorithm>
#include <cstring>

FrameBuffer frame_buffer;

void build_row_offsets(std::int32_t byte_pitch, std::uint32_t width) {
    frame_buffer.pitch = width;
    if (byte_pitch != 0) frame_buffer.pitch = static_cast<std::uint32_t>(byte_pitch) >> 1;
    frame_buffer.row_offsets_built = 1;
    std::uint32_t offset = 0;
    for (std::uint32_t& entry : frame_buffer.row_offsets.entry) {
        entry = offset;
        offset += frame_buffer.pitch * 2;
    }
}

// Both copies step to the next row only between rows, so that no address past the last
// row is ever formed.
void blit_opaque(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t rows, const std::uint16_t* source) {
    std::uint16_t* d = pixel_address(x, y);
    // Rows as wide as the pitch lie end to end in the frame as in the source: one block (the
    // background, on a surface without padding, is then one copy instead of 480).
    if (width == frame_buffer.pitch) {
        std::memcpy(d, source, std::size_t{width} * rows * sizeof(std::uint16_t));
        return;
    }
    for (std::uint32_t r = 0; r < rows; ++r) {
        if (r != 0) d += frame_buffer.pitch;
        std::memcpy(d, source, width * sizeof(std::uint16_t));
        source += width;
    }
}

void blit_keyed(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t rows, std::uint16_t key,
                const std::uint16_t* source) {
    std::uint16_t* d = pixel_address(x, y);
    for (std::uint32_t r = 0; r < rows; ++r) {
        if (r != 0) d += frame_buffer.pitch;
        for (std::uint32_t i = 0; i < width; ++i)
            if (source[i] != key) d[i] = source[i];
        source += width;
    }
}

void fill_span(std::uint32_t x, std::uint32_t y, std::uint32_t count, std::uint16_t colour) {
    std::fill_n(pixel_address(x, y), count, colour);
}
