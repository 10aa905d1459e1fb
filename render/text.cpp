#include "render/text.h"

#include "reader/content.h"
#include "reader/page_state.h"
#include "render/frame_buffer.h"

TextPen text_pen = {0, 0, 0, 0, 0, 0xFFFF, 0};

namespace {

constexpr std::uint32_t CELLS_PER_ROW = 84;
constexpr std::uint32_t BOTTOM_LIMIT = 430;
constexpr std::uint32_t TAB_CELLS = 8;
constexpr char CR = '\r';
constexpr char TAB = '\t';

// Long lines are cut on the pages of articles that ask for it, wrapped everywhere else.
bool truncating() {
    return page_state.page >= PAGE_FIRST_ARTICLE &&
           issue_content.articles[page_state.page - PAGE_FIRST_ARTICLE].truncate_long_lines != 0;
}

// Passes n source lines: n CR bytes and the LF after the last.  Null when the text ends first.
const char* skip_lines(const char* p, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) {
        while (*p != CR) {
            if (*p == '\0') return nullptr;
            ++p;
        }
        ++p;
    }
    return *p == '\0' ? nullptr : p + 1;
}

// Passes the CR LF pair at p.  False when the CR is the text's last byte: the text ends.
bool pass_line_end(const char*& p) {
    if (p[1] == '\0') return false;
    p += 2;
    return true;
}

}  // namespace

void paint_glyph(std::uint8_t code) {
    if (code < 32) return;
    const std::uint16_t* s = issue_content.font_image->pixels + FontSheet::glyph_width * (code - 32u);
    std::uint16_t* d = pixel_address(text_pen.pen_x, text_pen.pen_y);
    for (std::uint32_t row = 0; row < FontSheet::glyph_height; ++row) {
        for (std::uint32_t i = 0; i < FontSheet::glyph_width; ++i)
            if (s[i] != FontSheet::transparent_key) d[i] = text_pen.ink;
        s += FontSheet::sheet_width;
        d += frame_buffer.pitch;
    }
}

void draw_text_block(std::uint32_t skip, const char* text) {
    const char* p = text;
    if (skip >= 1 && skip <= LINE_LIMIT) {
        p = skip_lines(p, skip);
        if (p == nullptr) return;
    }
    const bool truncate = truncating();
    // One row above the origin (for the header at y 6 this wraps below zero, unsigned, and
    // comes back to 6 at the first row start).
    text_pen.pen_y = text_pen.origin_y - FontSheet::glyph_height;
    for (;;) {
        // Row start.
        text_pen.column = 0;
        text_pen.pen_y += FontSheet::glyph_height;
        if (text_pen.no_clip != 1 && text_pen.pen_y >= BOTTOM_LIMIT) return;
        text_pen.pen_x = text_pen.origin_x;
        for (;;) {
            const char c = *p;
            if (c == '\0') return;
            if (++text_pen.column > CELLS_PER_ROW) {
                if (!truncate) break;   // wrap: c starts the next row
                while (*p != CR) {
                    if (*p == '\0') return;
                    ++p;
                }
                if (!pass_line_end(p)) return;
                break;
            }
            if (c == CR) {
                if (!pass_line_end(p)) return;
                break;
            }
            if (c == TAB) {
                for (std::uint32_t i = 0; i < TAB_CELLS; ++i) {
                    paint_glyph(' ');
                    text_pen.pen_x += FontSheet::glyph_width;
                }
                text_pen.column += TAB_CELLS - 1;
            } else {
                paint_glyph(static_cast<std::uint8_t>(c));
                text_pen.pen_x += FontSheet::glyph_width;
            }
            ++p;
        }
    }
}
