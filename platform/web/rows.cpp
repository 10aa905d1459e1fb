/*
 * Scans the frame from top to bottom with one pending run, written out only when a distant change
 * or the end closes it, so runs come out ascending and disjoint.
 */
#include "platform/web/rows.h"

#include <cstddef>
#include <cstring>

namespace web_platform {

int changed_runs(const std::uint16_t* frame, int pitch_pixels, const std::uint16_t* shown, std::int32_t* runs) {
    int count = 0;
    int first = -1, end = -1;
    for (int y = 0; y < FRAME_HEIGHT; ++y) {
        const std::uint16_t* row = frame + static_cast<std::ptrdiff_t>(y) * pitch_pixels;
        if (shown != nullptr && std::memcmp(row, shown + static_cast<std::ptrdiff_t>(y) * FRAME_WIDTH, FRAME_WIDTH * 2) == 0)
            continue;
        // With row 3 alone pending (end is 4), a change in row 11 leaves 7 equal rows and joins;
        // one in row 12 leaves 8 and starts a new run.
        if (first >= 0 && y - end < RUN_JOIN_GAP) {
            end = y + 1;
            continue;
        }
        if (first >= 0) {
            runs[2 * count] = first;
            runs[2 * count + 1] = end;
            ++count;
        }
        first = y;
        end = y + 1;
    }
    if (first >= 0) {
        runs[2 * count] = first;
        runs[2 * count + 1] = end;
        ++count;
    }
    return count;
}

}  // namespace web_platform
