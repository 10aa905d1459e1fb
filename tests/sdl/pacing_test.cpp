// The pacing rule on a clock of its own: frames that cost some time to draw, presents that
// do or do not wait for the display, and the sleeps the rule asks for.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/sdl/pacing.h"

namespace {

using sdl_platform::make_pacing_rule;
using sdl_platform::pacing_sleep_after_present;
using sdl_platform::PacingRule;

constexpr std::uint64_t MS = 1'000'000;

struct PacedRun {
    std::vector<std::uint64_t> frame_starts;   // when each frame began to be drawn
    std::uint64_t slept = 0;                   // after every present but the first
};

// Frames of `draw_ns` each; a display that honours vsync holds every present to its next
// refresh of `display_period_ns` (0: presents return at once).
PacedRun simulate(PacingRule rule, int frames, std::uint64_t draw_ns, std::uint64_t display_period_ns,
             std::uint64_t pause_after = 0, std::uint64_t pause_ns = 0) {
    PacedRun run;
    std::uint64_t now = 1'000 * MS;
    for (int i = 0; i < frames; ++i) {
        run.frame_starts.push_back(now);
        now += draw_ns;
        if (display_period_ns != 0) now = (now / display_period_ns + 1) * display_period_ns;
        const std::uint64_t sleep = pacing_sleep_after_present(rule, now);
        if (i != 0) run.slept += sleep;   // the first present always waits one refresh
        now += sleep;
        if (pause_after != 0 && static_cast<std::uint64_t>(i) + 1 == pause_after) now += pause_ns;
    }
    return run;
}

// Frames per second over frames first to last - 1.
double rate(const PacedRun& run, std::size_t first, std::size_t last) {
    const double seconds = static_cast<double>(run.frame_starts[last] - run.frame_starts[first]) / 1e9;
    return static_cast<double>(last - first) / seconds;
}

struct PacingCase {
    const char* name;
    int refresh_hz;
    bool renderer_waits;
    std::uint64_t draw_ns;
    std::uint64_t display_period_ns;   // the display's own hold, 0 when it holds nothing
    double expected_rate;              // frames a second, over the last 300
    bool expect_sleep;
};

void PrintTo(const PacingCase& c, std::ostream* out) { *out << c.name; }

class Pacing : public ::testing::TestWithParam<PacingCase> {};

TEST_P(Pacing, HoldsFramesToTheDisplay) {
    const PacingCase& c = GetParam();
    const PacedRun run = simulate(make_pacing_rule(c.refresh_hz, c.renderer_waits), 600, c.draw_ns, c.display_period_ns);
    EXPECT_NEAR(rate(run, 299, 599), c.expected_rate, c.expected_rate * 0.01);
    EXPECT_EQ(run.slept != 0, c.expect_sleep);
}

const PacingCase pacing_cases[] = {
    // The software renderer: nothing waits, the sleep holds the rate.
    {"NoVsyncSleepsToTheRate", 60, false, 1 * MS, 0, 60.0, true},
    {"UnknownRateIsSixty", 0, false, 1 * MS, 0, 60.0, true},
    {"AnotherRate", 75, false, 2 * MS, 0, 75.0, true},
    // vsync honoured: the present itself waits, the rule never sleeps.
    {"VsyncHonouredNeverSleeps", 60, true, 1 * MS, 1'000'000'000ull / 60, 60.0, false},
    // vsync asked for and said to be given, but presents return at once: found out, then slept.
    {"VsyncIgnoredIsFoundOut", 60, true, 1 * MS, 0, 60.0, true},
    // vsync emulated a little faster than the display's rate: held to the rate all the same.
    {"VsyncFasterThanTheRateIsFoundOut", 60, true, 1 * MS, 1'000'000'000ull / 63, 60.0, true},
    // Frames slower than the display: nothing to hold back.
    {"SlowFramesNeverSleep", 60, false, 25 * MS, 0, 40.0, false},
};

INSTANTIATE_TEST_SUITE_P(Displays, Pacing, ::testing::ValuesIn(pacing_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// After a long pause between two frames (the window in the background) the frames go on
// at the display's rate: no burst that would make up for the refreshes missed, not even
// of two frames.
TEST(PacingPause, NoBurstAfterAPause) {
    const PacedRun run = simulate(make_pacing_rule(60, false), 200, 1 * MS, 0, 100, 2'000 * MS);
    const std::uint64_t period = 1'000'000'000ull / 60;
    for (std::size_t i = 101; i < 200; ++i)
        EXPECT_GE(run.frame_starts[i] - run.frame_starts[i - 1], period) << "frame " << i;
}

}  // namespace
