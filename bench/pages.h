// The pages every benchmark of a frame measures, and how the program is put on one.
#pragma once

#include <cstdint>

struct BenchPage {
    const char* name;
    std::uint32_t page;
    std::uint32_t scroll;      // UINT32_MAX: the article's last reachable scroll with a full strip
    std::uint32_t selection;
    bool ball;
};

extern const BenchPage BENCH_PAGES[];
extern const int BENCH_PAGE_COUNT;

// Resets the program's records and puts the reader on the page, as a frame would find it.
void put_on_page(const BenchPage& page);

// The text the page lays out, its origin, its ink and its skip, as the composition uses them.
struct PageText {
    const char* text;
    std::uint32_t origin_x;
    std::uint32_t origin_y;
    std::uint16_t ink;
    std::uint32_t skip;
};
PageText page_text(const BenchPage& page);
