#include "render/compose.h"

#include <cmath>
#include <cstring>

#include "reader/content.h"
#include "reader/page_state.h"
#include "render/ball.h"
#include "render/frame_buffer.h"
#include "render/text.h"

WaveTable wave_table;
std::uint32_t wave_index = 0;
std::uint32_t footer_origin_x = 138;

namespace {

struct Origin {
    std::uint32_t x;
    std::uint32_t y;
};

constexpr Origin HEADER_ORIGIN{30, 6};
constexpr std::uint32_t FOOTER_CENTRE_X = 138;
constexpr std::uint32_t FOOTER_Y = 462;
constexpr Origin TOC_ORIGIN{35, 140};
constexpr Origin ARTICLE_ORIGIN{25, 100};
constexpr Origin CREDITS_ORIGIN{35, 100};

constexpr std::uint16_t WHITE = 0xFFFF;
constexpr std::uint16_t YELLOW = 0xFFE0;
constexpr std::uint16_t GREEN = 0x1F81;
constexpr std::uint16_t BLUE = 0x041F;

constexpr std::uint32_t STRIP_Y = 459;

// Every pixel of the span equal to `from` becomes `to`, eight pixels at a time (each written
// back, changed or not), the rest one by one.
using Lanes8 = std::uint16_t __attribute__((vector_size(16)));

void recolour_span(std::uint16_t* p, std::uint32_t count, std::uint16_t from, std::uint16_t to) {
    const Lanes8 froms = Lanes8{} + from;
    const Lanes8 tos = Lanes8{} + to;
    for (; count >= 8; count -= 8, p += 8) {
        Lanes8 pixels;
        std::memcpy(&pixels, p, sizeof pixels);
        const auto equal = reinterpret_cast<Lanes8>(pixels == froms);
        pixels = (pixels & ~equal) | (tos & equal);
        std::memcpy(p, &pixels, sizeof pixels);
    }
    for (; count > 0; --count, ++p)
        if (*p == from) *p = to;
}

void draw_text(Origin origin, std::uint16_t ink, std::uint32_t skip, const char* text) {
    text_pen.origin_x = origin.x;
    text_pen.origin_y = origin.y;
    text_pen.ink = ink;
    draw_text_block(skip, text);
}

}  // namespace

void build_wave_table() {
    // 138 sin(i s) with s and the amplitude held as 32-bit floats; the angle is accumulated
    // entry by entry, which for 256 steps in double precision equals i s exactly.
    const double step = static_cast<double>(0.0245f);
    const double amplitude = static_cast<double>(138.0f);
    double angle = 0.0;
    for (std::int32_t& entry : wave_table.entry) {
        entry = static_cast<std::int32_t>(std::lround(amplitude * std::sin(angle)));
        angle += step;
    }
}

void step_footer_wave() {
    wave_index = (wave_index + 1) & 0xFF;
    footer_origin_x = static_cast<std::uint32_t>(static_cast<std::int32_t>(FOOTER_CENTRE_X) + wave_table.entry[wave_index]);
}

void draw_progress_strip() {
    blit_opaque(0, STRIP_Y, FRAME_WIDTH, 1, issue_content.strip_image->pixels);
    if (page_state.page < PAGE_FIRST_ARTICLE) return;
    const std::uint32_t span = issue_content.articles[page_state.page - PAGE_FIRST_ARTICLE].line_count - 2;
    if (span == 0 || span > LINE_LIMIT) return;
    std::uint32_t width = FRAME_WIDTH * page_state.scroll / span;
    if (width >= FRAME_WIDTH) width = FRAME_WIDTH;
    fill_span(0, STRIP_Y, width, GREEN);
}

void highlight_selection() {
    const std::uint32_t top = TOC_ORIGIN.y + FontSheet::glyph_height * page_state.selection;
    for (std::uint32_t y = top; y < top + FontSheet::glyph_height; ++y)
        recolour_span(pixel_address(TOC_ORIGIN.x, y), FRAME_WIDTH - TOC_ORIGIN.x, text_pen.ink, BLUE);
}

void draw_credits_page() { draw_text(CREDITS_ORIGIN, WHITE, page_state.scroll, issue_content.credits_text); }

void compose_frame() {
    // 1. Background: the one layer that covers the whole frame.
    const BackgroundImage& background = *issue_content.background_image;
    blit_opaque(0, 0, background.width, background.height, background.pixels);
    // 2. The footer banner moves one step along its wave.
    step_footer_wave();
    // 3. Header.
    text_pen.no_clip = 0;
    draw_text(HEADER_ORIGIN, GREEN, 0, issue_content.header_text);
    // 4. Footer banner, below the text renderer's bottom limit.
    text_pen.no_clip = 1;
    draw_text({footer_origin_x, FOOTER_Y}, YELLOW, 0, issue_content.footer_text);
    text_pen.no_clip = 0;
    // 5. Progress strip.
    draw_progress_strip();
    // 6. The page.
    if (page_state.page == PAGE_MENU) {
        draw_text(TOC_ORIGIN, WHITE, 0, issue_content.toc_text);
        highlight_selection();
    } else if (page_state.page == PAGE_CREDITS) {
        draw_credits_page();
        return;   // neither border nor ball on the credits page
    } else {
        draw_text(ARTICLE_ORIGIN, WHITE, page_state.scroll,
                  issue_content.articles[page_state.page - PAGE_FIRST_ARTICLE].text);
    }
    // 7. The ball, against everything drawn so far.
    if (ball.enabled != 0) step_ball();
}
