// The rows the page is sent: every row that differs from the frame shown before, in runs,
// runs a few rows apart sent as one, and every row when nothing is shown yet.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/web/rows.h"

namespace {

using web_platform::FRAME_HEIGHT;
using web_platform::FRAME_WIDTH;

struct RunsCase {
    const char* what;
    std::vector<std::pair<int, int>> changed;   // (row, column) pixels changed
    std::vector<std::int32_t> runs;            // expected [first, end) pairs
};

const RunsCase CASES[] = {
    {"nothing changed", {}, {}},
    {"the first row's first pixel", {{0, 0}}, {0, 1}},
    {"the last row's last pixel", {{FRAME_HEIGHT - 1, FRAME_WIDTH - 1}}, {FRAME_HEIGHT - 1, FRAME_HEIGHT}},
    {"the footer band", {{462, 5}, {470, 300}, {475, 639}}, {462, 476}},
    {"8 unchanged rows between: two runs", {{100, 1}, {109, 1}}, {100, 101, 109, 110}},
    {"7 unchanged rows between: one run", {{100, 1}, {108, 1}}, {100, 109}},
    {"the ball and the footer", {{200, 10}, {207, 10}, {462, 0}, {468, 9}, {475, 0}}, {200, 208, 462, 476}},
};

std::string describe(const std::vector<std::int32_t>& runs) {
    std::string text;
    for (std::size_t i = 0; i + 1 < runs.size(); i += 2)
        text += "[" + std::to_string(runs[i]) + ", " + std::to_string(runs[i + 1]) + ") ";
    return text;
}

TEST(WebRows, ChangedRowsBecomeRuns) {
    // A pitch wider than the frame: only the frame's own pixels count.
    constexpr int PITCH = FRAME_WIDTH + 16;
    for (const RunsCase& c : CASES) {
        std::vector<std::uint16_t> shown(FRAME_WIDTH * FRAME_HEIGHT, 0x1234);
        std::vector<std::uint16_t> frame(static_cast<std::size_t>(PITCH) * FRAME_HEIGHT, 0x1234);
        for (int y = 0; y < FRAME_HEIGHT; ++y) frame[static_cast<std::size_t>(y) * PITCH + FRAME_WIDTH + 3] = 0xFFFF;
        for (const auto& [row, column] : c.changed) frame[static_cast<std::size_t>(row) * PITCH + column] = 0x0001;
        std::vector<std::int32_t> runs(FRAME_HEIGHT, -1);
        const int count = web_platform::changed_runs(frame.data(), PITCH, shown.data(), runs.data());
        runs.resize(static_cast<std::size_t>(2 * count));
        EXPECT_EQ(describe(runs), describe(c.runs)) << c.what;
    }
}

TEST(WebRows, NothingShownSendsEveryRow) {
    std::vector<std::uint16_t> frame(FRAME_WIDTH * FRAME_HEIGHT, 0);
    std::vector<std::int32_t> runs(FRAME_HEIGHT, -1);
    ASSERT_EQ(web_platform::changed_runs(frame.data(), FRAME_WIDTH, nullptr, runs.data()), 1);
    EXPECT_EQ(runs[0], 0);
    EXPECT_EQ(runs[1], FRAME_HEIGHT);
}

TEST(WebRows, TheMostRunsFitTheirRoom) {
    // The most runs there can be: changed rows with RUN_JOIN_GAP unchanged ones between, each its own run.
    std::vector<std::uint16_t> shown(FRAME_WIDTH * FRAME_HEIGHT, 0);
    std::vector<std::uint16_t> frame = shown;
    int expected = 0;
    for (int y = 0; y < FRAME_HEIGHT; y += web_platform::RUN_JOIN_GAP + 1, ++expected) frame[static_cast<std::size_t>(y) * FRAME_WIDTH] = 7;
    std::vector<std::int32_t> runs(FRAME_HEIGHT + 2, -1);
    EXPECT_EQ(web_platform::changed_runs(frame.data(), FRAME_WIDTH, shown.data(), runs.data()), expected);
    EXPECT_EQ(runs[FRAME_HEIGHT], -1);   // nothing written past the room it was given
    EXPECT_EQ(runs[2 * expected - 1], (expected - 1) * (web_platform::RUN_JOIN_GAP + 1) + 1);
}

}  // namespace
