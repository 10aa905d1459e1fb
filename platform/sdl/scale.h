// Where the 640 x 480 picture goes in a window or on a screen, and how it is scaled there:
// the place (filling the output as far as 4:3 allows, or by whole factors), the changed
// rows of a frame, and the sharp scaler ("sharp bilinear": up by the whole factor just above
// the scale with every pixel repeated, then smoothly down to the place), which turns rows
// of RGB 5-6-5 into rows of 0x00RRGGBB.  Plain code, no SDL: present.cpp uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sdl_platform {

constexpr int PICTURE_WIDTH = 640;
constexpr int PICTURE_HEIGHT = 480;

enum class ScaleRule {
    fill,    // as large as the output allows at 4:3, sharp
    whole,   // the largest whole factor that fits (smaller outputs: the largest 4:3 size)
};

struct PicturePlace {
    int x;
    int y;
    int width;
    int height;
};

// The picture's place, centred, in an output of `width` x `height` pixels.
PicturePlace picture_place(ScaleRule rule, int width, int height);

// The whole factor just above the scale from `source` to `out` pixels (at least 1): the
// factor the picture is first repeated by.  Exactly the scale when that is whole.
int prescale_factor(int out, int source);

// One output pixel along an axis: source pixel `first` and the next one, the next weighted
// by `weight` of 256 (0: `first` alone).
struct ScaleTap {
    std::uint16_t first;
    std::uint16_t weight;
};

// The taps of an axis of `out` pixels from `source` pixels: sharp (repeated by the whole
// factor just above, then bilinear), or nearest (whole factors, and tiny outputs).
void make_taps(std::vector<ScaleTap>& taps, int out, int source, bool sharp);

struct SharpScaler {
    int width = 0;    // the place's size
    int height = 0;
    std::vector<ScaleTap> columns;
    std::vector<ScaleTap> rows;
    // Two source rows scaled across, kept between output rows (which source row each holds).
    std::vector<std::uint32_t> line[2];
    std::vector<std::uint32_t> widened;   // the source row being scaled, as 0x00RRGGBB
    int line_row[2] = {-1, -1};
};

// Everything the scaler needs for a place of `width` x `height` (allocates: on a resize).
void prepare_scaler(SharpScaler& scaler, int width, int height, bool sharp);

// A new picture is about to be scaled: the kept lines hold rows of the last one.
void start_picture(SharpScaler& scaler);

// Output row `out_row` of the place, from the 640 x 480 picture `pixels` (`pitch` pixels
// from one row to the next), as 0x00RRGGBB into `destination` (`scaler.width` pixels).
void scale_row(SharpScaler& scaler, const std::uint16_t* pixels, std::ptrdiff_t pitch, int out_row,
               std::uint32_t* destination);

// Whether output row `out_row` shows any of the source rows marked in `changed`.
bool row_shows_changed(const SharpScaler& scaler, int out_row, const std::uint8_t* changed);

// Marks in `changed` (480 bytes) the rows of `frame` (`pitch` pixels apart) that differ from
// those of `shown` (640 pixels apart); the number marked.
int find_changed_rows(const std::uint16_t* frame, std::ptrdiff_t pitch, const std::uint16_t* shown,
                      std::uint8_t* changed);

// The marked rows of `frame` copied into `shown`.
void keep_changed_rows(const std::uint16_t* frame, std::ptrdiff_t pitch, std::uint16_t* shown,
                       const std::uint8_t* changed);

// An RGB 5-6-5 pixel as 0x00RRGGBB, each channel widened to 8 bits as SDL widens it.
constexpr std::uint32_t widen_565(std::uint16_t pixel) {
    const std::uint32_t r = (pixel >> 11) & 0x1F;
    const std::uint32_t g = (pixel >> 5) & 0x3F;
    const std::uint32_t b = pixel & 0x1F;
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

}  // namespace sdl_platform
