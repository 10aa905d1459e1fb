// What the renderer works out once: the glyph masks at start-up, and the line starts of each
// text of the issue at its first skip.  The skip by lookup must give exactly the lines the
// walk gives, and painting through the masks exactly the pixels of the plain renderer, on
// every page of the issue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "reader/content.h"
#include "reader/page_state.h"
#include "render/frame_buffer.h"
#include "render/text.h"
#include "support/plain_text.h"
#include "support/state.h"

namespace {

std::string numbered_lines(int count, const char* last_end = "") {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i) text += "\r\n";
        text += "L" + std::to_string(i);
    }
    return text + last_end;
}

bool indexed(const char* text) {
    const LineStarts& l = text_tables.lines;
    const auto* entry = std::find(l.text, l.text + l.texts, text);
    return entry != l.text + l.texts && l.count[entry - l.text] != TEXT_WALKED;
}

std::uint32_t cr_count(const char* text) {
    std::uint32_t n = 0;
    for (const char* p = text; *p != '\0'; ++p) n += *p == '\r';
    return n;
}

// The skips around every edge of a text: the first few, around its CR count, around the
// line limit, and the largest.
std::vector<std::uint32_t> skips_to_try(const char* text) {
    const std::uint32_t crs = cr_count(text);
    std::vector<std::uint32_t> skips = {0, 1, 2, 3, LINE_LIMIT - 1, LINE_LIMIT, LINE_LIMIT + 1, LINE_LIMIT + 2, 0xFFFFFFFFu};
    for (std::uint32_t s = crs > 3 ? crs - 3 : 0; s <= crs + 3; ++s) skips.push_back(s);
    for (std::uint32_t s = 4; s < crs && s < LINE_LIMIT; s += 37) skips.push_back(s);
    return skips;
}

std::vector<const char*> issue_texts() {
    std::vector<const char*> texts = {issue_content.toc_text, issue_content.header_text, issue_content.footer_text,
                                      issue_content.credits_text};
    for (const Article& a : issue_content.articles) texts.push_back(a.text);
    return texts;
}

class TextTables : public ::testing::Test {
protected:
    void SetUp() override { reset_program_state(); }
};

// Start-up finds no line starts; a text of the issue has them after its first skip, and a
// skip of 0 (no line passed) finds none.
TEST_F(TextTables, EachTextOfTheIssueIsIndexedAtItsFirstSkip) {
    for (const char* text : issue_texts()) {
        EXPECT_FALSE(indexed(text)) << "a text of " << std::strlen(text) << " bytes, at start-up";
        line_start(text, 0);
        EXPECT_FALSE(indexed(text)) << "a text of " << std::strlen(text) << " bytes, after a skip of 0";
        line_start(text, 1);
        EXPECT_TRUE(indexed(text)) << "a text of " << std::strlen(text) << " bytes, after a skip of 1";
    }
    EXPECT_EQ(text_tables.lines.texts, issue_texts().size());
}

// A text that is not the issue's is walked and takes no entry.
TEST_F(TextTables, OtherTextsAreWalkedAndTakeNoEntry) {
    const std::string text = numbered_lines(40);
    for (const std::uint32_t skip : {1u, 20u, 39u, 40u})
        EXPECT_EQ(line_start(text.c_str(), skip), plain_skip(text.c_str(), skip)) << "skip " << skip;
    EXPECT_EQ(text_tables.lines.texts, 0u);
}

// Every line of every text of the issue, as the walk finds it.
TEST_F(TextTables, LookupGivesTheLinesOfTheWalkForTheIssue) {
    for (const char* text : issue_texts()) {
        const std::uint32_t crs = cr_count(text);
        for (std::uint32_t skip = 0; skip <= crs + 2; ++skip)
            ASSERT_EQ(line_start(text, skip), plain_skip(text, skip)) << "skip " << skip << " of " << crs << " lines";
        for (const std::uint32_t skip : skips_to_try(text)) ASSERT_EQ(line_start(text, skip), plain_skip(text, skip));
    }
}

struct SkipCase {
    const char* name;
    std::string text;
};

void PrintTo(const SkipCase& c, std::ostream* out) { *out << c.name; }

class LineStartEdges : public ::testing::TestWithParam<SkipCase> {
protected:
    void SetUp() override { reset_program_state(); }
};

// Texts made to sit on the edges, installed as an article and indexed at their first skip.
TEST_P(LineStartEdges, LookupGivesTheLinesOfTheWalk) {
    const std::string& text = GetParam().text;
    issue_content.articles[3].text = text.c_str();
    forget_line_starts();
    line_start(text.c_str(), 1);
    ASSERT_TRUE(indexed(text.c_str()));
    for (const std::uint32_t skip : skips_to_try(text.c_str()))
        EXPECT_EQ(line_start(text.c_str(), skip), plain_skip(text.c_str(), skip)) << "skip " << skip;
}

const SkipCase skip_cases[] = {
    {"Empty", ""},
    {"OneLineNoEnd", "abc"},
    {"EndsInCrLf", "ab\r\ncd\r\n"},
    {"EndsInCrBeforeNul", "ab\r\ncd\r"},
    {"CrWithoutLf", "ab\rcd\ref"},
    {"CrsInARow", "\r\r\r\r\n"},
    {"LfOnlyLinesAreNoLines", "a\nb\nc\r\nd"},
    {"LinesBelowTheLimit", numbered_lines(4999)},
    {"CrsExactlyAtTheLimit", numbered_lines(5001)},
    {"LimitLinesEndingInCrLf", numbered_lines(5000, "\r\n")},
    {"LimitLinesEndingInCr", numbered_lines(5000, "\r")},
    {"BeyondTheLimit", numbered_lines(6200)},
};

INSTANTIATE_TEST_SUITE_P(Texts, LineStartEdges, ::testing::ValuesIn(skip_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Texts the pool has no room for are walked, and still give the walk's lines, at their first
// skip and at every one after it (the pool is not tried again).
TEST_F(TextTables, TextsBeyondThePoolAreWalked) {
    std::vector<std::string> texts;
    for (std::uint32_t k = 0; k < ARTICLE_COUNT; ++k) texts.push_back(numbered_lines(5100 + static_cast<int>(k)));
    for (std::uint32_t k = 0; k < ARTICLE_COUNT; ++k) issue_content.articles[k].text = texts[k].c_str();
    forget_line_starts();
    for (int pass = 0; pass < 2; ++pass)
        for (const std::string& text : texts)
            for (const std::uint32_t skip : {1u, 2500u, 4999u, 5000u, 5001u})
                EXPECT_EQ(line_start(text.c_str(), skip), plain_skip(text.c_str(), skip)) << "skip " << skip;
    EXPECT_LE(text_tables.lines.used, LINE_START_CAPACITY);
    EXPECT_TRUE(indexed(texts.front().c_str()));
    EXPECT_FALSE(indexed(texts.back().c_str()));
    EXPECT_EQ(text_tables.lines.texts, ARTICLE_COUNT);   // one entry each, walked or not
}

// The glyph masks follow the font the content names: a new sheet is taken up at once.
TEST_F(TextTables, MasksFollowTheFontSheet) {
    const char* text = "Brenvald \xB9\xE6\xEA 123";
    for (const bool code_font : {false, true, false}) {
        if (code_font)
            install_code_font();
        else
            install_shipped_font();
        TestFrame fast(1280, 0x0842), plain(1280, 0x0842);
        text_pen.origin_x = 35;
        text_pen.origin_y = 140;
        fast.attach();
        draw_text_block(0, text);
        plain.attach();
        plain_draw_text_block(0, text);
        EXPECT_TRUE(fast.memory == plain.memory) << (code_font ? "code font" : "shipped font");
    }
}

// paint_glyph alone, every code, on a frame with a pattern under it.
TEST_F(TextTables, EveryGlyphAsThePlainPainterPaintsIt) {
    TestFrame fast(2048, 0), plain(2048, 0);
    for (std::uint32_t y = 0; y < FRAME_HEIGHT; ++y)
        for (std::uint32_t x = 0; x < FRAME_WIDTH; ++x) {
            fast.set(x, y, static_cast<std::uint16_t>(x ^ (y << 5)));
            plain.set(x, y, static_cast<std::uint16_t>(x ^ (y << 5)));
        }
    text_pen.ink = 0x1F81;
    for (std::uint32_t code = 0; code < 256; ++code) {
        text_pen.pen_x = 7 * (code % 80);
        text_pen.pen_y = 14 * (code / 80) + 5;
        fast.attach();
        paint_glyph(static_cast<std::uint8_t>(code));
        plain.attach();
        plain_paint_glyph(static_cast<std::uint8_t>(code));
    }
    EXPECT_TRUE(fast.memory == plain.memory);
    EXPECT_TRUE(fast.guards_intact());
}

// Glyphs side by side at the frame's left and right edges, each painted after the one to its
// right (whose first column a glyph row painted as a vector reads and writes back), at
// both pitches: the cell that ends at x 639 and its neighbours as the plain painter leaves them.
TEST_F(TextTables, GlyphsAtTheEdgesAsThePlainPainterPaintsThem) {
    for (const std::uint32_t byte_pitch : {1280u, 2048u}) {
        TestFrame fast(byte_pitch, 0x0842), plain(byte_pitch, 0x0842);
        for (std::uint32_t code = 0; code < 256; ++code) {
            const std::uint32_t y = 14 * (code % 34);
            for (const std::uint32_t x : {633u, 626u, 619u, 7u, 0u}) {
                text_pen.pen_x = x;
                text_pen.pen_y = y;
                text_pen.ink = static_cast<std::uint16_t>(0x1000 + code * 97 + x);
                fast.attach();
                paint_glyph(static_cast<std::uint8_t>(code));
                plain.attach();
                plain_paint_glyph(static_cast<std::uint8_t>(code));
            }
        }
        EXPECT_TRUE(fast.memory == plain.memory) << "pitch " << byte_pitch;
        EXPECT_TRUE(fast.guards_intact());
    }
}

// A sheet made for the masks' edges: ink in a glyph's first row alone, its last row alone,
// both with empty rows between, every pixel, one middle row; column 6 of the last-but-one
// glyph beside the last glyph's column 0, and the last glyph of the sheet itself (read as
// seven pixels).  Each code at the frame's left and right edges, top and bottom rows, both
// pitches, as the plain painter paints it.
TEST_F(TextTables, SheetEdgesAsThePlainPainterPaintsThem) {
    static FontImage sheet;
    std::copy_n("BV16", 4, sheet.magic);
    sheet.width = FontSheet::sheet_width;
    sheet.height = FontSheet::glyph_height;
    std::fill(std::begin(sheet.pixels), std::end(sheet.pixels), std::uint16_t{0});
    const auto ink_at = [](std::uint32_t code, std::uint32_t x, std::uint32_t y) {
        sheet.pixels[y * FontSheet::sheet_width + 7 * (code - 32) + x] = 0x7BEF;
    };
    ink_at('!', 0, 0);
    ink_at('"', 6, 13);
    ink_at('#', 3, 0);
    ink_at('#', 3, 13);
    for (std::uint32_t y = 0; y < 14; ++y)
        for (std::uint32_t x = 0; x < 7; ++x) ink_at('$', x, y);
    ink_at('%', 2, 7);
    for (std::uint32_t y = 0; y < 14; ++y) ink_at(254, 6, y);
    for (const std::uint32_t y : {0u, 13u})
        for (const std::uint32_t x : {0u, 6u}) ink_at(255, x, y);
    issue_content.font_image = &sheet;
    for (const std::uint32_t byte_pitch : {1280u, 2048u}) {
        TestFrame fast(byte_pitch, 0x0842), plain(byte_pitch, 0x0842);
        for (std::uint32_t code = 0; code < 256; ++code)
            for (const std::uint32_t x : {0u, 7u, 626u, 633u})
                for (const std::uint32_t y : {0u, 466u}) {
                    text_pen.pen_x = x;
                    text_pen.pen_y = y;
                    text_pen.ink = static_cast<std::uint16_t>(0x2000 + code * 31 + x + y);
                    fast.attach();
                    paint_glyph(static_cast<std::uint8_t>(code));
                    plain.attach();
                    plain_paint_glyph(static_cast<std::uint8_t>(code));
                }
        EXPECT_TRUE(fast.memory == plain.memory) << "pitch " << byte_pitch;
        EXPECT_TRUE(fast.guards_intact());
    }
}

// Every page of the issue at every scroll position (in steps), both overflow modes as the
// pages ask, painted by the renderer and by the plain one.
TEST_F(TextTables, EveryPageAsThePlainRendererPaintsIt) {
    struct Page {
        std::uint32_t page;
        const char* text;
        std::uint32_t lines;
        std::uint32_t x, y;
    };
    std::vector<Page> pages = {{PAGE_MENU, issue_content.toc_text, 1, 35, 140},
                               {PAGE_CREDITS, issue_content.credits_text, 1, 35, 100}};
    for (std::uint32_t k = 0; k < ARTICLE_COUNT; ++k)
        pages.push_back({PAGE_FIRST_ARTICLE + k, issue_content.articles[k].text, issue_content.articles[k].line_count, 25, 100});
    TestFrame fast(1280, 0), plain(1280, 0);
    for (const Page& p : pages) {
        page_state.page = p.page;
        for (std::uint32_t scroll = 0; scroll < p.lines + 1; scroll += scroll + 7 < p.lines ? 5 : 1) {
            fast.fill(0);
            plain.fill(0);
            text_pen.origin_x = p.x;
            text_pen.origin_y = p.y;
            fast.attach();
            draw_text_block(scroll, p.text);
            plain.attach();
            plain_draw_text_block(scroll, p.text);
            ASSERT_TRUE(fast.memory == plain.memory) << "page " << p.page << " at scroll " << scroll;
        }
    }
}

}  // namespace
