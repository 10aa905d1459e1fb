// The picture's way to the screen apart from SDL: its place, the sharp scaler against a
// reference scaler written here (the picture repeated by the whole factor, then bilinear, in
// floating point), the rows found changed, and the window's remembered place as text; then,
// on SDL's dummy driver, what a present sends to the window surface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "display/display.h"
#include "platform/sdl/place.h"
#include "platform/sdl/present.h"
#include "platform/sdl/scale.h"
#include "tests/sdl/sdl_fixture.h"

namespace {

using sdl_platform::PICTURE_HEIGHT;
using sdl_platform::PICTURE_WIDTH;

using Picture = std::vector<std::uint16_t>;   // 640 x 480, pitch 640

// The reference: the picture repeated k times (k the whole factor just above the scale),
// then sampled bilinearly at each output pixel's centre, edges clamped.
std::vector<double> reference_channel(const Picture& picture, int width, int height, int shift, int bits) {
    const int k = std::max(1, static_cast<int>(std::ceil(static_cast<double>(height) / PICTURE_HEIGHT - 1e-12)));
    const int big_width = PICTURE_WIDTH * k;
    const int big_height = PICTURE_HEIGHT * k;
    auto big = [&](int x, int y) {
        x = std::clamp(x, 0, big_width - 1);
        y = std::clamp(y, 0, big_height - 1);
        const unsigned v = (picture[static_cast<std::size_t>((y / k) * PICTURE_WIDTH + x / k)] >> shift) & ((1u << bits) - 1);
        return bits == 5 ? double((v << 3) | (v >> 2)) : double((v << 2) | (v >> 4));
    };
    std::vector<double> out(static_cast<std::size_t>(width) * height);
    for (int oy = 0; oy < height; ++oy) {
        const double sy = (oy + 0.5) * big_height / height - 0.5;
        const int y0 = static_cast<int>(std::floor(sy));
        const double fy = sy - y0;
        for (int ox = 0; ox < width; ++ox) {
            const double sx = (ox + 0.5) * big_width / width - 0.5;
            const int x0 = static_cast<int>(std::floor(sx));
            const double fx = sx - x0;
            const double top = big(x0, y0) * (1 - fx) + big(x0 + 1, y0) * fx;
            const double bottom = big(x0, y0 + 1) * (1 - fx) + big(x0 + 1, y0 + 1) * fx;
            out[static_cast<std::size_t>(oy) * width + ox] = top * (1 - fy) + bottom * fy;
        }
    }
    return out;
}

std::vector<std::uint32_t> scaled(const Picture& picture, int width, int height, bool sharp = true) {
    sdl_platform::SharpScaler scaler;
    sdl_platform::prepare_scaler(scaler, width, height, sharp);
    sdl_platform::start_picture(scaler);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        sdl_platform::scale_row(scaler, picture.data(), PICTURE_WIDTH, y, out.data() + static_cast<std::size_t>(y) * width);
    return out;
}

Picture noise(unsigned seed) {
    std::mt19937 random(seed);
    Picture picture(PICTURE_WIDTH * PICTURE_HEIGHT);
    for (auto& pixel : picture) pixel = static_cast<std::uint16_t>(random());
    return picture;
}

// Every channel of the scaler's output within `tolerance` of the reference's.
TEST(SdlScale, TheSharpScalerMatchesTheReference) {
    struct Size {
        int width, height;
        int tolerance;   // 8-bit steps: the weights are 256ths, rounded after each axis
    };
    const Picture picture = noise(7);
    for (const Size size : {Size{1024, 768, 2}, Size{1440, 1080, 2}, Size{1333, 1000, 2}, Size{800, 600, 2},
                            Size{1280, 960, 0}, Size{640, 480, 0}, Size{320, 240, 2}}) {
        const auto got = scaled(picture, size.width, size.height);
        const int channels[3][3] = {{11, 5, 16}, {5, 6, 8}, {0, 5, 0}};   // 5-6-5 shift, bits, 8-8-8 shift
        int worst = 0;
        for (const auto& channel : channels) {
            const auto want = reference_channel(picture, size.width, size.height, channel[0], channel[1]);
            for (std::size_t i = 0; i < got.size(); ++i) {
                const int value = static_cast<int>((got[i] >> channel[2]) & 0xFF);
                worst = std::max(worst, static_cast<int>(std::lround(std::fabs(value - want[i]))));
            }
        }
        EXPECT_LE(worst, size.tolerance) << size.width << " x " << size.height;
    }
}

// At 1 x and 2 x every pixel is exactly the picture's, repeated.
TEST(SdlScale, WholeFactorsRepeatEveryPixelExactly) {
    const Picture picture = noise(11);
    for (const int factor : {1, 2, 3}) {
        for (const bool sharp : {true, false}) {
            const auto got = scaled(picture, PICTURE_WIDTH * factor, PICTURE_HEIGHT * factor, sharp);
            std::size_t wrong = 0;
            for (int y = 0; y < PICTURE_HEIGHT * factor; ++y)
                for (int x = 0; x < PICTURE_WIDTH * factor; ++x)
                    wrong += got[static_cast<std::size_t>(y) * PICTURE_WIDTH * factor + x] !=
                             sdl_platform::widen_565(picture[static_cast<std::size_t>((y / factor) * PICTURE_WIDTH + x / factor)]);
            EXPECT_EQ(wrong, 0u) << factor << " x, sharp " << sharp;
        }
    }
}

// One-pixel strokes, as the font's, all over the picture: at 1024 x 768 (1.6 x) each carries
// the same ink, where nearest-neighbour would draw some one pixel wide and some two.
TEST(SdlScale, StrokesKeepOneWidthAcrossThePicture) {
    Picture picture(PICTURE_WIDTH * PICTURE_HEIGHT, 0);
    for (int y = 0; y < PICTURE_HEIGHT; ++y)
        for (int x = 3; x < PICTURE_WIDTH; x += 7) picture[static_cast<std::size_t>(y * PICTURE_WIDTH + x)] = 0xFFFF;
    for (const bool sharp : {true, false}) {
        const auto got = scaled(picture, 1024, 768, sharp);
        const int row = 400;
        double least = 1e9;
        double most = 0;
        for (int x = 3; x < PICTURE_WIDTH; x += 7) {
            // The stroke's ink: its output columns, green channel, in pixels of white.
            const int from = x * 1024 / PICTURE_WIDTH - 2;
            double ink = 0;
            for (int ox = std::max(from, 0); ox < std::min(from + 6, 1024); ++ox)
                ink += ((got[static_cast<std::size_t>(row) * 1024 + ox] >> 8) & 0xFF) / 255.0;
            least = std::min(least, ink);
            most = std::max(most, ink);
        }
        if (sharp) {
            EXPECT_NEAR(least, 1.6, 0.25);
            EXPECT_NEAR(most, 1.6, 0.25);
            EXPECT_LT(most - least, 0.3) << "strokes of unequal width";
        } else {
            EXPECT_GE(most - least, 0.99) << "nearest-neighbour should draw strokes of one and two pixels";
        }
    }
}

TEST(SdlScale, ThePlaceFillsAsFarAs4To3Allows) {
    using sdl_platform::ScaleRule;
    struct Case {
        ScaleRule rule;
        int width, height;
        sdl_platform::PicturePlace place;
    };
    const Case cases[] = {
        {ScaleRule::fill, 1366, 768, {171, 0, 1024, 768}},   {ScaleRule::fill, 1920, 1080, {240, 0, 1440, 1080}},
        {ScaleRule::fill, 640, 480, {0, 0, 640, 480}},       {ScaleRule::fill, 1280, 1024, {0, 32, 1280, 960}},
        {ScaleRule::fill, 1600, 900, {200, 0, 1200, 900}},   {ScaleRule::fill, 390, 844, {0, 276, 390, 292}},
        {ScaleRule::whole, 1366, 768, {363, 144, 640, 480}}, {ScaleRule::whole, 1920, 1080, {320, 60, 1280, 960}},
        {ScaleRule::whole, 320, 200, {27, 0, 266, 200}},
    };
    for (const Case& c : cases) {
        const auto got = sdl_platform::picture_place(c.rule, c.width, c.height);
        EXPECT_EQ(std::memcmp(&got, &c.place, sizeof got), 0)
            << c.width << " x " << c.height << ": " << got.x << "," << got.y << " " << got.width << " x " << got.height;
    }
}

// Only the rows that differ are marked, and only they are kept.
TEST(SdlScale, ChangedRowsAreFoundAndKept) {
    const Picture shown_at_first = noise(3);
    // The frame in a buffer with a wider pitch, as a lock may give.
    constexpr int PITCH = 700;
    std::vector<std::uint16_t> frame(static_cast<std::size_t>(PITCH) * PICTURE_HEIGHT, 0x1234);
    for (int y = 0; y < PICTURE_HEIGHT; ++y)
        std::memcpy(&frame[static_cast<std::size_t>(y) * PITCH], &shown_at_first[static_cast<std::size_t>(y) * PICTURE_WIDTH],
                    PICTURE_WIDTH * 2);
    frame[0] ^= 1;                              // the first pixel of the first row
    frame[200 * PITCH + 639] ^= 0x8000;         // the last pixel of a middle row
    frame[479 * PITCH + 320] ^= 0x0020;         // the last row
    frame[100 * PITCH + 650] ^= 0xFFFF;         // past the picture's width: no change
    Picture shown = shown_at_first;
    std::uint8_t changed[PICTURE_HEIGHT];
    EXPECT_EQ(sdl_platform::find_changed_rows(frame.data(), PITCH, shown.data(), changed), 3);
    for (int y = 0; y < PICTURE_HEIGHT; ++y) EXPECT_EQ(changed[y] != 0, y == 0 || y == 200 || y == 479) << y;
    sdl_platform::keep_changed_rows(frame.data(), PITCH, shown.data(), changed);
    EXPECT_EQ(sdl_platform::find_changed_rows(frame.data(), PITCH, shown.data(), changed), 0);

    // An output row shows a changed source row when it takes any of it.
    sdl_platform::SharpScaler scaler;
    sdl_platform::prepare_scaler(scaler, 1024, 768, true);
    std::uint8_t one[PICTURE_HEIGHT] = {};
    one[240] = 1;
    int rows = 0;
    for (int y = 0; y < 768; ++y) rows += sdl_platform::row_shows_changed(scaler, y, one) ? 1 : 0;
    EXPECT_GE(rows, 2);
    EXPECT_LE(rows, 3);
}

TEST(SdlPlace, OnlyAWellFormedPlaceIsTaken) {
    struct Case {
        std::string text;
        bool taken;
    };
    const Case cases[] = {
        {"window 10 20 1280 960\n", true},
        {"window -100 0 640 480", true},
        {"window 10 20 1280 960\nwindow 0 0 640 480\n", false},
        {"window 10 20 100 960\n", false},              // smaller than half the picture
        {"window 10 20 1280 99999999999999999\n", false},
        {"window 10 20 1280 40000\n", false},
        {"window 10 20 1280\n", false},
        {"window 10  20 1280 960\n", false},
        {"window 10 20 1280 960 \n", false},
        {"window 0x10 20 1280 960\n", false},
        {"Window 10 20 1280 960\n", false},
        {std::string("window 10 20 1280 960\0", 22), false},
        {"", false},
        {std::string(200, 'w'), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sdl_platform::parse_window_place(c.text.data(), c.text.size()).has_value(), c.taken) << '"' << c.text << '"';
    const sdl_platform::WindowPlace place{-12, 34, 1500, 1100};
    const std::string text = sdl_platform::window_place_text(place);
    const auto back = sdl_platform::parse_window_place(text.data(), text.size());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(std::memcmp(&*back, &place, sizeof place), 0);
}

}  // namespace

// ---- on SDL's dummy driver: the window surface --------------------------------------------

namespace {

// The window surface's pixel for source pixel (x, y) at whole factors on the dummy 1024 x 768
// desktop (1 x, at 192, 144), and a way to spoil it behind the reader's back.
constexpr int LEFT = 192;
constexpr int TOP = 144;

Uint32* surface_pixel(int x, int y) {
    SDL_Surface* surface = SDL_GetWindowSurface(sdl_platform::sdl_window());
    return reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + (TOP + y) * surface->pitch) + LEFT + x;
}

void draw_frame(std::uint16_t row_300) {
    ASSERT_EQ(lock_frame(), 1u);
    auto* pixels = static_cast<std::uint16_t*>(display.lock_desc.lpSurface);
    const auto pitch = static_cast<std::size_t>(display.lock_desc.lPitch / 2);
    for (std::size_t y = 0; y < 480; ++y)
        for (std::size_t x = 0; x < 640; ++x) pixels[y * pitch + x] = static_cast<std::uint16_t>(y == 300 ? row_300 : y * 37);
    unlock_frame();
    present_frame();
}

// A changed-rows present sends only the changed rows: a pixel spoiled on the screen in a row
// that did not change stays spoiled, until something that may spoil the screen (an expose,
// the window shown or restored, a resize, a renderer reset) has the next present send all.
TEST(SdlPresent, OnlyChangedRowsAreSentUntilTheScreenMayBeSpoiled) {
    sdl_platform::set_scale_rule(sdl_platform::ScaleRule::whole);
    {
        const sdl_test::OpenDisplay screen;
        ASSERT_TRUE(screen.opened());
        ShowWindow(sdl_test::test_window(), SW_SHOWDEFAULT);
        // Active, as SDL's focus makes it: a lost surface is restored only then.
        SDL_Event focus = sdl_test::window_event(SDL_WINDOWEVENT_FOCUS_GAINED, screen.id());
        SDL_PushEvent(&focus);
        sdl_test::pump_all();
        draw_frame(0x1234);
        const Uint32 row_10 = *surface_pixel(5, 10);
        EXPECT_EQ(row_10, sdl_platform::widen_565(10 * 37));
        struct Case {
            const char* what;
            Uint32 event;       // an SDL event type, or SDL_WINDOWEVENT with `window_event`
            Uint8 window_event;
        };
        const Case cases[] = {
            {"exposed", SDL_WINDOWEVENT, SDL_WINDOWEVENT_EXPOSED},
            {"shown", SDL_WINDOWEVENT, SDL_WINDOWEVENT_SHOWN},
            {"restored", SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESTORED},
            {"resized", SDL_WINDOWEVENT, SDL_WINDOWEVENT_SIZE_CHANGED},
            {"targets reset", SDL_RENDER_TARGETS_RESET, 0},
            {"device reset", SDL_RENDER_DEVICE_RESET, 0},
        };
        std::uint16_t next = 0x2000;
        for (const Case& c : cases) {
            *surface_pixel(5, 10) = 0x00FF00FF;   // spoiled behind the reader's back
            draw_frame(++next);                   // only row 300 changes
            EXPECT_EQ(*surface_pixel(5, 300), sdl_platform::widen_565(next)) << c.what;
            EXPECT_EQ(*surface_pixel(5, 10), 0x00FF00FFu) << c.what << ": an unchanged row was sent";
            SDL_Event event{};
            if (c.event == SDL_WINDOWEVENT) {
                event = sdl_test::window_event(c.window_event, screen.id());
            } else {
                event.type = c.event;
            }
            SDL_PushEvent(&event);
            sdl_test::pump_all();
            restore_if_lost();
            draw_frame(next);   // the same frame again
            EXPECT_EQ(*surface_pixel(5, 10), row_10) << c.what << ": not sent whole";
        }
    }
    sdl_platform::set_scale_rule(sdl_platform::ScaleRule::fill);
}

}  // namespace
