/*
 * Puts the program's global records back to their start values and gives tests a frame and a font
 * whose output can be read back. A snapshot taken during static initialisation is the source for
 * every reset. A reset also overwrites frame_buffer and the font pointer, so a TestFrame must be
 * attached and the code font installed after it. Text drawn with the code font carries its
 * character codes as pixels, which read_text_grid turns back into strings.
 */
#include "support/state.h"

#include <algorithm>

#include "display/display.h"
#include "files/files.h"
#include "music/player.h"
#include "reader/content.h"
#include "reader/page_state.h"
#include "render/ball.h"
#include "render/compose.h"
#include "render/frame_buffer.h"
#include "render/text.h"
#include "shell/app.h"
#include "shell/window_procedure.h"

namespace {

// Copies taken before any test runs.  The records are constant-initialised, so they already
// hold their start values when these dynamic initialisers run.
struct Pristine {
    PageState page;
    TextPen pen;
    BallOverlay ball_overlay;
    KeyStateTable keys;
    std::uint32_t wave;
    std::uint32_t footer_x;
    MusicPlayer player;
    std::uint8_t pending;
    FrameBuffer frame;
    DisplayDevice device;
    std::uint32_t active;
    IssueContent content;
};

// The values are matched to the fields by position, so both lists must keep the same order. wave
// and footer_x share a type, and swapping them would compile.
const Pristine pristine = {page_state,   text_pen,     ball,      key_state,         wave_index, footer_origin_x,
                           music_player, song_pending, frame_buffer, display,        AppActive,  issue_content};
char pristine_song_path[PATH_BUFFER_SIZE];
char pristine_export_name[sizeof ExportName];
// The flag exists to run this lambda during static initialisation; the two character arrays need
// an explicit copy because an array cannot be initialised from another array.
const bool copied = [] {
    std::copy_n(SongPath, PATH_BUFFER_SIZE, pristine_song_path);
    std::copy_n(ExportName, sizeof ExportName, pristine_export_name);
    return true;
}();

FontImage code_font;

}  // namespace

void reset_program_state() {
    (void)copied;
    page_state = pristine.page;
    text_pen = pristine.pen;
    ball = pristine.ball_overlay;
    key_state = pristine.keys;
    wave_index = pristine.wave;
    footer_origin_x = pristine.footer_x;
    music_player = pristine.player;
    song_pending = pristine.pending;
    frame_buffer = pristine.frame;
    display = pristine.device;
    AppActive = pristine.active;
    issue_content = pristine.content;
    std::copy_n(pristine_song_path, PATH_BUFFER_SIZE, SongPath);
    std::copy_n(pristine_export_name, sizeof ExportName, ExportName);
    // Must follow the restore of issue_content, which overwrites the line counts with those of the
    // snapshot.
    count_article_lines();
    prepare_text_tables();
}

// The pitch is kept in 16-bit pixels: 1280 bytes become 640. The whole memory starts as
// GUARD_VALUE, and fill then overwrites just the part between the two guard bands.
TestFrame::TestFrame(std::uint32_t byte_pitch, std::uint16_t fill_value)
    : pitch(byte_pitch / 2), memory(2 * GUARD + std::size_t{pitch} * FRAME_HEIGHT, GUARD_VALUE) {
    fill(fill_value);
    attach();
}

void TestFrame::attach() {
    // frame_buffer now points into this object's memory, so nothing may draw through it once the
    // TestFrame is gone.
    frame_buffer.pixels = memory.data() + GUARD;
    build_row_offsets(static_cast<std::int32_t>(pitch * 2), FRAME_WIDTH);
}

std::uint16_t TestFrame::at(std::uint32_t x, std::uint32_t y) const { return memory[GUARD + std::size_t{y} * pitch + x]; }

void TestFrame::set(std::uint32_t x, std::uint32_t y, std::uint16_t value) { memory[GUARD + std::size_t{y} * pitch + x] = value; }

void TestFrame::fill(std::uint16_t value) {
    std::fill(memory.begin() + GUARD, memory.end() - GUARD, value);
}

bool TestFrame::guards_intact() const {
    const auto intact = [](auto first, auto last) {
        return std::all_of(first, last, [](std::uint16_t p) { return p == GUARD_VALUE; });
    };
    return intact(memory.begin(), memory.begin() + GUARD) && intact(memory.end() - GUARD, memory.end());
}

// Leaves out the pixels between FRAME_WIDTH and the pitch, so frames of different pitch can be
// compared.
std::vector<std::uint16_t> TestFrame::visible() const {
    std::vector<std::uint16_t> out;
    out.reserve(FRAME_WIDTH * FRAME_HEIGHT);
    for (std::uint32_t y = 0; y < FRAME_HEIGHT; ++y)
        for (std::uint32_t x = 0; x < FRAME_WIDTH; ++x) out.push_back(at(x, y));
    return out;
}

void install_code_font() {
    std::copy_n("BV16", 4, code_font.magic);
    code_font.width = FontSheet::sheet_width;
    code_font.height = FontSheet::glyph_height;
    std::fill(std::begin(code_font.pixels), std::end(code_font.pixels), std::uint16_t{0});
    for (std::uint32_t code = 33; code < 256; ++code) {
        // Code 160 stays blank, as does 32, where the loop does not reach.
        if (code == 160) continue;
        std::uint16_t* glyph = code_font.pixels + 7 * (code - 32);
        // The top left pixel marks a cell as holding a character; read_text_grid takes a cell
        // without it for a space.
        glyph[0] = 0xFFFF;
        for (std::uint32_t bit = 0; bit < 8; ++bit) {
            // Bits 0 to 6 lie in row 1 and bit 7 starts row 2. For code 65, bits 0 and 6 set
            // columns 0 and 6 of row 1.
            const std::uint32_t row = 1 + bit / 7;
            const std::uint32_t col = bit % 7;
            if ((code >> bit) & 1) glyph[row * FontSheet::sheet_width + col] = 0xFFFF;
        }
    }
    issue_content.font_image = &code_font;
}

void install_shipped_font() { issue_content.font_image = pristine.content.font_image; }

// The origin must be the one the text was drawn from, or the cells do not line up. The ink must
// differ from the background, or empty cells read as characters.
std::vector<std::string> read_text_grid(const TestFrame& frame, std::uint32_t origin_x, std::uint32_t origin_y,
                                        std::uint16_t ink) {
    std::vector<std::string> rows;
    for (std::uint32_t y = origin_y; y + FontSheet::glyph_height <= FRAME_HEIGHT; y += FontSheet::glyph_height) {
        std::string row;
        for (std::uint32_t x = origin_x; x + FontSheet::glyph_width <= FRAME_WIDTH; x += FontSheet::glyph_width) {
            if (frame.at(x, y) != ink) {
                row += ' ';
                continue;
            }
            std::uint32_t code = 0;
            for (std::uint32_t bit = 0; bit < 8; ++bit)
                if (frame.at(x + bit % 7, y + 1 + bit / 7) == ink) code |= 1u << bit;
            row += static_cast<char>(code);
        }
        // For a row of spaces find_last_not_of gives npos, and npos + 1 is 0, so the whole row is
        // erased. Empty rows between others are kept, so an index in the result is still a row
        // number.
        row.erase(row.find_last_not_of(' ') + 1);
        rows.push_back(row);
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}
