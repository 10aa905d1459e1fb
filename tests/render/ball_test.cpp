#include <gtest/gtest.h>

#include "reader/content.h"
#include "reader/page_state.h"
#include "render/ball.h"
#include "render/compose.h"
#include "render/frame_buffer.h"
#include "render/text.h"
#include "support/state.h"

namespace {

constexpr std::uint16_t DARK = 0x0821;
constexpr std::uint16_t WHITE = 0xFFFF;

class Ball : public ::testing::Test {
protected:
    void SetUp() override {
        reset_program_state();
        frame.attach();
        text_pen.ink = WHITE;
    }
    void place(std::uint32_t x, std::uint32_t y, std::int32_t dx, std::int32_t dy) {
        ball.x = x;
        ball.y = y;
        ball.dir_x = dx;
        ball.dir_y = dy;
    }
    TestFrame frame{1280, DARK};
};

TEST_F(Ball, StartsOffAtOneOneMovingRightAndDown) {
    EXPECT_EQ(ball.enabled, 0);
    EXPECT_EQ(ball.x, 1u);
    EXPECT_EQ(ball.y, 1u);
    EXPECT_EQ(ball.dir_x, 1);
    EXPECT_EQ(ball.dir_y, 1);
    toggle_ball();
    EXPECT_EQ(ball.enabled, 1);
    toggle_ball();
    EXPECT_EQ(ball.enabled, 0);
}

TEST_F(Ball, FirstStepDrawsBorderAndBallAtTwoTwo) {
    step_ball();
    EXPECT_EQ(ball.x, 2u);
    EXPECT_EQ(ball.y, 2u);
    for (std::uint32_t x = 0; x < 640; ++x) {
        EXPECT_EQ(frame.at(x, 0), WHITE);
        EXPECT_EQ(frame.at(x, 479), WHITE);
    }
    for (std::uint32_t y = 0; y < 480; ++y) {
        EXPECT_EQ(frame.at(0, y), WHITE);
        EXPECT_EQ(frame.at(639, y), WHITE);
    }
    const BallImage& img = *issue_content.ball_image;
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t x = 0; x < 8; ++x)
            EXPECT_EQ(frame.at(2 + x, 2 + y), img.pixels[y * 8 + x] ? img.pixels[y * 8 + x] : DARK);
    EXPECT_TRUE(frame.guards_intact());
}

struct BounceCase {
    const char* name;
    std::uint32_t x, y;
    std::int32_t dx, dy;
    std::uint32_t to_x, to_y;
    std::int32_t to_dx, to_dy;
};

class Bounces : public Ball, public ::testing::WithParamInterface<BounceCase> {};

TEST_P(Bounces, AgainstTheBorder) {
    const BounceCase c = GetParam();
    place(c.x, c.y, c.dx, c.dy);
    step_ball();
    EXPECT_EQ(ball.x, c.to_x);
    EXPECT_EQ(ball.y, c.to_y);
    EXPECT_EQ(ball.dir_x, c.to_dx);
    EXPECT_EQ(ball.dir_y, c.to_dy);
}

INSTANTIATE_TEST_SUITE_P(
    Border, Bounces,
    ::testing::Values(BounceCase{"RightEdge", 631, 200, 1, 1, 630, 201, -1, 1},
                      BounceCase{"LeftEdge", 1, 200, -1, 1, 2, 201, 1, 1},
                      BounceCase{"Bottom", 300, 471, 1, 1, 301, 470, 1, -1},
                      BounceCase{"Top", 300, 1, 1, -1, 301, 2, 1, 1},
                      BounceCase{"BottomRightCorner", 631, 471, 1, 1, 630, 470, -1, -1},
                      BounceCase{"OpenField", 300, 200, -1, -1, 299, 199, -1, -1}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Only the obstacle colour counts: blue (highlight), yellow (footer), green (header and
// strip) and red (strip) let the ball pass.
TEST_F(Ball, PassesThroughEveryColourButWhite) {
    for (const std::uint16_t colour : {std::uint16_t{0x041F}, std::uint16_t{0xFFE0}, std::uint16_t{0x1F81},
                                       std::uint16_t{0xF800}, std::uint16_t{0xFFFE}}) {
        place(300, 200, 1, 1);
        for (std::uint32_t y = 190; y < 220; ++y) frame.set(308, y, colour);   // column right of the ball
        for (std::uint32_t x = 290; x < 320; ++x) frame.set(x, 208, colour);   // row below it
        step_ball();
        EXPECT_EQ(ball.dir_x, 1) << std::hex << colour;
        EXPECT_EQ(ball.dir_y, 1) << std::hex << colour;
    }
    place(300, 200, 1, 1);
    frame.set(308, 207, WHITE);
    step_ball();
    EXPECT_EQ(ball.dir_x, -1);
    EXPECT_EQ(ball.dir_y, 1);
}

struct LonePixelCase {
    const char* name;
    std::int32_t dx, dy;
    std::uint32_t px, py;   // the white pixel, relative to the ball at (300, 200)
    std::int32_t to_dx, to_dy;
};

class LonePixel : public Ball, public ::testing::WithParamInterface<LonePixelCase> {};

// Each test looks at the column or row beside the ball in its direction, over the ball's
// length, on the position before the move.
TEST_P(LonePixel, TurnsOnlyWhenBesideTheBall) {
    const LonePixelCase c = GetParam();
    place(300, 200, c.dx, c.dy);
    frame.set(300 + c.px - 8, 200 + c.py - 8, WHITE);
    step_ball();
    EXPECT_EQ(ball.dir_x, c.to_dx);
    EXPECT_EQ(ball.dir_y, c.to_dy);
    EXPECT_EQ(ball.x, static_cast<std::uint32_t>(300 + c.to_dx));
    EXPECT_EQ(ball.y, static_cast<std::uint32_t>(200 + c.to_dy));
}

// Offsets are given + 8 so that they stay unsigned: px 8 is the ball's own column 0.
INSTANTIATE_TEST_SUITE_P(
    Pixels, LonePixel,
    ::testing::Values(LonePixelCase{"BelowFirstColumn", 1, 1, 8, 16, 1, -1},
                      LonePixelCase{"BelowLastColumn", 1, 1, 15, 16, 1, -1},
                      LonePixelCase{"BelowLeftOfTheBall", 1, 1, 7, 16, 1, 1},
                      LonePixelCase{"RightOfTopRow", 1, 1, 16, 8, -1, 1},
                      LonePixelCase{"RightOfBottomRow", 1, 1, 16, 15, -1, 1},
                      LonePixelCase{"LeftWhileMovingLeft", -1, -1, 7, 12, 1, -1},
                      LonePixelCase{"AboveWhileMovingUp", -1, -1, 12, 7, -1, 1},
                      LonePixelCase{"DiagonalUpLeftNotSeen", -1, -1, 7, 7, -1, -1},
                      LonePixelCase{"BehindTheBallNotSeen", 1, 1, 7, 12, 1, 1}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The tests step by the pitch, not by the width of the screen.
TEST_F(Ball, BouncesAlikeForEveryPitch) {
    for (std::uint32_t byte_pitch : {2048u, 1288u}) {
        TestFrame wide(byte_pitch, DARK);
        place(300, 200, 1, 1);
        wide.set(308, 207, WHITE);
        wide.set(307, 208, WHITE);
        step_ball();
        EXPECT_EQ(ball.dir_x, -1) << byte_pitch;
        EXPECT_EQ(ball.dir_y, -1) << byte_pitch;
        place(631, 471, 1, 1);
        step_ball();
        EXPECT_EQ(ball.x, 630u) << byte_pitch;
        EXPECT_EQ(ball.y, 470u) << byte_pitch;
        for (std::uint32_t x = 0; x < wide.pitch; ++x) EXPECT_EQ(wide.at(x, 479), WHITE);
        EXPECT_TRUE(wide.guards_intact());
    }
}

TEST_F(Ball, WhitePixelAtTheLeadingCornerIsNotSeen) {
    place(300, 200, 1, 1);
    frame.set(308, 208, WHITE);
    step_ball();
    EXPECT_EQ(ball.x, 301u);
    EXPECT_EQ(ball.y, 201u);
    EXPECT_EQ(ball.dir_x, 1);
    EXPECT_EQ(ball.dir_y, 1);
}

// White on both sides: the ball turns every frame and rocks by one pixel.
TEST_F(Ball, TrappedBetweenWhiteColumnsRocksBackAndForth) {
    place(300, 200, 1, 1);
    std::uint32_t xs[4];
    for (std::uint32_t& x : xs) {
        frame.fill(DARK);
        for (std::uint32_t y = 0; y < 480; ++y) {
            frame.set(299, y, WHITE);
            frame.set(309, y, WHITE);
        }
        step_ball();
        x = ball.x;
    }
    // At 300 moving right the right column (308) is clear: 301; then 309 is met: back to 300.
    EXPECT_EQ(xs[0], 301u);
    EXPECT_EQ(xs[1], 300u);
    EXPECT_EQ(xs[2], 301u);
    EXPECT_EQ(xs[3], 300u);
}

// Switched off, the ball stays where it is, and no page change moves it.
TEST_F(Ball, ResumesWhereItStoppedAcrossPagesAndSwitching) {
    build_wave_table();
    ball.enabled = 1;
    page_state.page = PAGE_FIRST_ARTICLE + 3;
    for (int i = 0; i < 5; ++i) compose_frame();
    const std::uint32_t x = ball.x, y = ball.y;
    const std::int32_t dx = ball.dir_x, dy = ball.dir_y;
    toggle_ball();
    page_state.page = PAGE_MENU;
    for (int i = 0; i < 5; ++i) compose_frame();
    EXPECT_EQ(ball.x, x);
    EXPECT_EQ(ball.y, y);
    toggle_ball();
    compose_frame();
    EXPECT_EQ(ball.x, static_cast<std::uint32_t>(static_cast<std::int32_t>(x) + dx));
    EXPECT_EQ(ball.y, static_cast<std::uint32_t>(static_cast<std::int32_t>(y) + dy));
}

}  // namespace
