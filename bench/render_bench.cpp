// What a frame costs, in one process and one run: the frame of every page (composition and
// the present copy), the composition alone, the same frame built the SDL way (with the same
// present copy), the text layer of each page in both, the fullest page's text alone, the
// physical limit (the two copies a frame cannot avoid), what an article's first scroll adds
// once (its line starts found), a whole run_frame on the headless platform, and the start-up
// of the headless reader to its first presented frame beside that of a trivial process
// (linked dynamically and statically).
//
// Before anything is timed, the SDL way's frame of every page is compared with the
// program's pixel for pixel; a difference ends the run with exit code 1.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/pages.h"
#include "bench/process_bench.h"
#include "bench/sdl_peer.h"
#include "reader/content.h"
#include "reader/page_state.h"
#include "render/compose.h"
#include "render/frame_buffer.h"
#include "render/text.h"
#include "support/state.h"

namespace {

constexpr std::size_t FRAME_BYTES = std::size_t{FRAME_WIDTH} * FRAME_HEIGHT * 2;

// Where the present copy goes: the visible surface.
std::vector<std::uint16_t> screen(FRAME_WIDTH * FRAME_HEIGHT);

void set_pen(const PageText& t) {
    text_pen.origin_x = t.origin_x;
    text_pen.origin_y = t.origin_y;
    text_pen.ink = t.ink;
    text_pen.no_clip = 0;
}

void BM_Frame(benchmark::State& state, const BenchPage& page) {
    put_on_page(page);
    TestFrame frame(1280, 0);
    for (auto _ : state) {
        compose_frame();
        std::memcpy(screen.data(), frame_buffer.pixels, FRAME_BYTES);
        benchmark::ClobberMemory();
    }
}

void BM_Compose(benchmark::State& state, const BenchPage& page) {
    put_on_page(page);
    TestFrame frame(1280, 0);
    for (auto _ : state) {
        compose_frame();
        benchmark::ClobberMemory();
    }
}

// The SDL way's frame with the same present copy as ours.
void BM_PeerFrame(benchmark::State& state, const BenchPage& page) {
    put_on_page(page);
    peer_take_state();
    for (auto _ : state) {
        peer_compose(page);
        std::memcpy(screen.data(), peer_pixels(), FRAME_BYTES);
        benchmark::ClobberMemory();
    }
}

void BM_TextLayer(benchmark::State& state, const BenchPage& page) {
    put_on_page(page);
    TestFrame frame(1280, 0);
    blit_opaque(0, 0, FRAME_WIDTH, FRAME_HEIGHT, issue_content.background_image->pixels);
    const PageText t = page_text(page);
    set_pen(t);
    for (auto _ : state) {
        draw_text_block(t.skip, t.text);
        benchmark::ClobberMemory();
    }
}

void BM_PeerTextLayer(benchmark::State& state, const BenchPage& page) {
    put_on_page(page);
    peer_background();
    for (auto _ : state) {
        peer_text_layer(page);
        benchmark::ClobberMemory();
    }
}

// The two copies no frame can do without: the background in, the back buffer out.
void BM_Limit(benchmark::State& state) {
    std::vector<std::uint16_t> back(FRAME_WIDTH * FRAME_HEIGHT);
    const std::uint16_t* background = issue_content.background_image->pixels;
    for (auto _ : state) {
        std::memcpy(back.data(), background, FRAME_BYTES);
        benchmark::ClobberMemory();
        std::memcpy(screen.data(), back.data(), FRAME_BYTES);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(2 * FRAME_BYTES));
}

// What an article's first scroll adds once: its line starts found (the largest text, article
// 8), then the lookup of its first skip.
void BM_FirstSkip(benchmark::State& state) {
    put_on_page(BENCH_PAGES[0]);
    const char* text = issue_content.articles[8].text;
    for (auto _ : state) {
        forget_line_starts();
        benchmark::DoNotOptimize(line_start(text, 1));
    }
}

// The article page whose text paints the most ink pixels of all scroll positions.
BenchPage fullest_page() {
    BenchPage best{"fullest", PAGE_FIRST_ARTICLE, 0, 0, false};
    std::size_t best_ink = 0;
    TestFrame frame(1280, 0);
    for (std::uint32_t k = 0; k < ARTICLE_COUNT; ++k) {
        const BenchPage candidate{"fullest", PAGE_FIRST_ARTICLE + k, 0, k, false};
        put_on_page(candidate);
        frame.attach();
        const std::uint32_t lines = issue_content.articles[k].line_count;
        for (std::uint32_t scroll = 0; scroll < lines; ++scroll) {
            page_state.scroll = scroll;
            frame.fill(0);
            const PageText t = page_text(candidate);
            set_pen(t);
            draw_text_block(t.skip, t.text);
            std::size_t ink = 0;
            for (std::uint32_t y = 100; y < 443; ++y)
                for (std::uint32_t x = 0; x < FRAME_WIDTH; ++x) ink += frame.at(x, y) != 0;
            if (ink > best_ink) {
                best_ink = ink;
                best.page = candidate.page;
                best.scroll = scroll;
                best.selection = k;
            }
        }
    }
    std::printf("fullest page: article %u at scroll %u (%zu ink pixels)\n", best.page - PAGE_FIRST_ARTICLE, best.scroll,
                best_ink);
    return best;
}

// Three frames in a row of every page (the footer and the ball move between them), the SDL
// way's against the program's.
bool peer_matches_every_page(const std::vector<BenchPage>& pages) {
    bool all = true;
    for (const BenchPage& page : pages) {
        put_on_page(page);
        peer_take_state();
        TestFrame frame(1280, 0);
        std::size_t differ = 0;
        for (int f = 0; f < 3; ++f) {
            compose_frame();
            peer_compose(page);
            const std::vector<std::uint16_t> ours = frame.visible();
            for (std::size_t p = 0; p < ours.size(); ++p) differ += ours[p] != peer_pixels()[p];
        }
        if (differ != 0) {
            std::fprintf(stderr, "bench: the SDL way's frames of %s differ from the program's in %zu pixels\n",
                         page.name, differ);
            all = false;
        }
    }
    if (all) std::printf("the SDL way's frames equal the program's on all %zu pages\n", pages.size());
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!peer_open()) return 1;
    std::vector<BenchPage> pages(BENCH_PAGES, BENCH_PAGES + BENCH_PAGE_COUNT);
    pages.push_back(fullest_page());
    if (!peer_matches_every_page(pages)) return 1;
    std::printf("pages:");
    for (const BenchPage& page : pages) std::printf(" %s", page.name);
    std::printf("\n");
    if (!process_bench_ready()) return 1;

    benchmark::RegisterBenchmark("Limit/two_copies", BM_Limit);
    benchmark::RegisterBenchmark("LineStarts/first_skip_article8", BM_FirstSkip);
    for (const BenchPage& page : pages) {
        const std::string name = page.name;
        benchmark::RegisterBenchmark(("Frame/" + name).c_str(), BM_Frame, page);
        benchmark::RegisterBenchmark(("Compose/" + name).c_str(), BM_Compose, page);
        benchmark::RegisterBenchmark(("PeerFrame/" + name).c_str(), BM_PeerFrame, page);
        benchmark::RegisterBenchmark(("TextLayer/" + name).c_str(), BM_TextLayer, page);
        benchmark::RegisterBenchmark(("PeerTextLayer/" + name).c_str(), BM_PeerTextLayer, page);
    }
    register_process_benchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    process_bench_done();
    peer_close();
    return 0;
}
