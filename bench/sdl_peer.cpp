#include "bench/sdl_peer.h"

#include <SDL.h>

#include <cstdio>

#include "reader/content.h"
#include "reader/page_state.h"
#include "render/ball.h"
#include "render/compose.h"
#include "render/text.h"

namespace {

constexpr int INKS = 3;
constexpr std::uint16_t INK_COLOURS[INKS] = {0xFFFF, 0xFFE0, 0x1F81};
constexpr int WHITE_INK = 0;
constexpr int YELLOW_INK = 1;
constexpr std::uint16_t GREEN = 0x1F81;
constexpr std::uint16_t BLUE = 0x041F;

struct Peer {
    SDL_Surface* frame;
    SDL_Surface* background;
    SDL_Surface* strip;
    SDL_Surface* ball_image;
    SDL_Surface* glyph[INKS][FontSheet::glyph_count];
    std::uint32_t wave_index;
    BallOverlay ball;
};

Peer peer;

SDL_Surface* surface_from(const std::uint16_t* pixels, int width, int height) {
    return SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint16_t*>(pixels), width, height, 16, width * 2,
                                              SDL_PIXELFORMAT_RGB565);
}

std::uint16_t* pixel(SDL_Surface* s, std::uint32_t x, std::uint32_t y) {
    return static_cast<std::uint16_t*>(s->pixels) + static_cast<std::size_t>(y) * static_cast<std::uint32_t>(s->pitch / 2) + x;
}

void blit_at(SDL_Surface* source, std::uint32_t x, std::uint32_t y) {
    SDL_Rect place{static_cast<int>(x), static_cast<int>(y), 0, 0};
    SDL_BlitSurface(source, nullptr, peer.frame, &place);
}

void fill(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, std::uint16_t colour) {
    SDL_Rect r{static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)};
    SDL_FillRect(peer.frame, &r, colour);
}

bool truncating() {
    return page_state.page >= PAGE_FIRST_ARTICLE &&
           issue_content.articles[page_state.page - PAGE_FIRST_ARTICLE].truncate_long_lines != 0;
}

// The reader's layout, written the plain way: walk the skipped lines, then one blit per cell.
void text(std::uint32_t ox, std::uint32_t oy, int ink, std::uint32_t skip, const char* p, bool clip) {
    if (skip >= 1 && skip <= LINE_LIMIT) {
        for (std::uint32_t i = 0; i < skip; ++i) {
            while (*p != '\r') {
                if (*p == '\0') return;
                ++p;
            }
            ++p;
        }
        if (*p == '\0') return;
        ++p;
    }
    const bool truncate = truncating();
    SDL_Surface* const* glyphs = peer.glyph[ink];
    for (std::uint32_t y = oy;; y += 14) {
        if (clip && y >= 430) return;
        std::uint32_t x = ox;
        std::uint32_t column = 0;
        for (;;) {
            const char c = *p;
            if (c == '\0') return;
            if (++column > 84) {
                if (!truncate) break;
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
                for (int i = 0; i < 8; ++i, x += 7) blit_at(glyphs[0], x, y);
                column += 7;
            } else {
                const auto code = static_cast<std::uint8_t>(c);
                if (code >= 32) blit_at(glyphs[code - 32], x, y);
                x += 7;
            }
            ++p;
        }
    }
}

void page_layer(const BenchPage& page) {
    const PageText t = page_text(page);
    text(t.origin_x, t.origin_y, WHITE_INK, t.skip, t.text, true);
}

void strip() {
    SDL_Rect row{0, 0, 640, 1};
    SDL_Rect place{0, 459, 0, 0};
    SDL_BlitSurface(peer.strip, &row, peer.frame, &place);
    if (page_state.page < PAGE_FIRST_ARTICLE) return;
    const std::uint32_t span = issue_content.articles[page_state.page - PAGE_FIRST_ARTICLE].line_count - 2;
    if (span == 0 || span > LINE_LIMIT) return;
    std::uint32_t width = 640 * page_state.scroll / span;
    if (width > 640) width = 640;
    if (width > 0) fill(0, 459, width, 1, GREEN);
}

void highlight() {
    const std::uint32_t top = 140 + 14 * page_state.selection;
    for (std::uint32_t y = top; y < top + 14; ++y) {
        std::uint16_t* p = pixel(peer.frame, 35, y);
        for (std::uint32_t x = 35; x < 640; ++x, ++p)
            if (*p == 0xFFFF) *p = BLUE;
    }
}

bool white_at(std::uint32_t x, std::uint32_t y) { return *pixel(peer.frame, x, y) == 0xFFFF; }

void ball_step() {
    BallOverlay& b = peer.ball;
    fill(0, 0, 640, 1, 0xFFFF);
    fill(0, 479, 640, 1, 0xFFFF);
    fill(0, 0, 1, 480, 0xFFFF);
    fill(639, 0, 1, 480, 0xFFFF);
    const std::uint32_t column = b.dir_x > 0 ? b.x + b.width : b.x - 1;
    for (std::uint32_t y = b.y; y < b.y + b.height; ++y)
        if (white_at(column, y)) {
            b.dir_x = -b.dir_x;
            break;
        }
    const std::uint32_t row = b.dir_y > 0 ? b.y + b.height : b.y - 1;
    for (std::uint32_t x = b.x; x < b.x + b.width; ++x)
        if (white_at(x, row)) {
            b.dir_y = -b.dir_y;
            break;
        }
    b.x = b.dir_x > 0 ? b.x + b.step_x : b.x - b.step_x;
    b.y = b.dir_y > 0 ? b.y + b.step_y : b.y - b.step_y;
    blit_at(peer.ball_image, b.x, b.y);
}

// Glyph pictures in the form SDL blits them: the ink where the sheet has ink, the key elsewhere.
std::uint16_t glyph_pixels[INKS][FontSheet::glyph_count][FontSheet::glyph_width * FontSheet::glyph_height];

}  // namespace

bool peer_open() {
    peer.frame = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 16, SDL_PIXELFORMAT_RGB565);
    peer.background = surface_from(issue_content.background_image->pixels, 640, 480);
    peer.strip = surface_from(issue_content.strip_image->pixels, 640, 2);
    peer.ball_image = surface_from(issue_content.ball_image->pixels, 8, 8);
    if (peer.frame == nullptr || peer.background == nullptr || peer.strip == nullptr || peer.ball_image == nullptr) {
        std::fprintf(stderr, "bench: SDL cannot make its surfaces: %s\n", SDL_GetError());
        return false;
    }
    SDL_SetColorKey(peer.ball_image, SDL_TRUE, 0);
    const FontImage& font = *issue_content.font_image;
    for (int ink = 0; ink < INKS; ++ink)
        for (std::uint32_t g = 0; g < FontSheet::glyph_count; ++g) {
            std::uint16_t* out = glyph_pixels[ink][g];
            for (std::uint32_t y = 0; y < 14; ++y)
                for (std::uint32_t x = 0; x < 7; ++x)
                    out[y * 7 + x] = font.pixels[y * FontSheet::sheet_width + 7 * g + x] != 0 ? INK_COLOURS[ink] : 0;
            peer.glyph[ink][g] = surface_from(out, 7, 14);
            if (peer.glyph[ink][g] == nullptr) {
                std::fprintf(stderr, "bench: SDL cannot make a glyph surface: %s\n", SDL_GetError());
                return false;
            }
            SDL_SetColorKey(peer.glyph[ink][g], SDL_TRUE, 0);
        }
    return true;
}

void peer_close() {
    for (auto& set : peer.glyph)
        for (SDL_Surface*& s : set) SDL_FreeSurface(s);
    SDL_FreeSurface(peer.ball_image);
    SDL_FreeSurface(peer.strip);
    SDL_FreeSurface(peer.background);
    SDL_FreeSurface(peer.frame);
    peer = Peer{};
}

void peer_take_state() {
    peer.wave_index = wave_index;
    peer.ball = ball;
}

void peer_background() { SDL_BlitSurface(peer.background, nullptr, peer.frame, nullptr); }

void peer_compose(const BenchPage& page) {
    peer_background();
    peer.wave_index = (peer.wave_index + 1) & 0xFF;
    const auto footer_x = static_cast<std::uint32_t>(138 + wave_table.entry[peer.wave_index]);
    text(30, 6, 2, 0, issue_content.header_text, true);
    text(footer_x, 462, YELLOW_INK, 0, issue_content.footer_text, false);
    strip();
    page_layer(page);
    if (page_state.page == PAGE_MENU) highlight();
    if (page_state.page == PAGE_CREDITS) return;
    if (peer.ball.enabled != 0) ball_step();
}

void peer_text_layer(const BenchPage& page) { page_layer(page); }

const std::uint16_t* peer_pixels() { return static_cast<const std::uint16_t*>(peer.frame->pixels); }
