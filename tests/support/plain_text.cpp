/*
 * Lays text out in rows of 7 by 14 pixel cells and paints it into frame_buffer. The block drawer
 * gets its starting byte from plain_skip, walks on from there and moves the pen, and the glyph
 * painter draws at wherever the pen stands. Origin, ink and no_clip in text_pen, the font image
 * and the frame must therefore be set before the call.
 */
#include "support/plain_text.h"

#include "reader/content.h"
#include "reader/page_state.h"
#include "render/frame_buffer.h"
#include "render/text.h"

const char* plain_skip(const char* text, std::uint32_t skip) {
    const char* p = text;
    if (skip < 1 || skip > LINE_LIMIT) return p;
    for (std::uint32_t n = 0; n < skip; ++n) {
        // Pass one CR, searching from the byte after the previous one.
        while (*p != '\r') {
            if (*p == '\0') return nullptr;
            ++p;
        }
        ++p;
    }
    // The LF of the last CR.
    if (*p == '\0') return nullptr;
    // With a skip of 1, a text of ab, CR, LF, cd gives the address of c; a skip of 2 finds no
    // second CR and gives null.
    return p + 1;
}

void plain_paint_glyph(std::uint8_t code) {
    if (code < 32) return;
    const std::uint16_t* s = issue_content.font_image->pixels + 7 * (code - 32);
    std::uint16_t* d = pixel_address(text_pen.pen_x, text_pen.pen_y);
    for (std::uint32_t row = 0; row < 14; ++row) {
        for (std::uint32_t i = 0; i < 7; ++i) {
            if (*s != 0) *d = text_pen.ink;
            ++s;
            ++d;
        }
        // No step after the last row, as it would move the source pointer past the end of the
        // sheet.
        if (row + 1 < 14) {
            s += 1568 - 7;
            d += frame_buffer.pitch - 7;
        }
    }
}

void plain_draw_text_block(std::uint32_t skip, const char* text) {
    const char* p = plain_skip(text, skip);
    if (p == nullptr) return;
    const bool truncate = page_state.page >= PAGE_FIRST_ARTICLE &&
                          issue_content.articles[page_state.page - PAGE_FIRST_ARTICLE].truncate_long_lines != 0;
    text_pen.pen_y = text_pen.origin_y - 14;
    for (;;) {
        // Row start.
        text_pen.column = 0;
        text_pen.pen_y += 14;
        if (text_pen.no_clip != 1 && text_pen.pen_y >= 430) return;
        text_pen.pen_x = text_pen.origin_x;
        for (;;) {
            const auto c = static_cast<std::uint8_t>(*p);
            if (c == 0) return;
            text_pen.column += 1;
            // A row holds 84 cells. Without truncation p stays on the 85th character, so that one
            // opens the next row; if it is the CR of a line of exactly 84, the next row is empty.
            if (text_pen.column >= 85) {
                if (!truncate) break;   // c starts the next row
                while (*p != '\r') {
                    if (*p == '\0') return;
                    ++p;
                }
                if (p[1] == '\0') return;
                p += 2;
                break;
            }
            if (c == '\r') {
                if (p[1] == '\0') return;
                p += 2;
                break;
            }
            if (c == '\t') {
                for (int i = 0; i < 8; ++i) {
                    plain_paint_glyph(32);
                    text_pen.pen_x += 7;
                }
                // With the 1 added above, a tab counts as 8 columns. The limit is tested only
                // before the tab, so one that starts in column 84 is still painted whole.
                text_pen.column += 7;
            } else {
                plain_paint_glyph(c);
                text_pen.pen_x += 7;
            }
            ++p;
        }
    }
}
