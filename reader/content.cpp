#include "reader/content.h"

#include <cstring>

#include "content/issue_data.h"

namespace {

constexpr ContentBlock block_of(const auto& record) { return ContentBlock{record.bytes, record.trailer}; }

constexpr ContentBlock NO_ATTACHMENT{nullptr, nullptr};

constexpr Article article(const char* text, std::uint8_t truncate, const char* attachment_name = nullptr,
                          ContentBlock attachment = NO_ATTACHMENT) {
    return Article{text, 0, truncate, attachment_name, attachment};
}

}  // namespace

IssueContent issue_content = {
    toc_text,
    header_text,
    footer_text,
    credits_text,
    {
        article(article00_text, 0),
        article(article01_text, 0),
        article(article02_text, 0),
        article(article03_text, 0),
        article(article04_text, 0),
        article(article05_text, 0),
        article(article06_text, 1),
        article(article07_text, 0),
        article(article08_text, 1, "procek.rar", block_of(procek_block)),
        article(article09_text, 0),
        article(article10_text, 0),
        article(article11_text, 0, "monitor.rar", block_of(monitor_block)),
        article(article12_text, 0),
        article(article13_text, 0),
        article(article14_text, 0),
    },
    {block_of(song1_block), block_of(song2_block), block_of(song3_block)},
    &ball_image_record,
    &font_image_record,
    &strip_image_record,
    &background_image_record,
};

std::uint32_t block_length(const ContentBlock& block) {
    return static_cast<std::uint32_t>(block.trailer[0]) | static_cast<std::uint32_t>(block.trailer[1]) << 8 |
           static_cast<std::uint32_t>(block.trailer[2]) << 16 | static_cast<std::uint32_t>(block.trailer[3]) << 24;
}

// The text's end found first (the C library's strlen); then its CR bytes counted in blocks
// of 64, each block's count in one byte, which the compiler does many bytes at a time.
std::uint32_t count_lines(const char* text) {
    constexpr std::size_t BLOCK = 64;
    const std::size_t length = std::strlen(text);
    std::uint32_t lines = 1;
    std::size_t at = 0;
    for (; length - at >= BLOCK; at += BLOCK) {
        std::uint8_t in_block = 0;
        for (std::size_t i = 0; i < BLOCK; ++i) in_block = static_cast<std::uint8_t>(in_block + (text[at + i] == '\r'));
        lines += in_block;
    }
    for (; at < length; ++at) lines += text[at] == '\r' ? 1 : 0;
    return lines;
}

void count_article_lines() {
    for (Article& a : issue_content.articles) a.line_count = count_lines(a.text);
}
