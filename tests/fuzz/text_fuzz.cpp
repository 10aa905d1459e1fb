// Fuzz target for the text renderer: an arbitrary NUL-terminated text laid out at each of
// the program's origins, in both overflow modes, with any skip count.  Every glyph must land
// inside the frame and nothing may be read past the text's NUL (the sanitizers watch both;
// the frame's guard bands catch stray writes that land in our own memory).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "reader/content.h"
#include "reader/page_state.h"
#include "render/frame_buffer.h"
#include "render/text.h"
#include "support/state.h"

namespace {

struct Origin {
    std::uint32_t x, y;
};
constexpr Origin ORIGINS[] = {{25, 100}, {35, 100}, {35, 140}, {30, 6}};
constexpr std::uint32_t PAGES[] = {PAGE_MENU, PAGE_FIRST_ARTICLE + 6};   // wrap, truncate

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TestFrame frame(1280, 0);
    if (size < 2) return 0;
    const std::uint32_t skip = data[0] < 200 ? data[0] : 4990u + (data[0] - 200u);   // around the limit too
    const std::uint8_t choice = data[1];
    // The text is exactly the rest of the input with a NUL after it, in its own allocation,
    // so a read past the NUL is a heap overflow.
    std::vector<char> text(data + 2, data + size);
    text.push_back('\0');
    const Origin origin = ORIGINS[choice % 4];
    page_state.page = PAGES[(choice >> 2) & 1];
    text_pen.origin_x = origin.x;
    text_pen.origin_y = origin.y;
    text_pen.no_clip = 0;
    draw_text_block(skip, text.data());
    if (!frame.guards_intact()) std::abort();
    return 0;
}
