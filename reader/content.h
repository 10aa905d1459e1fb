// The issue as the program carries it: texts, pictures, songs and archives, compiled in.
//
// Texts are NUL-terminated Windows-1250 byte strings with CR LF line ends.  Pictures are
// "BV16" records: the magic, u32 width, u32 height, then RGB 5-6-5 pixels row by row.
// Songs and archives are byte blocks followed at once by their length as a u32 trailer.
#pragma once

#include <cstddef>
#include <cstdint>

// The largest scroll position and line span that scrolling, the text renderer and the
// progress strip honour.
constexpr std::uint32_t LINE_LIMIT = 5000;

constexpr std::uint32_t ARTICLE_COUNT = 15;
constexpr std::uint32_t SONG_COUNT = 3;

// A picture record.  Its memory layout is exactly the record: 12 header bytes, then the
// pixels, each a little-endian u16 (the program runs on little-endian machines only).
template <std::uint32_t Width, std::uint32_t Height>
struct ImageRecord {
    char magic[4];
    std::uint32_t width;
    std::uint32_t height;
    std::uint16_t pixels[Width * Height];
};

using BallImage = ImageRecord<8, 8>;
using FontImage = ImageRecord<1568, 14>;
using StripImage = ImageRecord<640, 2>;
using BackgroundImage = ImageRecord<640, 480>;

static_assert(offsetof(BackgroundImage, pixels) == 12);
static_assert(sizeof(BallImage) == 12 + 2 * 8 * 8);

// A byte block and its trailer, laid out back to back.
template <std::uint32_t Length>
struct BlockRecord {
    std::uint8_t bytes[Length];
    std::uint8_t trailer[4];   // Length, little-endian
};

// Where a block lies: its first byte and its trailer.
struct ContentBlock {
    const std::uint8_t* bytes;
    const std::uint8_t* trailer;
};

// The block's length, read from its trailer.
std::uint32_t block_length(const ContentBlock& block);

struct Article {
    const char* text;
    std::uint32_t line_count;           // 0 until count_article_lines
    std::uint8_t truncate_long_lines;   // 1: lines are cut after 84 cells on this page
    const char* attachment_name;        // null when the article has no attachment
    ContentBlock attachment;
};

struct IssueContent {
    const char* toc_text;
    const char* header_text;
    const char* footer_text;
    const char* credits_text;
    Article articles[ARTICLE_COUNT];
    ContentBlock songs[SONG_COUNT];
    const BallImage* ball_image;
    const FontImage* font_image;
    const StripImage* strip_image;
    const BackgroundImage* background_image;
};

extern IssueContent issue_content;

// 1 + the number of CR bytes before the first NUL.
std::uint32_t count_lines(const char* text);

// Sets the line_count of every article, in order.
void count_article_lines();
