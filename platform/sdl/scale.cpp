#include "platform/sdl/scale.h"

#include <algorithm>
#include <cstring>

namespace sdl_platform {

namespace {

// a and b (0x00RRGGBB) mixed, b weighted by `weight` of 256, rounded.  Red and blue go
// together in one multiplication, green in another: no lane carries into the next.
inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
    const std::uint32_t keep = 256 - weight;
    const std::uint32_t red_blue = (((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight + 0x800080u) >> 8) & 0xFF00FFu;
    const std::uint32_t green = (((a & 0x00FF00u) * keep + (b & 0x00FF00u) * weight + 0x008000u) >> 8) & 0x00FF00u;
    return red_blue | green;
}

// Source row `row` scaled across into one of the two kept lines (a row and the next one
// have different parities, so the two rows an output row mixes never share a line).
const std::uint32_t* scaled_line(SharpScaler& scaler, const std::uint16_t* pixels, std::ptrdiff_t pitch, int row) {
    const int slot = row & 1;
    std::uint32_t* line = scaler.line[slot].data();
    if (scaler.line_row[slot] == row) return line;
    const std::uint16_t* source = pixels + static_cast<std::ptrdiff_t>(row) * pitch;
    // The row widened once (one pixel more: the last tap may name its neighbour with weight 0).
    std::uint32_t* wide = scaler.widened.data();
    for (int x = 0; x < PICTURE_WIDTH; ++x) wide[x] = widen_565(source[x]);
    wide[PICTURE_WIDTH] = wide[PICTURE_WIDTH - 1];
    const ScaleTap* taps = scaler.columns.data();
    for (int x = 0; x < scaler.width; ++x) {
        const ScaleTap tap = taps[x];
        line[x] = tap.weight == 0 ? wide[tap.first] : mix(wide[tap.first], wide[tap.first + 1], tap.weight);
    }
    scaler.line_row[slot] = row;
    return line;
}

}  // namespace

PicturePlace picture_place(ScaleRule rule, int width, int height) {
    PicturePlace place{0, 0, PICTURE_WIDTH, PICTURE_HEIGHT};
    const int factor = std::min(width / PICTURE_WIDTH, height / PICTURE_HEIGHT);
    if (rule == ScaleRule::whole && factor >= 1) {
        place.width = PICTURE_WIDTH * factor;
        place.height = PICTURE_HEIGHT * factor;
    } else if (static_cast<long long>(width) * PICTURE_HEIGHT <= static_cast<long long>(height) * PICTURE_WIDTH) {
        place.width = width;
        place.height = width * PICTURE_HEIGHT / PICTURE_WIDTH;
    } else {
        place.height = height;
        place.width = height * PICTURE_WIDTH / PICTURE_HEIGHT;
    }
    place.width = std::max(place.width, 1);
    place.height = std::max(place.height, 1);
    place.x = (width - place.width) / 2;
    place.y = (height - place.height) / 2;
    return place;
}

int prescale_factor(int out, int source) { return std::max(1, (out + source - 1) / source); }

void make_taps(std::vector<ScaleTap>& taps, int out, int source, bool sharp) {
    taps.assign(static_cast<std::size_t>(out), ScaleTap{0, 0});
    const long long k = sharp ? prescale_factor(out, source) : 1;
    const long long span = source * k;   // pixels of the repeated picture along this axis
    for (int o = 0; o < out; ++o) {
        ScaleTap& tap = taps[static_cast<std::size_t>(o)];
        if (!sharp) {
            // The source pixel under the output pixel's centre.
            tap.first = static_cast<std::uint16_t>((2LL * o + 1) * source / (2LL * out));
            continue;
        }
        // The output pixel's centre in the repeated picture, less half a pixel: the two
        // repeated pixels around it and how far it lies from the first (exact fractions).
        const long long numerator = (2LL * o + 1) * span - out;
        const long long denominator = 2LL * out;
        const long long index = numerator / denominator;
        const long long remainder = numerator % denominator;
        tap.first = static_cast<std::uint16_t>(std::min<long long>(index / k, source - 1));
        const bool crosses = index + 1 < span && (index + 1) / k != index / k;
        if (crosses) tap.weight = static_cast<std::uint16_t>((remainder * 512 + denominator) / (2 * denominator));
    }
}

void prepare_scaler(SharpScaler& scaler, int width, int height, bool sharp) {
    scaler.width = width;
    scaler.height = height;
    make_taps(scaler.columns, width, PICTURE_WIDTH, sharp);
    make_taps(scaler.rows, height, PICTURE_HEIGHT, sharp);
    scaler.widened.assign(PICTURE_WIDTH + 1, 0);
    for (int slot = 0; slot < 2; ++slot) {
        scaler.line[slot].assign(static_cast<std::size_t>(width), 0);
        scaler.line_row[slot] = -1;
    }
}

void scale_row(SharpScaler& scaler, const std::uint16_t* pixels, std::ptrdiff_t pitch, int out_row,
               std::uint32_t* destination) {
    const ScaleTap tap = scaler.rows[static_cast<std::size_t>(out_row)];
    const std::uint32_t* first = scaled_line(scaler, pixels, pitch, tap.first);
    if (tap.weight == 0) {
        std::memcpy(destination, first, static_cast<std::size_t>(scaler.width) * sizeof(std::uint32_t));
        return;
    }
    const std::uint32_t* next = scaled_line(scaler, pixels, pitch, tap.first + 1);
    for (int x = 0; x < scaler.width; ++x) destination[x] = mix(first[x], next[x], tap.weight);
}

void start_picture(SharpScaler& scaler) { scaler.line_row[0] = scaler.line_row[1] = -1; }

bool row_shows_changed(const SharpScaler& scaler, int out_row, const std::uint8_t* changed) {
    const ScaleTap tap = scaler.rows[static_cast<std::size_t>(out_row)];
    return changed[tap.first] != 0 || (tap.weight != 0 && changed[tap.first + 1] != 0);
}

int find_changed_rows(const std::uint16_t* frame, std::ptrdiff_t pitch, const std::uint16_t* shown,
                      std::uint8_t* changed) {
    int count = 0;
    for (int y = 0; y < PICTURE_HEIGHT; ++y) {
        const bool differs = std::memcmp(frame + y * pitch, shown + y * PICTURE_WIDTH, PICTURE_WIDTH * 2) != 0;
        changed[y] = differs ? 1 : 0;
        count += differs ? 1 : 0;
    }
    return count;
}

void keep_changed_rows(const std::uint16_t* frame, std::ptrdiff_t pitch, std::uint16_t* shown,
                       const std::uint8_t* changed) {
    for (int y = 0; y < PICTURE_HEIGHT; ++y)
        if (changed[y] != 0) std::memcpy(shown + y * PICTURE_WIDTH, frame + y * pitch, PICTURE_WIDTH * 2);
}

}  // namespace sdl_platform
