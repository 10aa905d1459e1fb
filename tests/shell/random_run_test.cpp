// Long runs of the real program driven by random streams of key presses, releases and
// repeats, activation changes, ends of songs, lost surfaces and close requests.  After
// every frame the reader's state must be one the keys can reach, and no run may write
// outside the frame or misuse the platform.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

#include "harness/harness.h"
#include "reader/content.h"
#include "reader/page_state.h"
#include "render/ball.h"
#include "shell/app.h"

namespace {

// check_state ends the child with this code; since it is not 0, the exit code test below fails for
// that seed.
constexpr int BROKEN_RULE = 40;

// Runs in the child at each present. The range test on the page comes first because the page later
// becomes an index into the articles.
void check_state(std::uint32_t) {
    const PageState& s = page_state;
    const bool page_ok = s.page == PAGE_MENU || s.page == PAGE_CREDITS ||
                         (s.page >= PAGE_FIRST_ARTICLE && s.page < PAGE_FIRST_ARTICLE + ARTICLE_COUNT);
    if (!page_ok) harness::end_run(BROKEN_RULE, "page out of range");
    if (s.selection > EXIT_ENTRY) harness::end_run(BROKEN_RULE, "selection out of range");
    if (s.page < PAGE_FIRST_ARTICLE && s.scroll != 0) harness::end_run(BROKEN_RULE, "scroll off an article");
    if (s.page >= PAGE_FIRST_ARTICLE) {
        const std::uint32_t k = s.page - PAGE_FIRST_ARTICLE;
        if (s.selection != k) harness::end_run(BROKEN_RULE, "selection is not the open article");
        // With a line_count of 10, scroll may be 0 to 9.
        if (s.scroll >= issue_content.articles[k].line_count) harness::end_run(BROKEN_RULE, "scroll past the text");
    }
    if (ball.x < 1 || ball.x > 631 || ball.y < 1 || ball.y > 471) harness::end_run(BROKEN_RULE, "ball off the screen");
}

// The seed alone fixes the script: mt19937 yields the same numbers everywhere, and pick takes a
// plain remainder instead of a library distribution, whose results may differ between
// implementations. A seed from a failure message is thus enough to repeat the run.
std::string random_script(std::uint32_t seed, std::uint32_t frames) {
    std::mt19937 random(seed);
    const auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    static const char* const keys[] = {"esc", "down", "up", "enter", "pgdn", "pgup", "home", "end",
                                       "0", "1", "2", "3", "4", "f2", "5", "numpad1", "a", "left"};
    std::ostringstream s;
    s << "# seed " << seed << "\n";
    // The second draw is made only when the first misses, so about 10% of the boxes get yes, 4.5%
    // get 0 and the rest no.
    for (std::uint32_t box = 1; box <= 400; ++box)
        s << "box " << box << " answer " << (pick(10) == 0 ? "yes" : pick(20) == 0 ? "0" : "no") << "\n";
    for (std::uint32_t f = 2; f <= frames; ++f) {
        // r picks the kind of event: 0 to 29 is a press, 30 to 54 a release, and 65 to 99 leaves
        // the frame without an event. Presses and releases are not paired, so repeated and
        // unmatched ones both occur.
        const std::uint32_t r = pick(100);
        const char* key = keys[pick(sizeof keys / sizeof *keys)];
        // F2 is left out of most streams: it writes files into the working folder.
        if (std::string(key) == "f2" && pick(4) != 0) continue;
        if (r < 30) s << "at " << f << " key-down " << key << "\n";
        else if (r < 55) s << "at " << f << " key-up " << key << "\n";
        else if (r < 60) s << "at " << f << " key " << key << "\n";
        else if (r < 62) s << "at " << f << " deactivate\nat " << f << " activate\n";
        else if (r < 63) s << "at " << f << " song-end\n";
        else if (r < 64) s << "at " << f << " lose-surface\n";
        else if (r < 65) s << "at " << f << " sys-key-down " << key << "\n";
    }
    s << "at " << frames << " close\nlimit " << frames + 10 << "\n";
    return s.str();
}

TEST(RandomRuns, StateStaysReachableAndDrawingStaysInTheFrame) {
    const char* env = std::getenv("RANDOM_RUN_FRAMES");
    const std::uint32_t budget = env ? static_cast<std::uint32_t>(std::strtoul(env, nullptr, 10)) : 3000;
    std::uint32_t frames_run = 0, runs = 0;
    // The budget is a minimum, tested before each run. A run may end before frame 1500, so the
    // number of seeds is not fixed: 3000 frames take two runs at full length and more otherwise.
    for (std::uint32_t seed = 1; frames_run < budget; ++seed) {
        const std::string script = random_script(seed, 1500);
        const harness::ChildRecord r = harness::run_in_child(script, [] {
            harness::on_present = check_state;
            program_entry();
        });
        ASSERT_EQ(r.exit_code, 0) << "seed " << seed << ":\n" << r.containing("end").back();
        EXPECT_TRUE(r.lines_of("guard-violation").empty()) << "seed " << seed;
        // The message is evaluated only when the expectation fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(r.lines_of("violation").empty()) << "seed " << seed << ": " << r.lines_of("violation").front();
        frames_run += static_cast<std::uint32_t>(r.summary("frames-started").value_or(0));
        ++runs;
    }
    std::printf("%u runs, %u frames\n", runs, frames_run);
}

}  // namespace
