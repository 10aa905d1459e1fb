// Test support: the program's records put back to their start values, and a frame in
// plain memory with guard bands around it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Puts every record of the program back to the value it had when the test program started.
void reset_program_state();

// A back buffer of 480 rows of `pitch` pixels, with guard bands before and after it, that
// the frame buffer draws into.  The row table is built for its pitch.
struct TestFrame {
    static constexpr std::uint32_t GUARD = 4096;   // pixels on each side
    static constexpr std::uint16_t GUARD_VALUE = 0xA5C3;

    explicit TestFrame(std::uint32_t byte_pitch = 1280, std::uint16_t fill = 0x0842);

    // Makes this the frame the renderer draws into, with a row table for its pitch.
    void attach();

    std::uint16_t at(std::uint32_t x, std::uint32_t y) const;
    void set(std::uint32_t x, std::uint32_t y, std::uint16_t value);
    void fill(std::uint16_t value);
    // Every pixel outside the 480 rows still holds the guard value.
    bool guards_intact() const;
    // The visible 640 x 480 pixels, row by row.
    std::vector<std::uint16_t> visible() const;

    std::uint32_t pitch;
    std::vector<std::uint16_t> memory;
};

// A font sheet whose glyphs carry their own code: a marker pixel at (0, 0) and the code's
// bits in rows 1 and 2.  Codes 32 and 160 are blank.  With it, a frame can be read back
// as the text that was laid out on it.
void install_code_font();
void install_shipped_font();

// Reads the cells of the text grid at an origin back as characters: one string per row of
// 14 pixels, down to the bottom of the frame; a cell with no ink of `ink` is a space.
// Trailing spaces and trailing empty rows are dropped.
std::vector<std::string> read_text_grid(const TestFrame& frame, std::uint32_t origin_x, std::uint32_t origin_y,
                                        std::uint16_t ink);
