// Fuzz target for the text renderer: an arbitrary NUL-terminated text laid out at each of
// the program's origins, in both overflow modes, with any skip count, either as a text the
// renderer indexes, a text of the issue (its skip a lookup), or as one it does not (its skip a
// walk), with the shipped font or with a font of noise whose blank glyph has ink.  Every
// glyph must land inside the frame and nothing may be read past the text's NUL (the
// sanitizers watch both; the frame's guard bands catch stray writes that land in our own
// memory), and the frame and the pen must come out exactly as the plain renderer leaves them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "reader/content.h"
#include "reader/page_state.h"
#include "render/frame_buffer.h"
#include "render/text.h"
#include "support/plain_text.h"
#include "support/state.h"

namespace {

struct Origin {
    std::uint32_t x, y;
};
constexpr Origin ORIGINS[] = {{25, 100}, {35, 100}, {35, 140}, {30, 6}};
constexpr std::uint32_t PAGES[] = {PAGE_MENU, PAGE_FIRST_ARTICLE + 6};   // wrap, truncate

// A font sheet of noise: every glyph, the blank too, has ink in some rows and not in others.
const FontImage* noise_font() {
    static FontImage font = [] {
        FontImage f{};
        std::copy_n("BV16", 4, f.magic);
        f.width = FontSheet::sheet_width;
        f.height = FontSheet::glyph_height;
        std::mt19937 engine(1250);
        for (std::uint16_t& p : f.pixels) p = engine() % 3 == 0 ? static_cast<std::uint16_t>(engine()) : 0;
        return f;
    }();
    return &font;
}

// A frame whose pixels are not all alike, so that a glyph pixel left alone shows.
void paint_background(TestFrame& frame) {
    static const std::vector<std::uint16_t> pattern = [&frame] {
        TestFrame f(frame.pitch * 2, 0);
        for (std::uint32_t y = 0; y < FRAME_HEIGHT; ++y)
            for (std::uint32_t x = 0; x < FRAME_WIDTH; ++x) f.set(x, y, static_cast<std::uint16_t>(x * 31 + y * 7));
        return f.memory;
    }();
    std::memcpy(frame.memory.data(), pattern.data(), pattern.size() * sizeof pattern[0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool reset = (reset_program_state(), true);
    (void)reset;
    static TestFrame fast(1280, 0), plain(1280, 0);
    static const IssueContent shipped = issue_content;
    if (size < 2) return 0;
    const std::uint32_t skip = data[0] < 200 ? data[0] : 4990u + (data[0] - 200u);   // around the limit too
    const std::uint8_t choice = data[1];
    // The text is exactly the rest of the input with a NUL after it, in its own allocation,
    // so a read past the NUL is a heap overflow.
    std::vector<char> text(data + 2, data + size);
    text.push_back('\0');
    const Origin origin = ORIGINS[choice % 4];
    const bool indexed = (choice >> 3) & 1;
    // The issue holds this text alone (or none), so that indexing it costs one pass over it.
    issue_content = shipped;
    issue_content.font_image = (choice >> 4) & 1 ? noise_font() : shipped.font_image;
    issue_content.toc_text = issue_content.header_text = issue_content.footer_text = issue_content.credits_text = nullptr;
    for (Article& a : issue_content.articles) a.text = nullptr;
    if (indexed) issue_content.articles[0].text = text.data();
    forget_line_starts();
    page_state.page = PAGES[(choice >> 2) & 1];
    text_pen.ink = (choice >> 5) & 1 ? 0xFFFF : 0x1F81;
    text_pen.no_clip = 0;

    paint_background(fast);
    paint_background(plain);
    TextPen pens[2];
    TestFrame* frames[2] = {&fast, &plain};
    for (int k = 0; k < 2; ++k) {
        frames[k]->attach();
        text_pen.origin_x = origin.x;
        text_pen.origin_y = origin.y;
        text_pen.pen_x = text_pen.pen_y = text_pen.column = 0;
        if (k == 0)
            draw_text_block(skip, text.data());
        else
            plain_draw_text_block(skip, text.data());
        pens[k] = text_pen;
    }
    if (!fast.guards_intact() || !plain.guards_intact()) std::abort();
    if (fast.memory != plain.memory) std::abort();
    if (pens[0].pen_x != pens[1].pen_x || pens[0].pen_y != pens[1].pen_y || pens[0].column != pens[1].column) std::abort();
    if (line_start(text.data(), skip) != plain_skip(text.data(), skip)) std::abort();
    return 0;
}
