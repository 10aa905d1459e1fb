// The bitmap-font text renderer: cells of 7 x 14 pixels, 84 cells a row.
#pragma once

#include <cstdint>

#include "reader/content.h"

struct FontSheet {
    static constexpr std::uint32_t sheet_width = 1568;   // pixels per row of the font picture
    static constexpr std::uint32_t glyph_width = 7;
    static constexpr std::uint32_t glyph_height = 14;
    static constexpr std::uint32_t glyph_count = 224;     // codes 32 to 255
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

// What the renderer works out once instead of every frame.
//
// Glyph masks: each glyph row of the font sheet as eight lanes (0xFFFF where the pixel is
// ink, the eighth never), and for each byte code the range of rows that hold any ink, empty
// for a blank glyph and the codes below 32.  Taken from the sheet that
// issue_content.font_image names; taken again if that pointer changes.
//
// Line starts: for each of the texts, where the layout begins after skipping n
// lines, for n from 1 up to the text's CR count or LINE_LIMIT, whichever is smaller.  A
// skip of more lines than that ends the text (nothing is drawn).  A text's line starts are
// found in one pass the first time it is drawn with a skip (an article when it is first
// scrolled), not at start-up: most texts are never scrolled in a run.  Texts that are not
// the (or that find the pool full) are skipped by walking them.
constexpr std::uint32_t INDEXED_TEXT_CAPACITY = 4 + ARTICLE_COUNT;
constexpr std::uint32_t LINE_START_CAPACITY = 16384;
constexpr std::uint32_t TEXT_ENDS = 0xFFFFFFFFu;   // a line start entry: the text ends right after the CR
constexpr std::uint32_t TEXT_WALKED = 0xFFFFFFFFu; // a text's count: the pool had no room, its skips walk

// The rows of a glyph that hold ink: from `first_row`, `rows` of them (0 for a blank glyph
// and for the codes below 32, which have none); `lane_row` is the first one's entry in
// GlyphMasks::lanes.
struct GlyphInk {
    std::uint8_t first_row;
    std::uint8_t rows;
    std::uint16_t lane_row;
};

struct GlyphMasks {
    const FontImage* font;   // the sheet these masks were taken from; null before the first
    // The glyph rows of the sheet from each glyph's first inked row to its last, glyph after
    // glyph, as eight 16-bit lanes (0xFFFF: ink), the eighth never ink.
    alignas(16) std::uint16_t lanes[FontSheet::glyph_count * FontSheet::glyph_height][8];
    GlyphInk ink[256];   // by byte code
};

struct LineStarts {
    const char* text[INDEXED_TEXT_CAPACITY];
    std::uint32_t first[INDEXED_TEXT_CAPACITY];   // the text's first entry in `offset`
    std::uint32_t count[INDEXED_TEXT_CAPACITY];   // its entries: skips 1 to count (or TEXT_WALKED)
    std::uint32_t texts;
    std::uint32_t used;
    std::uint32_t offset[LINE_START_CAPACITY];    // byte offset of the layout's start, or TEXT_ENDS
};

struct TextTables {
    GlyphMasks glyphs;
    LineStarts lines;
};

extern TextTables text_tables;

// Start-up, after count_article_lines: the glyph masks, and no line starts yet.
void prepare_text_tables();
void build_glyph_masks();
// Forgets every text's line starts; each is found again at its text's next skip.  A test
// that puts another text into issue_content calls it.
void forget_line_starts();

// Where the layout of `text` begins when `skip` lines are skipped: the text itself for a
// skip of 0 or above LINE_LIMIT, null when the text ends first.
const char* line_start(const char* text, std::uint32_t skip);

void draw_text_block(std::uint32_t skip, const char* text);
void paint_glyph(std::uint8_t code);
