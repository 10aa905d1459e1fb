// The figures of the compiled-in pictures, songs and archives, read from the records the
// program itself uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "reader/content.h"

namespace {

template <std::uint32_t W, std::uint32_t H>
void expect_header(const ImageRecord<W, H>& image, const char* name) {
    EXPECT_EQ(std::string(image.magic, 4), "BV16") << name;
    EXPECT_EQ(image.width, W) << name << ": width";
    EXPECT_EQ(image.height, H) << name << ": height";
}

TEST(Pictures, Ball) {
    const BallImage& ball = *issue_content.ball_image;
    expect_header(ball, "ball_image");
    int red = 0, clear = 0;
    for (std::uint32_t i = 0; i < 64; ++i) {
        red += ball.pixels[i] == 0xF800;
        clear += ball.pixels[i] == 0x0000;
    }
    EXPECT_EQ(red, 36) << "ball_image: red pixels";
    EXPECT_EQ(clear, 28) << "ball_image: transparent pixels";
    for (std::uint32_t x = 0; x < 8; ++x) {
        EXPECT_EQ(ball.pixels[x], 0) << "ball_image: row 0 must be transparent";
        EXPECT_EQ(ball.pixels[56 + x], 0) << "ball_image: row 7 must be transparent";
    }
    for (std::uint32_t corner : {8u, 15u, 48u, 55u}) EXPECT_EQ(ball.pixels[corner], 0) << "ball_image: corner";
    // A disc: symmetric left to right and top to bottom.
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t x = 0; x < 8; ++x) {
            EXPECT_EQ(ball.pixels[y * 8 + x], ball.pixels[y * 8 + 7 - x]);
            EXPECT_EQ(ball.pixels[y * 8 + x], ball.pixels[(7 - y) * 8 + x]);
        }
}

TEST(Pictures, StripIsRed) {
    const StripImage& strip = *issue_content.strip_image;
    expect_header(strip, "strip_image");
    EXPECT_TRUE(std::all_of(std::begin(strip.pixels), std::end(strip.pixels), [](auto p) { return p == 0xF800; }));
}

TEST(Pictures, FontSheet) {
    const FontImage& font = *issue_content.font_image;
    expect_header(font, "font_image");
    EXPECT_TRUE(std::all_of(std::begin(font.pixels), std::end(font.pixels), [](auto p) { return p == 0 || p == 0xFFFF; }))
        << "font_image: ink 0xFFFF and 0x0000 only";
    auto ink_of = [&](std::uint32_t code) {
        int ink = 0;
        for (std::uint32_t y = 0; y < 14; ++y)
            for (std::uint32_t x = 0; x < 7; ++x) ink += font.pixels[y * 1568 + 7 * (code - 32) + x] != 0;
        return ink;
    };
    for (std::uint32_t code : {32u, 160u, 0x81u, 0x83u, 0x88u, 0x90u, 0x98u})
        EXPECT_EQ(ink_of(code), 0) << "font_image: code " << code << " must be blank";
    // Every letter has ink, the Polish ones (Windows-1250) included.
    for (std::uint32_t code : {std::uint32_t{'A'}, std::uint32_t{'z'}, std::uint32_t{'0'}, 0xA5u, 0xB9u, 0xC6u, 0xE6u, 0xCAu, 0xEAu, 0xA3u, 0xB3u, 0xD1u, 0xF1u,
                               0xD3u, 0xF3u, 0x8Cu, 0x9Cu, 0x8Fu, 0x9Fu, 0xAFu, 0xBFu})
        EXPECT_GT(ink_of(code), 0) << "font_image: code " << code << " has no glyph";
    // Letters differ from their accented forms.
    EXPECT_NE(ink_of('l'), ink_of(0xB3));
    EXPECT_NE(ink_of('a'), ink_of(0xB9));
}

TEST(Pictures, Background) {
    const BackgroundImage& bg = *issue_content.background_image;
    expect_header(bg, "background_image");
    std::set<std::uint16_t> colours(std::begin(bg.pixels), std::end(bg.pixels));
    EXPECT_EQ(colours.size(), 355u) << "background_image: distinct colours";
    int white = 0;
    for (std::uint32_t y = 0; y < 480; ++y)
        for (std::uint32_t x = 0; x < 640; ++x)
            if (bg.pixels[y * 640 + x] == 0xFFFF) {
                ++white;
                EXPECT_TRUE(y >= 31 && y <= 51) << "background_image: white pixel at " << x << "," << y;
            }
    EXPECT_EQ(white, 15) << "background_image: pixels of 0xFFFF";
}

std::uint32_t be32(const std::uint8_t* p) { return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3]; }
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

struct SongCase {
    std::uint32_t index;
    std::uint32_t bytes;
    std::uint16_t tracks;
    std::uint16_t division;
};

class Songs : public ::testing::TestWithParam<SongCase> {};

// Header chunk, then exactly `tracks` track chunks filling the block, each ending with End of Track.
TEST_P(Songs, StandardMidiFileFigures) {
    const SongCase c = GetParam();
    const ContentBlock& song = issue_content.songs[c.index];
    const std::string who = "song " + std::to_string(c.index + 1) + ": ";
    ASSERT_EQ(block_length(song), c.bytes) << who << "trailer";
    EXPECT_EQ(song.trailer, song.bytes + c.bytes) << who << "the trailer follows the block at once";
    const std::uint8_t* p = song.bytes;
    ASSERT_EQ(std::memcmp(p, "MThd", 4), 0) << who << "header chunk";
    EXPECT_EQ(be32(p + 4), 6u) << who << "header length";
    EXPECT_EQ(be16(p + 8), 1) << who << "format";
    EXPECT_EQ(be16(p + 10), c.tracks) << who << "tracks";
    EXPECT_EQ(be16(p + 12), c.division) << who << "ticks per quarter note";
    std::size_t at = 14;
    std::uint16_t chunks = 0;
    while (at < c.bytes) {
        ASSERT_LE(at + 8, c.bytes) << who << "chunk header runs past the block";
        ASSERT_EQ(std::memcmp(p + at, "MTrk", 4), 0) << who << "chunk " << chunks << " is not a track";
        const std::uint32_t length = be32(p + at + 4);
        ASSERT_LE(at + 8 + length, c.bytes) << who << "track " << chunks << " runs past the block";
        ASSERT_GE(length, 4u);
        EXPECT_EQ(std::memcmp(p + at + 8 + length - 3, "\xFF\x2F\x00", 3), 0) << who << "track " << chunks << " end";
        at += 8 + length;
        ++chunks;
    }
    EXPECT_EQ(at, c.bytes) << who << "bytes after the last chunk";
    EXPECT_EQ(chunks, c.tracks) << who << "track chunks";
}

INSTANTIATE_TEST_SUITE_P(Issue, Songs,
                         ::testing::Values(SongCase{0, 21533, 32, 120}, SongCase{1, 34141, 14, 480},
                                           SongCase{2, 78956, 6, 192}));

struct ArchiveCase {
    std::uint32_t article;
    std::uint32_t bytes;
};

class Archives : public ::testing::TestWithParam<ArchiveCase> {};

TEST_P(Archives, RarBlockOfItsLength) {
    const ArchiveCase c = GetParam();
    const ContentBlock& block = issue_content.articles[c.article].attachment;
    ASSERT_NE(block.bytes, nullptr);
    EXPECT_EQ(block_length(block), c.bytes);
    EXPECT_EQ(block.trailer, block.bytes + c.bytes) << "the trailer follows the block at once";
    EXPECT_EQ(std::memcmp(block.bytes, "Rar!\x1A\x07\x00", 7), 0) << "RAR marker block";
    EXPECT_EQ(block.bytes[c.bytes - 7 + 2], 0x7B) << "end-of-archive block";
}

INSTANTIATE_TEST_SUITE_P(Issue, Archives, ::testing::Values(ArchiveCase{8, 13457}, ArchiveCase{11, 1463}));

}  // namespace
