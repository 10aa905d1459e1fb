// Every figure the issue gives for its texts, checked on the compiled-in data.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "reader/content.h"
#include "shell/app.h"
#include "support/state.h"

namespace {

struct Figures {
    std::size_t bytes = 0;
    std::uint32_t lines = 0;
    std::vector<std::size_t> cells;   // per line, TAB counting 8
    std::size_t high = 0;             // bytes above 0x7F
    std::set<std::uint8_t> high_set;
    std::vector<std::size_t> tab_lines;
    std::size_t tabs = 0;
    std::map<int, std::vector<std::size_t>> controls;   // control byte -> lines
    bool ends_crlf = false;
    std::vector<std::string> faults;   // CR without LF, LF without CR, undefined bytes

    std::size_t longest() const { return cells.empty() ? 0 : *std::max_element(cells.begin(), cells.end()); }
    std::vector<std::size_t> lines_where(bool (*pred)(std::size_t)) const {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < cells.size(); ++i)
            if (pred(cells[i])) out.push_back(i);
        return out;
    }
};

Figures figures_of(const char* text) {
    Figures f;
    f.bytes = std::strlen(text);
    f.lines = 1;
    std::size_t line = 0, cells = 0;
    std::set<std::size_t> tab_lines;
    for (std::size_t i = 0; i < f.bytes; ++i) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        if (b == '\r') {
            if (text[i + 1] != '\n') f.faults.push_back("CR without LF at byte " + std::to_string(i));
            f.cells.push_back(cells);
            cells = 0;
            ++line;
            ++f.lines;
            ++i;
            continue;
        }
        if (b == '\n') f.faults.push_back("LF without CR at byte " + std::to_string(i));
        if (b == 0x81 || b == 0x83 || b == 0x88 || b == 0x90 || b == 0x98)
            f.faults.push_back("undefined byte at " + std::to_string(i));
        if (b == '\t') {
            ++f.tabs;
            tab_lines.insert(line);
            cells += 8;
            continue;
        }
        if (b < 0x20) f.controls[b].push_back(line);
        if (b > 0x7F) {
            ++f.high;
            f.high_set.insert(b);
        }
        ++cells;
    }
    f.cells.push_back(cells);
    f.tab_lines.assign(tab_lines.begin(), tab_lines.end());
    f.ends_crlf = f.bytes >= 2 && text[f.bytes - 2] == '\r' && text[f.bytes - 1] == '\n';
    return f;
}

struct ArticleFigures {
    std::size_t bytes;
    std::uint32_t lines;
    std::size_t longest;
    std::optional<std::vector<std::size_t>> over_lines;   // lines over 84 cells, when the table lists them
    std::size_t over_count;
    std::optional<std::size_t> high;
    std::optional<std::size_t> exact84;
    std::optional<std::vector<std::size_t>> exact84_lines;
    std::optional<std::vector<std::size_t>> tab_lines;
    std::size_t tabs;
    std::map<int, std::vector<std::size_t>> controls;
    bool box_drawing_only;
    bool ends_crlf;
};

using Lines = std::vector<std::size_t>;

const ArticleFigures article_table[ARTICLE_COUNT] = {
    {2685, 72, 80, Lines{}, 0, 91, {}, {}, {}, 0, {}, false, false},
    {44335, 1237, 82, Lines{}, 0, {}, {}, {}, {}, 0, {}, false, false},
    {15948, 389, 79, Lines{}, 0, 456, {}, {}, {}, 0, {}, true, false},
    {28630, 655, 79, Lines{}, 0, 0, {}, {}, {}, 0, {}, false, false},
    {13247, 380, 81, Lines{}, 0, 307, {}, {}, {}, 0, {{2, {286}}}, false, false},
    {7290, 160, 80, Lines{}, 0, {}, {}, {}, {}, 0, {}, false, false},
    {29965, 812, 90, Lines{316, 334}, 2, {}, {}, {}, {}, 0, {}, false, false},
    {6335, 150, 80, Lines{}, 0, 0, {}, {}, {}, 0, {}, false, false},
    {63600, 1096, 126, {}, 128, {}, 9, {}, {}, 0, {}, false, false},
    {7866, 165, 82, Lines{}, 0, 110, {}, {}, {}, 0, {}, false, false},
    {3875, 124, 80, Lines{}, 0, {}, {}, {}, {}, 0, {}, false, false},
    {10985, 280, 80, Lines{}, 0, {}, {}, {}, {}, 0, {}, false, false},
    {37323, 787, 83, Lines{}, 0, 420, {}, {}, Lines{656, 657, 658, 659, 678, 679, 680, 681, 682, 783, 784}, 21, {},
     false, false},
    {6450, 154, 80, Lines{}, 0, 0, {}, {}, {}, 0, {}, false, false},
    {10068, 268, 84, Lines{}, 0, {}, {}, Lines{155}, {}, 0, {}, false, true},
};

class ArticleText : public ::testing::TestWithParam<std::uint32_t> {
protected:
    void SetUp() override { reset_program_state(); }
};

TEST_P(ArticleText, EveryFigureHolds) {
    const std::uint32_t k = GetParam();
    const ArticleFigures& want = article_table[k];
    const Article& article = issue_content.articles[k];
    const Figures got = figures_of(article.text);
    const std::string who = "article " + std::to_string(k) + ": ";
    EXPECT_EQ(got.bytes, want.bytes) << who << "bytes";
    EXPECT_EQ(got.lines, want.lines) << who << "lines";
    EXPECT_EQ(article.line_count, want.lines) << who << "line_count after start";
    EXPECT_EQ(got.longest(), want.longest) << who << "longest line in cells";
    const Lines over = got.lines_where([](std::size_t c) { return c > 84; });
    if (want.over_lines) {
        EXPECT_EQ(over, *want.over_lines) << who << "lines over 84 cells";
    }
    EXPECT_EQ(over.size(), want.over_count) << who << "number of lines over 84 cells";
    const Lines exact = got.lines_where([](std::size_t c) { return c == 84; });
    if (want.exact84) {
        EXPECT_EQ(exact.size(), *want.exact84) << who << "lines of exactly 84 cells";
    }
    if (want.exact84_lines) {
        EXPECT_EQ(exact, *want.exact84_lines) << who << "lines of exactly 84 cells";
    }
    if (want.high) {
        EXPECT_EQ(got.high, *want.high) << who << "bytes above 0x7F";
    }
    if (want.box_drawing_only) {
        for (std::uint8_t b : got.high_set)
            EXPECT_TRUE(b == 0xB3 || b == 0xC0 || b == 0xC2 || b == 0xC4 || b == 0xDA)
                << who << "byte 0x" << std::hex << int{b} << " is not a box-drawing code";
    }
    EXPECT_EQ(got.tabs, want.tabs) << who << "TAB bytes";
    if (want.tab_lines) {
        EXPECT_EQ(got.tab_lines, *want.tab_lines) << who << "lines holding a TAB";
    }
    EXPECT_EQ(got.controls, want.controls) << who << "control bytes";
    EXPECT_LE(got.cells.back(), 26u) << who << "last line";
    EXPECT_EQ(got.ends_crlf, want.ends_crlf) << who << "ends with CR LF";
    EXPECT_TRUE(got.faults.empty()) << who << got.faults.front();
    // Only the articles that hold lines over 84 cells cut them on screen.
    EXPECT_EQ(article.truncate_long_lines != 0, !over.empty()) << who << "truncate flag";
}

INSTANTIATE_TEST_SUITE_P(Issue, ArticleText, ::testing::Range(0u, ARTICLE_COUNT));

TEST(ArticleTable, TextBytesAddUpAndAttachmentsSitOnArticles8And11) {
    std::size_t total = 0;
    for (std::uint32_t k = 0; k < ARTICLE_COUNT; ++k) {
        total += std::strlen(issue_content.articles[k].text);
        const bool has = issue_content.articles[k].attachment_name != nullptr;
        EXPECT_EQ(has, k == 8 || k == 11) << "article " << k;
    }
    EXPECT_EQ(total, 288602u);
    EXPECT_STREQ(issue_content.articles[8].attachment_name, "procek.rar");
    EXPECT_STREQ(issue_content.articles[11].attachment_name, "monitor.rar");
}

TEST(OtherTexts, TableOfContents) {
    const Figures f = figures_of(issue_content.toc_text);
    EXPECT_EQ(f.bytes, 1310u);
    EXPECT_EQ(f.lines, 16u);
    for (std::size_t i = 0; i < f.cells.size(); ++i) EXPECT_EQ(f.cells[i], 80u) << "line " << i;
    EXPECT_EQ(f.high, 8u);
    EXPECT_EQ(f.tabs, 0u);
    EXPECT_TRUE(f.controls.empty());
    EXPECT_FALSE(f.ends_crlf);
    EXPECT_TRUE(f.faults.empty());
}

TEST(OtherTexts, HeaderFooterCreditsAndTitle) {
    EXPECT_STREQ(issue_content.header_text, "");
    EXPECT_EQ(count_lines(issue_content.header_text), 1u);

    const std::string footer = issue_content.footer_text;
    EXPECT_EQ(footer.size(), 52u);
    for (char c : footer) EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << "footer byte " << int{c};

    const Figures credits = figures_of(issue_content.credits_text);
    EXPECT_EQ(credits.bytes, 1162u);
    EXPECT_EQ(credits.lines, 23u);
    EXPECT_EQ(credits.longest(), 81u);
    EXPECT_EQ(credits.high, 0u);
    EXPECT_EQ(credits.tabs, 0u);
    EXPECT_TRUE(credits.controls.empty());
    EXPECT_FALSE(credits.ends_crlf);
    EXPECT_TRUE(credits.faults.empty());

    const std::string title = WindowTitle;
    EXPECT_FALSE(title.empty());
    EXPECT_EQ(title.find_first_of("\r\n"), std::string::npos);
}

struct CountCase {
    const char* text;
    std::uint32_t lines;
};

TEST(CountLines, OnePlusTheCrBytesBeforeTheNul) {
    for (const CountCase c : {CountCase{"", 1}, CountCase{"no line end", 1}, CountCase{"a\r\nb", 2},
                              CountCase{"ends with CR LF\r\n", 2}, CountCase{"\r\n\r\n\r\n", 4},
                              CountCase{"lone LF\nstays one line", 1}, CountCase{"a lone CR\rcounts", 2}, CountCase{"a\r\nb\0\r\n\r\n", 2}})
        EXPECT_EQ(count_lines(c.text), c.lines) << '"' << c.text << '"';
}

// The count as the plain loop over the bytes makes it.
std::uint32_t counted_byte_by_byte(const char* text) {
    std::uint32_t lines = 1;
    for (const char* p = text; *p != '\0'; ++p)
        if (*p == '\r') ++lines;
    return lines;
}

// Any text gives the count of the plain loop: CR bytes at every position and alignment the
// search may step by, next to LF, high bytes and NULs (nothing after the first NUL counts),
// line counts around LINE_LIMIT, and random texts.
TEST(CountLines, EveryTextCountsAsThePlainLoopCountsIt) {
    std::vector<std::string> texts = {"", "\r", "\r\r", "\n\r", "\r\0\r", std::string("\r\0\r\r", 4),
                                      std::string("\0\r\r", 3), std::string(100000, 'x'),
                                      std::string(100000, 'x') + "\r", "\r" + std::string(100000, 'x')};
    for (std::size_t at = 0; at < 80; ++at) {
        std::string text(80, 'a');
        text[at] = '\r';
        texts.push_back(text);
        text[at] = static_cast<char>(0x8D);   // CR with the high bit: not a CR
        texts.push_back(text);
        text[at] = '\0';
        texts.push_back(text + "\r\r");
    }
    for (const std::size_t crs : {LINE_LIMIT - 2, LINE_LIMIT - 1, LINE_LIMIT, LINE_LIMIT + 1, LINE_LIMIT + 2}) {
        std::string text;
        for (std::size_t i = 0; i < crs; ++i) text += "line\r\n";
        texts.push_back(text);
        texts.push_back(std::string(crs, '\r'));
    }
    std::uint32_t state = 12345;
    const char bytes[] = {'\r', '\n', 'a', ' ', '\t', static_cast<char>(0x8D), static_cast<char>(0xFF),
                          static_cast<char>(0x0D | 0x80), '\0'};
    for (int n = 0; n < 300; ++n) {
        std::string text;
        state = state * 1103515245u + 12345u;
        const std::size_t length = state >> 20;
        for (std::size_t i = 0; i < length; ++i) {
            state = state * 1103515245u + 12345u;
            const std::uint32_t pick = (state >> 16) % 1000;
            text += pick < 2 ? '\0' : bytes[pick % (sizeof bytes - 1)];
        }
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        // From every start within a word, so the search begins at every alignment.
        for (std::size_t from = 0; from < 8 && from <= text.size(); ++from) {
            const char* start = text.c_str() + from;
            ASSERT_EQ(count_lines(start), counted_byte_by_byte(start))
                << text.size() << " bytes from " << from << ": " << ::testing::PrintToString(text.substr(0, 80));
        }
    }
    EXPECT_EQ(count_lines(std::string(LINE_LIMIT + 1, '\r').c_str()), LINE_LIMIT + 2);
}

TEST(CountLines, ShippedLineCountsAfterStart) {
    reset_program_state();
    const std::uint32_t expected[ARTICLE_COUNT] = {72, 1237, 389, 655, 380, 160, 812, 150,
                                                   1096, 165, 124, 280, 787, 154, 268};
    for (std::uint32_t k = 0; k < ARTICLE_COUNT; ++k) EXPECT_EQ(issue_content.articles[k].line_count, expected[k]);
    EXPECT_EQ(count_lines(issue_content.toc_text), 16u);
    EXPECT_EQ(count_lines(issue_content.footer_text), 1u);
    EXPECT_EQ(count_lines(issue_content.credits_text), 23u);
}

}  // namespace
