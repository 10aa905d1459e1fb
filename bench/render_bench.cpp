// What a frame costs: the whole composition per page, and its layers one by one.
#include <benchmark/benchmark.h>

#include "reader/content.h"
#include "reader/page_state.h"
#include "render/ball.h"
#include "render/compose.h"
#include "render/frame_buffer.h"
#include "render/text.h"
#include "support/state.h"

namespace {

void prepare(std::uint32_t page, std::uint32_t scroll = 0, bool with_ball = false) {
    reset_program_state();
    build_wave_table();
    page_state.page = page;
    page_state.scroll = scroll;
    ball.enabled = with_ball ? 1 : 0;
}

void BM_ComposeMenu(benchmark::State& state) {
    prepare(PAGE_MENU);
    TestFrame frame;
    for (auto _ : state) {
        compose_frame();
        benchmark::DoNotOptimize(frame.memory.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComposeMenu);

void BM_ComposeArticle(benchmark::State& state) {
    prepare(PAGE_FIRST_ARTICLE + static_cast<std::uint32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1)),
            state.range(2) != 0);
    TestFrame frame;
    for (auto _ : state) {
        compose_frame();
        benchmark::DoNotOptimize(frame.memory.data());
    }
    state.SetItemsProcessed(state.iterations());
}
// Article 1 at its start and deep down (the skip walks the text), article 8 (cut lines), with the ball.
BENCHMARK(BM_ComposeArticle)->Args({1, 0, 0})->Args({1, 1200, 0})->Args({8, 500, 0})->Args({3, 100, 1});

void BM_ComposeCredits(benchmark::State& state) {
    prepare(PAGE_CREDITS);
    TestFrame frame;
    for (auto _ : state) {
        compose_frame();
        benchmark::DoNotOptimize(frame.memory.data());
    }
}
BENCHMARK(BM_ComposeCredits);

void BM_Background(benchmark::State& state) {
    prepare(PAGE_MENU);
    TestFrame frame;
    const BackgroundImage& bg = *issue_content.background_image;
    for (auto _ : state) {
        blit_opaque(0, 0, bg.width, bg.height, bg.pixels);
        benchmark::DoNotOptimize(frame.memory.data());
    }
    state.SetBytesProcessed(state.iterations() * 640 * 480 * 2);
}
BENCHMARK(BM_Background);

void BM_ArticleText(benchmark::State& state) {
    prepare(PAGE_FIRST_ARTICLE + 1);
    TestFrame frame;
    text_pen.origin_x = 25;
    text_pen.origin_y = 100;
    for (auto _ : state) {
        draw_text_block(static_cast<std::uint32_t>(state.range(0)), issue_content.articles[1].text);
        benchmark::DoNotOptimize(frame.memory.data());
    }
}
BENCHMARK(BM_ArticleText)->Arg(0)->Arg(600)->Arg(1235);

void BM_Ball(benchmark::State& state) {
    prepare(PAGE_MENU);
    TestFrame frame;
    text_pen.ink = 0xFFFF;
    for (auto _ : state) {
        step_ball();
        benchmark::DoNotOptimize(frame.memory.data());
    }
}
BENCHMARK(BM_Ball);

}  // namespace
