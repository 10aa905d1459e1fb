// Layout and painting of the text renderer, read back from the frame through a font whose
// glyphs carry their own codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/content.h"
#include "reader/page_state.h"
#include "render/frame_buffer.h"
#include "render/text.h"
#include "support/plain_text.h"
#include "support/state.h"

namespace {

constexpr std::uint32_t WRAP_PAGE = PAGE_MENU;
constexpr std::uint32_t TRUNCATE_PAGE = PAGE_FIRST_ARTICLE + 6;   // an article that cuts long lines
constexpr std::uint16_t INK = 0xFFFF;

std::string line(std::size_t cells, char c = 'a') { return std::string(cells, c); }

std::string numbered_lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i) text += "\r\n";
        text += "L" + std::to_string(i);
    }
    return text;
}

struct LayoutCase {
    const char* name;
    std::string text;
    std::uint32_t page;
    std::uint32_t origin_y;
    std::uint32_t skip;
    std::vector<std::string> rows;   // rows read back from origin_y down
};

class TextLayout : public ::testing::TestWithParam<LayoutCase> {
protected:
    void SetUp() override {
        reset_program_state();
        install_code_font();
    }
};

// Each case as a text the renderer does not know (its skip walks the text) and as a text of
// the issue (its skip is a lookup); both must paint what the plain renderer paints.
TEST_P(TextLayout, RowsAndCells) {
    const LayoutCase& c = GetParam();
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexed text" : "walked text");
        if (indexed) {
            issue_content.articles[0].text = c.text.c_str();
            forget_line_starts();
        }
        TestFrame frame, plain;
        page_state.page = c.page;
        text_pen.origin_x = 25;
        text_pen.origin_y = c.origin_y;
        text_pen.ink = INK;
        frame.attach();
        draw_text_block(c.skip, c.text.c_str());
        EXPECT_EQ(read_text_grid(frame, 25, c.origin_y, INK), c.rows);
        EXPECT_TRUE(frame.guards_intact());
        plain.attach();
        plain_draw_text_block(c.skip, c.text.c_str());
        EXPECT_TRUE(frame.memory == plain.memory) << "the frame differs from the plain renderer's";
    }
}

std::vector<std::string> rows_from(int first, int count) {
    std::vector<std::string> rows;
    for (int i = first; i < first + count; ++i) rows.push_back("L" + std::to_string(i));
    return rows;
}

const LayoutCase layout_cases[] = {
    {"EmptyText", "", WRAP_PAGE, 100, 0, {}},
    {"TwoLines", "ab\r\ncd", WRAP_PAGE, 100, 0, {"ab", "cd"}},
    {"OriginAt429DrawsOneRow", "ab\r\ncd", WRAP_PAGE, 429, 0, {"ab"}},
    {"OriginAt430DrawsNothing", "ab\r\ncd", WRAP_PAGE, 430, 0, {}},
    {"TwentyFourRowsFromY100", numbered_lines(30), WRAP_PAGE, 100, 0, rows_from(0, 24)},
    {"SkipTwoLines", numbered_lines(5), WRAP_PAGE, 100, 2, rows_from(2, 3)},
    {"SkipEqualToCrCount", numbered_lines(5), WRAP_PAGE, 100, 4, {"L4"}},
    {"SkipAboveCrCount", numbered_lines(5), WRAP_PAGE, 100, 5, {}},
    {"SkipFarAboveCrCount", numbered_lines(5), WRAP_PAGE, 100, 4999, {}},
    {"SkipLimitItself", numbered_lines(5), WRAP_PAGE, 100, 5000, {}},
    {"SkipBeyondLimitSkipsNothing", numbered_lines(5), WRAP_PAGE, 100, 5001, rows_from(0, 5)},
    {"SkipOfTextEndingInCrLf", "ab\r\n", WRAP_PAGE, 100, 1, {}},
    {"Exactly84CellsWrapLeavesEmptyRow", line(84) + "\r\nb", WRAP_PAGE, 100, 0, {line(84), "", "b"}},
    {"Exactly84CellsTruncateNoEmptyRow", line(84) + "\r\nb", TRUNCATE_PAGE, 100, 0, {line(84), "b"}},
    {"HundredCellsWrap", line(84) + line(16, 'z') + "\r\nb", WRAP_PAGE, 100, 0, {line(84), line(16, 'z'), "b"}},
    {"HundredCellsTruncate", line(84) + line(16, 'z') + "\r\nb", TRUNCATE_PAGE, 100, 0, {line(84), "b"}},
    {"TruncatedLastLine", line(90), TRUNCATE_PAGE, 100, 0, {line(84)}},
    {"TabAfter83CellsWrap", line(83) + "\tz\r\nb", WRAP_PAGE, 100, 0, {line(83), "z", "b"}},
    {"TabAfter83CellsTruncate", line(83) + "\tz\r\nb", TRUNCATE_PAGE, 100, 0, {line(83), "b"}},
    {"TabAfter84CellsOverflowsWrap", line(84) + "\tz", WRAP_PAGE, 100, 0, {line(84), "        z"}},
    {"TabIsEightBlankCells", "a\tb", WRAP_PAGE, 100, 0, {"a        b"}},
    {"ControlByteTakesACell", "a\x02" "b", WRAP_PAGE, 100, 0, {"a b"}},
    {"LoneLfTakesACell", "a\nb", WRAP_PAGE, 100, 0, {"a b"}},
    {"Byte160IsBlank", "a\xA0" "b", WRAP_PAGE, 100, 0, {"a b"}},
    {"HighBytesSelectTheirGlyphs", "\x80\xB3\xFF", WRAP_PAGE, 100, 0, {"\x80\xB3\xFF"}},
    {"CrLastBeforeNul", "ab\r", WRAP_PAGE, 100, 0, {"ab"}},
    {"SkipCountsSourceLinesNotRows", line(100) + "\r\nb", WRAP_PAGE, 100, 1, {"b"}},
    // The mode follows the page: articles without the flag, and the credits, wrap.
    {"ArticleWithoutTheFlagWraps", line(84) + "\r\nb", PAGE_FIRST_ARTICLE + 14, 100, 0, {line(84), "", "b"}},
    {"CreditsPageWraps", line(90), PAGE_CREDITS, 100, 0, {line(84), line(6)}},
    {"ArticleEightTruncates", line(90) + "\r\nb", PAGE_FIRST_ARTICLE + 8, 100, 0, {line(84), "b"}},
};

INSTANTIATE_TEST_SUITE_P(Layouts, TextLayout, ::testing::ValuesIn(layout_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

class TextPainting : public ::testing::Test {
protected:
    void SetUp() override { reset_program_state(); }
};

// Bytes 128 to 255 use glyphs 96 to 223 of the shipped sheet, painted in the pen's ink.
TEST_F(TextPainting, HighByteUsesItsGlyphOfTheSheet) {
    TestFrame frame(1280, 0);
    text_pen.origin_x = 35;
    text_pen.origin_y = 140;
    draw_text_block(0, "\xB3");
    const FontImage& font = *issue_content.font_image;
    int ink_pixels = 0;
    for (std::uint32_t y = 0; y < 14; ++y)
        for (std::uint32_t x = 0; x < 7; ++x) {
            const bool sheet_ink = font.pixels[y * 1568 + 7 * (0xB3 - 32) + x] != 0;
            EXPECT_EQ(frame.at(35 + x, 140 + y), sheet_ink ? 0xFFFF : 0) << x << "," << y;
            ink_pixels += sheet_ink;
        }
    EXPECT_GT(ink_pixels, 0);
}

// Another ink changes the ink pixels only; the background between strokes stays.
TEST_F(TextPainting, InkChangesOnlyInkPixels) {
    TestFrame white(1280, 0x1234), yellow(1280, 0x1234);
    const char* text = "Brenvald \xB9\xE6\xEA";
    for (auto* f : {&white, &yellow}) {
        frame_buffer.pixels = f->memory.data() + TestFrame::GUARD;
        text_pen.origin_x = 25;
        text_pen.origin_y = 100;
        text_pen.ink = f == &white ? 0xFFFF : 0xFFE0;
        draw_text_block(0, text);
    }
    int changed = 0;
    for (std::uint32_t y = 100; y < 114; ++y)
        for (std::uint32_t x = 25; x < 25 + 7 * 12; ++x) {
            const auto w = white.at(x, y), k = yellow.at(x, y);
            if (w == 0x1234) {
                EXPECT_EQ(k, 0x1234);
            } else {
                EXPECT_EQ(w, 0xFFFF);
                EXPECT_EQ(k, 0xFFE0);
                ++changed;
            }
        }
    EXPECT_GT(changed, 50);
}

TEST_F(TextPainting, BlankAndControlCodesPaintNothing) {
    TestFrame frame(1280, 0x0101);
    text_pen.origin_x = 25;
    text_pen.origin_y = 100;
    draw_text_block(0, " \xA0\x01\x1F");
    const auto pixels = frame.visible();
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](auto p) { return p == 0x0101; }));
}

// The footer banner is the one text below the bottom limit: drawn only with no_clip.
TEST_F(TextPainting, NoClipDrawsBelowTheBottomLimit) {
    install_code_font();
    TestFrame frame;
    text_pen.origin_x = 138;
    text_pen.origin_y = 462;
    text_pen.no_clip = 0;
    draw_text_block(0, "footer");
    EXPECT_TRUE(read_text_grid(frame, 138, 462, 0xFFFF).empty());
    text_pen.no_clip = 1;
    draw_text_block(0, "footer");
    EXPECT_EQ(read_text_grid(frame, 138, 462, 0xFFFF), std::vector<std::string>{"footer"});
}

// The renderer stops at the NUL however the text ends: a skip, a cut line or a CR LF pair
// that meets it.  The bytes after the NUL would draw if they were read.
TEST_F(TextPainting, NeverReadsPastTheNul) {
    install_code_font();
    struct Case {
        const char* bytes;
        std::size_t length;
        std::uint32_t page;
        std::uint32_t skip;
    };
    const std::string long_line = line(90) + '\0' + "\r\nXX";
    const std::string cut_at_end = line(90) + "\r" + '\0' + "\nXX";
    const Case cases[] = {
        {"ab\r\0XX", 6, WRAP_PAGE, 0},
        {"ab\r\0XX", 6, WRAP_PAGE, 1},
        {"ab\0XX", 5, WRAP_PAGE, 1},
        {long_line.c_str(), long_line.size(), TRUNCATE_PAGE, 0},
        {cut_at_end.c_str(), cut_at_end.size(), TRUNCATE_PAGE, 0},
    };
    for (const Case& c : cases) {
        TestFrame frame;
        page_state.page = c.page;
        text_pen.origin_x = 25;
        text_pen.origin_y = 100;
        draw_text_block(c.skip, c.bytes);
        for (const auto& row : read_text_grid(frame, 25, 100, 0xFFFF))
            EXPECT_EQ(row.find('X'), std::string::npos) << "read past the NUL of case " << &c - cases;
    }
}

// Rows and glyphs land where the table of row offsets puts them, whatever the pitch.
TEST_F(TextPainting, LayoutIsTheSameForEveryPitch) {
    install_code_font();
    const std::string text = line(100) + "\r\n\tx\r\n" + line(84, 'q');
    std::vector<std::string> first;
    for (std::uint32_t byte_pitch : {1280u, 2048u, 1288u}) {
        TestFrame frame(byte_pitch);
        text_pen.origin_x = 35;
        text_pen.origin_y = 100;
        draw_text_block(0, text.c_str());
        const auto rows = read_text_grid(frame, 35, 100, 0xFFFF);
        EXPECT_EQ(rows.size(), 4u);
        if (first.empty()) first = rows;
        EXPECT_EQ(rows, first) << "pitch " << byte_pitch;
        EXPECT_TRUE(frame.guards_intact());
    }
}

}  // namespace
