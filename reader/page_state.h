// Which page the reader shows.  Written only by the key commands.
#pragma once

#include <cstdint>

constexpr std::uint32_t PAGE_MENU = 0;
constexpr std::uint32_t PAGE_CREDITS = 9;
constexpr std::uint32_t PAGE_FIRST_ARTICLE = 10;   // page of article k is 10 + k
constexpr std::uint32_t EXIT_ENTRY = 15;           // the table of contents' closing line

struct PageState {
    std::uint32_t page;        // 0 menu, 9 credits, 10 + k article k
    std::uint32_t selection;   // highlighted line of the table of contents, 0 to 15
    std::uint32_t scroll;      // top line of the article shown; 0 on the menu and the credits
};

extern PageState page_state;
