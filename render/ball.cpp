#include "render/ball.h"

#include "reader/content.h"
#include "render/frame_buffer.h"
#include "render/text.h"

BallOverlay ball = {0, 1, 1, 8, 8, 1, 1, +1, +1};

void toggle_ball() { ball.enabled = static_cast<std::uint8_t>((ball.enabled + 1) & 1); }

// The frame around the screen, in the page's ink: it keeps the ball on the screen.
void draw_border() {
    const std::uint16_t c = text_pen.ink;
    fill_span(0, 0, frame_buffer.pitch, c);
    fill_span(0, FRAME_HEIGHT - 1, frame_buffer.pitch, c);
    for (std::uint32_t y = 0; y < FRAME_HEIGHT; ++y) {
        *pixel_address(0, y) = c;
        *pixel_address(FRAME_WIDTH - 1, y) = c;
    }
}

void step_ball() {
    draw_border();
    const std::uint16_t c = text_pen.ink;

    // Both tests look at the position before the move: the column beside the ball in its
    // horizontal direction, then the row beside it in its vertical direction.
    const std::uint32_t column = ball.dir_x > 0 ? ball.x + ball.width : ball.x - 1;
    const std::uint16_t* p = pixel_address(column, ball.y);
    for (std::uint32_t i = 0; i < ball.height; ++i, p += frame_buffer.pitch) {
        if (*p == c) {
            ball.dir_x = -ball.dir_x;
            break;
        }
    }
    const std::uint32_t row = ball.dir_y > 0 ? ball.y + ball.height : ball.y - 1;
    p = pixel_address(ball.x, row);
    for (std::uint32_t i = 0; i < ball.width; ++i, ++p) {
        if (*p == c) {
            ball.dir_y = -ball.dir_y;
            break;
        }
    }

    ball.x = ball.dir_x > 0 ? ball.x + ball.step_x : ball.x - ball.step_x;
    ball.y = ball.dir_y > 0 ? ball.y + ball.step_y : ball.y - ball.step_y;
    blit_keyed(ball.x, ball.y, ball.width, ball.height, 0, issue_content.ball_image->pixels);
}
