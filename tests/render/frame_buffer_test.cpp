#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "reader/content.h"
#include "render/frame_buffer.h"
#include "support/state.h"

namespace {

struct PitchCase {
    std::int32_t byte_pitch;
    std::uint32_t width;
    std::uint32_t pitch;
};

class RowOffsets : public ::testing::TestWithParam<PitchCase> {};

TEST_P(RowOffsets, EveryRowIsPitchTimesTwoBytesFurther) {
    reset_program_state();
    const PitchCase c = GetParam();
    build_row_offsets(c.byte_pitch, c.width);
    EXPECT_EQ(frame_buffer.pitch, c.pitch);
    EXPECT_EQ(frame_buffer.row_offsets_built, 1);
    for (std::uint32_t y = 0; y < FRAME_HEIGHT; ++y) ASSERT_EQ(frame_buffer.row_offsets.entry[y], y * c.pitch * 2) << y;
}

INSTANTIATE_TEST_SUITE_P(Pitches, RowOffsets,
                         ::testing::Values(PitchCase{1280, 640, 640}, PitchCase{2048, 640, 1024},
                                           PitchCase{0, 640, 640}, PitchCase{1281, 640, 640}));

TEST(RowOffsets, Row479At1280BytesIs613120) {
    reset_program_state();
    build_row_offsets(1280, 640);
    EXPECT_EQ(frame_buffer.row_offsets.entry[479], 613120u);
}

// A later lock with another address draws at the same offsets from it: the table holds
// offsets, and every primitive reads the address afresh.
TEST(RowOffsets, OffsetsHoldForAnotherAddress) {
    reset_program_state();
    TestFrame first(2048, 0);
    std::vector<std::uint16_t> second(1024 * 480, 0);
    frame_buffer.pixels = second.data();   // as a later lock reports it; the table stays
    *pixel_address(3, 7) = 0x4242;
    fill_span(10, 479, 2, 0x1111);
    EXPECT_EQ(second[7 * 1024 + 3], 0x4242);
    EXPECT_EQ(second[479 * 1024 + 10], 0x1111);
    EXPECT_EQ(second[479 * 1024 + 11], 0x1111);
    EXPECT_EQ(first.at(3, 7), 0);
    EXPECT_TRUE(first.guards_intact());
}

class Blitters : public ::testing::TestWithParam<std::int32_t> {
protected:
    void SetUp() override { reset_program_state(); }
};

TEST_P(Blitters, KeyedCopyLeavesKeyPixelsOpaqueCopyBlackensThem) {
    const BallImage& shape = *issue_content.ball_image;
    TestFrame keyed(static_cast<std::uint32_t>(GetParam()), 0x1111);
    blit_keyed(100, 200, 8, 8, 0, shape.pixels);
    TestFrame opaque(static_cast<std::uint32_t>(GetParam()), 0x1111);
    blit_opaque(100, 200, 8, 8, shape.pixels);
    int red = 0;
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t x = 0; x < 8; ++x) {
            const std::uint16_t source = shape.pixels[y * 8 + x];
            EXPECT_EQ(keyed.at(100 + x, 200 + y), source == 0 ? 0x1111 : source);
            EXPECT_EQ(opaque.at(100 + x, 200 + y), source);
            red += source == 0xF800;
        }
    EXPECT_EQ(red, 36);
    // Nothing around the rectangle changed.
    for (const TestFrame* f : {&keyed, &opaque}) {
        for (std::uint32_t x = 99; x <= 108; ++x) {
            EXPECT_EQ(f->at(x, 199), 0x1111);
            EXPECT_EQ(f->at(x, 208), 0x1111);
        }
        for (std::uint32_t y = 200; y < 208; ++y) {
            EXPECT_EQ(f->at(99, y), 0x1111);
            EXPECT_EQ(f->at(108, y), 0x1111);
        }
        EXPECT_TRUE(f->guards_intact());
    }
}

TEST_P(Blitters, OpaqueCopyOfWholeFrameFillsEveryVisiblePixel) {
    std::vector<std::uint16_t> source(640 * 480);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint16_t>(i * 2654435761u >> 16);
    TestFrame frame(static_cast<std::uint32_t>(GetParam()), 0);
    blit_opaque(0, 0, 640, 480, source.data());
    EXPECT_EQ(frame.visible(), source);
    EXPECT_TRUE(frame.guards_intact());
}

// A copy as wide as the frame: where rows lie end to end (pitch 640) it is one block. Every
// band lands on its rows, and every other pixel and the guards stay.
TEST_P(Blitters, FullWidthBandsLandOnTheirRowsAlone) {
    struct Band {
        std::uint32_t y, rows;
    };
    for (const Band band : {Band{0, 480}, Band{459, 1}, Band{100, 20}, Band{479, 1}, Band{0, 1}}) {
        std::vector<std::uint16_t> source(640 * band.rows);
        for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint16_t>(0x8000 | (i * 40503u >> 4));
        TestFrame frame(static_cast<std::uint32_t>(GetParam()), 0x0842);
        blit_opaque(0, band.y, 640, band.rows, source.data());
        std::size_t wrong = 0;
        for (std::uint32_t y = 0; y < 480; ++y)
            for (std::uint32_t x = 0; x < 640; ++x) {
                const bool in_band = y >= band.y && y < band.y + band.rows;
                wrong += frame.at(x, y) != (in_band ? source[(y - band.y) * 640 + x] : 0x0842);
            }
        EXPECT_EQ(wrong, 0u) << "band at " << band.y << ", " << band.rows << " rows";
        EXPECT_TRUE(frame.guards_intact());
    }
}

// The key is the caller's: any value may stand for "leave the frame as it is".
TEST_P(Blitters, KeyedCopyHonoursItsKey) {
    TestFrame frame(static_cast<std::uint32_t>(GetParam()), 0x1111);
    const std::uint16_t source[6] = {0xF800, 0x0000, 0xF800, 0x07E0, 0x0000, 0xF800};
    blit_keyed(600, 470, 3, 2, 0xF800, source);
    const std::uint16_t expected[6] = {0x1111, 0x0000, 0x1111, 0x07E0, 0x0000, 0x1111};
    for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(frame.at(600 + i % 3, 470 + i / 3), expected[i]) << i;
    EXPECT_EQ(frame.at(603, 470), 0x1111);
}

// A span starts at its x and covers exactly count pixels.
TEST_P(Blitters, SpanStartsAtItsColumn) {
    TestFrame frame(static_cast<std::uint32_t>(GetParam()), 0x2222);
    fill_span(5, 10, 3, 0x1F81);
    for (std::uint32_t x = 0; x < 12; ++x) EXPECT_EQ(frame.at(x, 10), x >= 5 && x < 8 ? 0x1F81 : 0x2222) << x;
}

// A copy that ends on the last row, away from the left edge, stays inside the buffer.
TEST_P(Blitters, CopiesEndingOnTheLastRow) {
    TestFrame frame(static_cast<std::uint32_t>(GetParam()), 0);
    const BallImage& shape = *issue_content.ball_image;
    blit_opaque(632, 472, 8, 8, shape.pixels);
    blit_keyed(620, 472, 8, 8, 0, shape.pixels);
    EXPECT_EQ(frame.at(635, 479), shape.pixels[7 * 8 + 3]);
    EXPECT_EQ(frame.at(623, 476), shape.pixels[4 * 8 + 3]);
    EXPECT_TRUE(frame.guards_intact());
}

TEST_P(Blitters, SpanOfZeroWritesNothing) {
    TestFrame frame(static_cast<std::uint32_t>(GetParam()), 0x2222);
    fill_span(0, 459, 0, 0x1F81);
    const auto pixels = frame.visible();
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](auto p) { return p == 0x2222; }));
}

// A span of the whole pitch on row 479 ends exactly where a row 480 would begin.
TEST_P(Blitters, SpanOfPitchOnLastRowEndsAtTheBuffer) {
    TestFrame frame(static_cast<std::uint32_t>(GetParam()), 0x2222);
    fill_span(0, 479, frame_buffer.pitch, 0xFFFF);
    for (std::uint32_t x = 0; x < frame.pitch; ++x) EXPECT_EQ(frame.at(x, 479), 0xFFFF);
    for (std::uint32_t x = 0; x < 640; ++x) EXPECT_EQ(frame.at(x, 478), 0x2222);
    EXPECT_TRUE(frame.guards_intact());
}

INSTANTIATE_TEST_SUITE_P(Pitches, Blitters, ::testing::Values(1280, 2048));

}  // namespace
