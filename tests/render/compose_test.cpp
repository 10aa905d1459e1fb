#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "reader/content.h"
#include "reader/page_state.h"
#include "render/ball.h"
#include "render/compose.h"
#include "render/frame_buffer.h"
#include "render/text.h"
#include "support/state.h"

namespace {

class Composition : public ::testing::Test {
protected:
    void SetUp() override {
        reset_program_state();
        build_wave_table();
    }
};

TEST_F(Composition, WaveTableKeyEntries) {
    struct Entry {
        int first, last, value;
    };
    for (const Entry e : {Entry{0, 0, 0}, Entry{61, 67, 138}, Entry{128, 128, 1}, Entry{129, 129, -3},
                          Entry{189, 195, -138}, Entry{255, 255, -5}})
        for (int i = e.first; i <= e.last; ++i) EXPECT_EQ(wave_table.entry[i], e.value) << "entry " << i;
    EXPECT_EQ(wave_table.entry[60], 137);
    EXPECT_EQ(wave_table.entry[68], 137);
    const auto [low, high] = std::minmax_element(std::begin(wave_table.entry), std::end(wave_table.entry));
    EXPECT_EQ(*low, -138);
    EXPECT_EQ(*high, 138);
}

TEST_F(Composition, FooterSweepsOneEntryPerFrame) {
    step_footer_wave();
    EXPECT_EQ(footer_origin_x, 141u);
    std::uint32_t leftmost = footer_origin_x, rightmost = footer_origin_x;
    for (int frame = 2; frame <= 256; ++frame) {
        step_footer_wave();
        leftmost = std::min(leftmost, footer_origin_x);
        rightmost = std::max(rightmost, footer_origin_x);
    }
    EXPECT_EQ(wave_index, 0u);
    EXPECT_EQ(footer_origin_x, 138u);
    EXPECT_EQ(leftmost, 0u);
    // 52 cells of 7 pixels: at the rightmost position the last column is x = 639.
    EXPECT_EQ(rightmost, 276u);
    EXPECT_EQ(rightmost + 52 * 7 - 1, 639u);
}

// The footer is drawn at the new wave position of every composed frame, whatever the page.
TEST_F(Composition, FooterBannerDrawnAtItsOriginInYellow) {
    install_code_font();
    TestFrame frame;
    compose_frame();
    const auto rows = read_text_grid(frame, 141, 462, 0xFFE0);
    ASSERT_EQ(rows.size(), 1u);
    std::string footer = issue_content.footer_text;
    footer.erase(footer.find_last_not_of(' ') + 1);
    EXPECT_EQ(rows[0], footer);
}

std::uint32_t green_width(const TestFrame& frame) {
    std::uint32_t w = 0;
    while (w < 640 && frame.at(w, 459) == 0x1F81) ++w;
    for (std::uint32_t x = w; x < 640; ++x) EXPECT_EQ(frame.at(x, 459), 0xF800) << x;
    return w;
}

struct ProgressCase {
    std::uint32_t article;
    std::uint32_t line_count;   // 0: the article's own
    std::uint32_t scroll;       // kLast2 / kLast1 are relative to the line count
    std::uint32_t width;
};

constexpr std::uint32_t LAST2 = 0xFFFFFFF0, LAST1 = 0xFFFFFFF1;

class ProgressStrip : public Composition, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(ProgressStrip, GreenWidth) {
    const ProgressCase c = GetParam();
    Article& a = issue_content.articles[c.article];
    if (c.line_count != 0) a.line_count = c.line_count;
    page_state.page = PAGE_FIRST_ARTICLE + c.article;
    page_state.scroll = c.scroll == LAST2 ? a.line_count - 2 : c.scroll == LAST1 ? a.line_count - 1 : c.scroll;
    TestFrame frame(1280, 0);
    draw_progress_strip();
    EXPECT_EQ(green_width(frame), c.width);
}

INSTANTIATE_TEST_SUITE_P(Widths, ProgressStrip,
                         ::testing::Values(ProgressCase{3, 0, 0, 0}, ProgressCase{3, 0, LAST2, 640},
                                           ProgressCase{3, 0, LAST1, 640}, ProgressCase{8, 0, 400, 234},
                                           ProgressCase{1, 0, 1, 0}, ProgressCase{1, 0, 2, 1},
                                           ProgressCase{5, 1, 0, 0}, ProgressCase{5, 2, 1, 0},
                                           ProgressCase{5, 3, 1, 640}, ProgressCase{5, 5002, 4999, 639}, ProgressCase{5, 5002, 5000, 640},
                                           ProgressCase{5, 5003, 5001, 0}));

TEST_F(Composition, MenuAndCreditsShowAnAllRedStrip) {
    for (std::uint32_t page : {PAGE_MENU, PAGE_CREDITS}) {
        page_state.page = page;
        TestFrame frame(1280, 0);
        draw_progress_strip();
        EXPECT_EQ(green_width(frame), 0u);
    }
}

TEST_F(Composition, HighlightRecoloursOnlyPureWhiteInTheSelectedBand) {
    TestFrame frame(1280, 0);
    const std::uint16_t pattern[] = {0xFFFF, 0xFFFE, 0x7FFF, 0x0000, 0xFFFF, 0xFFE0};
    for (std::uint32_t y = 330; y < 380; ++y)
        for (std::uint32_t x = 0; x < 640; ++x) frame.set(x, y, pattern[(x + y) % 6]);
    page_state.selection = 15;
    text_pen.ink = 0xFFFF;
    highlight_selection();
    for (std::uint32_t y = 330; y < 380; ++y)
        for (std::uint32_t x = 0; x < 640; ++x) {
            const std::uint16_t before = pattern[(x + y) % 6];
            const bool in_band = y >= 350 && y <= 363 && x >= 35;
            ASSERT_EQ(frame.at(x, y), in_band && before == 0xFFFF ? 0x041F : before) << x << "," << y;
        }
}

TEST_F(Composition, CreditsPageShowsNeitherBallNorBorder) {
    page_state.page = PAGE_CREDITS;
    ball.enabled = 1;
    ball.x = 300;
    ball.y = 200;
    TestFrame frame;
    compose_frame();
    EXPECT_EQ(ball.x, 300u);
    EXPECT_EQ(ball.y, 200u);
    const BackgroundImage& bg = *issue_content.background_image;
    for (std::uint32_t y : {0u, 240u, 479u})
        for (std::uint32_t x : {0u, 639u}) EXPECT_EQ(frame.at(x, y), bg.pixels[y * 640 + x]);
}

// Every frame starts from the background: nothing of the previous frame survives.
TEST_F(Composition, FrameStartsFromTheBackground) {
    TestFrame frame(2048, 0x5555);
    compose_frame();
    const BackgroundImage& bg = *issue_content.background_image;
    std::uint32_t differing = 0;
    for (std::uint32_t y = 0; y < 480; ++y)
        for (std::uint32_t x = 0; x < 640; ++x) {
            ASSERT_NE(frame.at(x, y), 0x5555) << x << "," << y;
            differing += frame.at(x, y) != bg.pixels[y * 640 + x];
        }
    EXPECT_GT(differing, 0u);   // the texts are on top of it
    EXPECT_TRUE(frame.guards_intact());
}

// The header text of the issue is empty: the header area is the background's.
TEST_F(Composition, EmptyHeaderLeavesTheBackground) {
    TestFrame frame;
    compose_frame();
    const BackgroundImage& bg = *issue_content.background_image;
    for (std::uint32_t y = 6; y < 20; ++y)
        for (std::uint32_t x = 30; x < 30 + 84 * 7; ++x) ASSERT_EQ(frame.at(x, y), bg.pixels[y * 640 + x]);
}

// The source lines of a text, first to last.
std::vector<std::string> lines_of(const char* text) {
    std::vector<std::string> lines(1);
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\r') {
            lines.emplace_back();
            ++p;
        } else {
            lines.back() += *p;
        }
    }
    for (auto& l : lines) l.erase(l.find_last_not_of(' ') + 1);
    return lines;
}

class PageLayout : public Composition {
protected:
    void SetUp() override {
        Composition::SetUp();
        frame.attach();
        install_code_font();
    }
    TestFrame frame;
};

// The table of contents at (35, 140) in white, its selected line in blue.
TEST_F(PageLayout, TableOfContentsWithItsSelectedLineInBlue) {
    page_state.selection = 4;
    compose_frame();
    const auto all = lines_of(issue_content.toc_text);
    auto white = read_text_grid(frame, 35, 140, 0xFFFF);
    ASSERT_EQ(white.size(), 16u);
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(white[i], i == 4 ? "" : all[i]) << "line " << i;
    const auto blue = read_text_grid(frame, 35, 140 + 14 * 4, 0x041F);
    ASSERT_FALSE(blue.empty());
    EXPECT_EQ(blue[0], all[4]);
}

// An article at (25, 100) from its scroll line on, 24 rows at the most.
TEST_F(PageLayout, ArticleFromItsTopLine) {
    page_state = {PAGE_FIRST_ARTICLE + 3, 3, 100};
    compose_frame();
    const auto all = lines_of(issue_content.articles[3].text);
    const std::vector<std::string> expected(all.begin() + 100, all.begin() + 124);
    auto rows = read_text_grid(frame, 25, 100, 0xFFFF);
    rows.resize(24);   // the rows below belong to the footer
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(read_text_grid(frame, 25, 436, 0xFFFF).empty()) << "a 25th row was drawn";
}

TEST_F(PageLayout, CreditsAtTheirOrigin) {
    page_state.page = PAGE_CREDITS;
    compose_frame();
    auto rows = read_text_grid(frame, 35, 100, 0xFFFF);
    EXPECT_EQ(rows, lines_of(issue_content.credits_text));
}

// A header, were there one, is green at (30, 6).
TEST_F(PageLayout, HeaderInGreenAtItsOrigin) {
    issue_content.header_text = "Brenvald";
    compose_frame();
    const auto rows = read_text_grid(frame, 30, 6, 0x1F81);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "Brenvald");
}

// Only the first row of the strip picture is drawn.
TEST_F(Composition, StripShowsItsFirstRowOnly) {
    static StripImage strip;
    std::copy_n("BV16", 4, strip.magic);
    strip.width = 640;
    strip.height = 2;
    for (std::uint32_t x = 0; x < 640; ++x) {
        strip.pixels[x] = static_cast<std::uint16_t>(0x8000 | x);
        strip.pixels[640 + x] = 0x1234;
    }
    issue_content.strip_image = &strip;
    TestFrame frame(1280, 0);
    draw_progress_strip();
    for (std::uint32_t x = 0; x < 640; ++x) ASSERT_EQ(frame.at(x, 459), 0x8000 | x);
    for (std::uint32_t x = 0; x < 640; ++x) ASSERT_EQ(frame.at(x, 460), 0);
}

// The ball bounces off the page's white text but passes the yellow footer banner.
TEST_F(PageLayout, BallTurnsOffPageTextNotOffTheFooter) {
    page_state = {PAGE_FIRST_ARTICLE + 3, 3, 0};
    ball.enabled = 1;
    ball.x = 25;
    ball.y = 100 - 8 - 1;   // one pixel above the first row, moving down
    ball.dir_x = 1;
    ball.dir_y = 1;
    compose_frame();   // the row below the ball is row 99: no ink yet
    compose_frame();   // now row 100 holds the text's top pixels
    EXPECT_EQ(ball.dir_y, -1);
    ball.x = 200;
    ball.y = 462 - 8;
    ball.dir_y = 1;
    compose_frame();
    EXPECT_EQ(ball.dir_y, 1) << "the footer is yellow";
}

}  // namespace
