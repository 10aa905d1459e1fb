#include "render/text.h"

#include <cstring>

#include "reader/page_state.h"
#include "render/frame_buffer.h"

TextPen text_pen = {0, 0, 0, 0, 0, 0xFFFF, 0};
TextTables text_tables;

namespace {

constexpr std::uint32_t CELLS_PER_ROW = 84;
constexpr std::uint32_t BOTTOM_LIMIT = 430;
constexpr std::uint32_t TAB_CELLS = 8;
constexpr std::uint8_t BLANK = 32;   // the code a tab paints in each of its cells
constexpr char CR = '\r';
constexpr char TAB = '\t';

// A glyph row is painted in one of two ways, both of which leave every pixel outside the
// glyph's ink as it was.  Where the cell has a pixel of the frame row right of it (every
// cell but one that ends at the frame's right edge), the row and that pixel are read as one
// vector of eight pixels, the ink put into the lanes of the row's mask, and the eight
// written back: the eighth lane is never ink, so the neighbour gets its own value again.
// At the right edge the row is two overlapping words of four pixels, pixels 0 to 3 and 3
// to 6: both are read before either is written, and pixel 3 gets the same value in both.
using Lanes8 = std::uint16_t __attribute__((vector_size(16)));

struct Ink {
    Lanes8 lanes8;
    std::uint64_t lanes4;
};

inline Ink ink_lanes(std::uint16_t ink) {
    Ink out;
    out.lanes8 = Lanes8{} + ink;
    out.lanes4 = std::uint64_t{ink} * 0x0001000100010001ull;
    return out;
}

// The row's lanes 0 to 3 and 3 to 6 as the masks of the two words.
inline void blend_row_in_words(std::uint16_t* d, const std::uint16_t* lanes, std::uint64_t ink4) {
    std::uint64_t mask_low;
    std::uint64_t mask_high;
    std::memcpy(&mask_low, lanes, sizeof mask_low);
    std::memcpy(&mask_high, lanes + 3, sizeof mask_high);
    std::uint64_t low;
    std::uint64_t high;
    std::memcpy(&low, d, sizeof low);
    std::memcpy(&high, d + 3, sizeof high);
    low = (low & ~mask_low) | (ink4 & mask_low);
    high = (high & ~mask_high) | (ink4 & mask_high);
    std::memcpy(d, &low, sizeof low);
    std::memcpy(d + 3, &high, sizeof high);
}

inline void blend_row_in_vector(std::uint16_t* d, const std::uint16_t* lanes, const Lanes8& ink8) {
    Lanes8 mask;
    Lanes8 pixels;
    std::memcpy(&mask, lanes, sizeof mask);
    std::memcpy(&pixels, d, sizeof pixels);
    pixels = (pixels & ~mask) | (ink8 & mask);
    std::memcpy(d, &pixels, sizeof pixels);
}

void ensure_glyph_masks() {
    if (text_tables.glyphs.font != issue_content.font_image) build_glyph_masks();
}

// Where glyphs land: the frame's pixel base in bytes, its row table and the byte step from
// one row to the next, read from the frame buffer once per text.
struct Canvas {
    std::uint8_t* base;
    const std::uint32_t* row_offsets;
    std::size_t pitch_bytes;
};

inline Canvas frame_canvas() {
    return {reinterpret_cast<std::uint8_t*>(frame_buffer.pixels), frame_buffer.row_offsets.entry,
            std::size_t{frame_buffer.pitch} * sizeof(std::uint16_t)};
}

// The glyph of `code` with its top-left pixel at (x, y), in `ink`: only its rows that hold
// ink, the first found in the row table, each next one a pitch further.
inline void paint_inked(const Canvas& canvas, std::uint8_t code, std::uint32_t x, std::uint32_t y, const Ink& ink) {
    const GlyphMasks& g = text_tables.glyphs;
    const GlyphInk glyph = g.ink[code];
    if (glyph.rows == 0) return;   // a blank glyph, or a code without one, leaves the frame as it is
    std::uint8_t* const d = canvas.base + canvas.row_offsets[y + glyph.first_row] + std::size_t{x} * 2;
    const auto at_row = [&](std::uint32_t r) { return reinterpret_cast<std::uint16_t*>(d + r * canvas.pitch_bytes); };
    const std::uint16_t(*lanes)[8] = g.lanes + glyph.lane_row;
    if (x + FontSheet::glyph_width < FRAME_WIDTH) {
        // At most 14 rows: unrolled, they are straight-line code entered at the glyph's count.
#pragma GCC unroll 14
        for (std::uint32_t r = 0; r < glyph.rows; ++r) blend_row_in_vector(at_row(r), lanes[r], ink.lanes8);
        return;
    }
    for (std::uint32_t r = 0; r < glyph.rows; ++r) blend_row_in_words(at_row(r), lanes[r], ink.lanes4);
}

// Long lines are cut on the pages of articles that ask for it, wrapped everywhere else.
bool truncating() {
    return page_state.page >= PAGE_FIRST_ARTICLE &&
           issue_content.articles[page_state.page - PAGE_FIRST_ARTICLE].truncate_long_lines != 0;
}

// Passes n source lines: n CR bytes and the LF after the last.  Null when the text ends first.
const char* walk_lines(const char* p, std::uint32_t n) {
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

bool is_issue_text(const char* text) {
    for (const Article& a : issue_content.articles)
        if (a.text == text) return true;
    return text == issue_content.credits_text || text == issue_content.toc_text ||
           text == issue_content.header_text || text == issue_content.footer_text;
}

// One pass over the text: the position of each CR (up to LINE_LIMIT of them) is where the
// search for the next one starts, as in the walk; the text's length bounds the searches.
// The text's entry, in the index or (with no room in the pool) marked to be walked.
std::uint32_t index_one(const char* text) {
    LineStarts& l = text_tables.lines;
    const char* const end = text + std::strlen(text);
    const std::uint32_t first = l.used;
    std::uint32_t crs = 0;
    for (const char* p = text; crs < LINE_LIMIT; ++p) {
        p = static_cast<const char*>(std::memchr(p, CR, static_cast<std::size_t>(end - p)));
        if (p == nullptr) break;
        if (first + crs == LINE_START_CAPACITY) {   // no room: the text is left to the walk
            crs = TEXT_WALKED;
            break;
        }
        l.offset[first + crs] = p[1] == '\0' ? TEXT_ENDS : static_cast<std::uint32_t>(p + 2 - text);
        ++crs;
    }
    const std::uint32_t entry = l.texts++;
    l.text[entry] = text;
    l.first[entry] = first;
    l.count[entry] = crs;
    if (crs != TEXT_WALKED) l.used += crs;
    return entry;
}

constexpr std::uint32_t NO_ENTRY = INDEXED_TEXT_CAPACITY;

// The text's entry in the index, made now for a text of the issue skipped into for the first
// time; NO_ENTRY for any other text (or when every entry is taken).
std::uint32_t text_entry(const char* text) {
    const LineStarts& l = text_tables.lines;
    for (std::uint32_t i = 0; i < l.texts; ++i)
        if (l.text[i] == text) return i;
    if (l.texts == INDEXED_TEXT_CAPACITY || !is_issue_text(text)) return NO_ENTRY;
    return index_one(text);
}

}  // namespace

// A glyph row's lanes: its seven pixels and the first of the next glyph read as one vector,
// each compared with the key, the eighth lane cleared.  The last glyph has no next one: its
// rows are read as seven pixels.  Only the rows from a glyph's first inked one to its last
// are kept, glyph after glyph (a row after the last inked one is written where the next
// glyph's rows then go).
void build_glyph_masks() {
    GlyphMasks& g = text_tables.glyphs;
    const FontImage* font = issue_content.font_image;
    g.font = font;
    for (GlyphInk& none : g.ink) none = GlyphInk{0, 0, 0};
    const Lanes8 key = Lanes8{} + FontSheet::transparent_key;
    const Lanes8 seven = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0};
    std::uint32_t used = 0;
    for (std::uint32_t glyph = 0; glyph < FontSheet::glyph_count; ++glyph) {
        std::uint32_t first = FontSheet::glyph_height;
        std::uint32_t end = 0;
        for (std::uint32_t row = 0; row < FontSheet::glyph_height; ++row) {
            const std::uint16_t* s = font->pixels + row * FontSheet::sheet_width + FontSheet::glyph_width * glyph;
            Lanes8 pixels = key;
            if (glyph + 1 < FontSheet::glyph_count)
                std::memcpy(&pixels, s, sizeof pixels);
            else
                std::memcpy(&pixels, s, FontSheet::glyph_width * sizeof s[0]);
            const Lanes8 lanes = reinterpret_cast<Lanes8>(pixels != key) & seven;
            std::uint64_t halves[2];
            std::memcpy(halves, &lanes, sizeof halves);
            const bool inked = (halves[0] | halves[1]) != 0;
            if (inked && first == FontSheet::glyph_height) first = row;
            if (first == FontSheet::glyph_height) continue;   // above the first inked row
            std::memcpy(g.lanes[used + row - first], &lanes, sizeof lanes);
            if (inked) end = row + 1;
        }
        if (end == 0) continue;   // blank: no rows
        g.ink[glyph + 32] = GlyphInk{static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(end - first),
                                     static_cast<std::uint16_t>(used)};
        used += end - first;
    }
}

void forget_line_starts() {
    text_tables.lines.texts = 0;
    text_tables.lines.used = 0;
}

void prepare_text_tables() {
    build_glyph_masks();
    forget_line_starts();
}

const char* line_start(const char* text, std::uint32_t skip) {
    if (skip < 1 || skip > LINE_LIMIT) return text;
    const std::uint32_t i = text_entry(text);
    if (i == NO_ENTRY || text_tables.lines.count[i] == TEXT_WALKED) return walk_lines(text, skip);
    const LineStarts& l = text_tables.lines;
    if (skip > l.count[i]) return nullptr;
    const std::uint32_t offset = l.offset[l.first[i] + skip - 1];
    return offset == TEXT_ENDS ? nullptr : text + offset;
}

void paint_glyph(std::uint8_t code) {
    ensure_glyph_masks();
    paint_inked(frame_canvas(), code, text_pen.pen_x, text_pen.pen_y, ink_lanes(text_pen.ink));
}

namespace {

// The 85th cell of a row: in `wrap` mode the byte at p starts the next row; in `truncate`
// mode the rest of the line is passed, up to and with its CR LF.  False when the text ends.
bool overflow_row(const char*& p, bool truncate) {
    if (!truncate) return true;
    while (*p != CR) {
        if (*p == '\0') return false;
        ++p;
    }
    return pass_line_end(p);
}

}  // namespace

// The pen and the column are kept in locals while the text is laid out (the frame's stores
// cannot then make the compiler reload them) and written back to the pen at the end.  A byte
// of 32 or more, a glyph, is by far the most common and is taken first; the others (the NUL,
// CR, TAB and the control bytes) then follow the layout rules in their order.
void draw_text_block(std::uint32_t skip, const char* text) {
    const char* p = line_start(text, skip);
    if (p == nullptr) return;
    ensure_glyph_masks();
    const Ink ink = ink_lanes(text_pen.ink);
    const Canvas canvas = frame_canvas();
    const bool blank_is_blank = text_tables.glyphs.ink[BLANK].rows == 0;
    const bool truncate = truncating();
    const bool clip = text_pen.no_clip != 1;
    const std::uint32_t origin_x = text_pen.origin_x;
    // One row above the origin (for the header at y 6 this wraps below zero, unsigned, and
    // comes back to 6 at the first row start).
    std::uint32_t pen_y = text_pen.origin_y - FontSheet::glyph_height;
    std::uint32_t pen_x = origin_x;
    std::uint32_t column = 0;
    for (bool more = true; more;) {
        // Row start.
        column = 0;
        pen_y += FontSheet::glyph_height;
        if (clip && pen_y >= BOTTOM_LIMIT) break;
        pen_x = origin_x;
        for (;; ++p) {
            const auto c = static_cast<std::uint8_t>(*p);
            if (c >= 32) {
                if (++column > CELLS_PER_ROW) {
                    more = overflow_row(p, truncate);
                    break;
                }
                paint_inked(canvas, c, pen_x, pen_y, ink);
                pen_x += FontSheet::glyph_width;
                continue;
            }
            if (c == '\0') {
                more = false;
                break;
            }
            if (++column > CELLS_PER_ROW) {
                more = overflow_row(p, truncate);
                break;
            }
            if (c == CR) {
                more = pass_line_end(p);
                break;
            }
            if (c == TAB) {
                if (!blank_is_blank)
                    for (std::uint32_t i = 0; i < TAB_CELLS; ++i)
                        paint_inked(canvas, BLANK, pen_x + i * FontSheet::glyph_width, pen_y, ink);
                pen_x += TAB_CELLS * FontSheet::glyph_width;
                column += TAB_CELLS - 1;
            } else {
                pen_x += FontSheet::glyph_width;   // a control byte takes its cell and paints nothing
            }
        }
    }
    text_pen.pen_x = pen_x;
    text_pen.pen_y = pen_y;
    text_pen.column = column;
}
