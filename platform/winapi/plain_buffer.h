// A back buffer in plain memory, 640 x 480 RGB 5-6-5 rows back to back (pitch 1280), for a
// driver whose system gives the program no video memory of its own (SDL, the web).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/winapi/driver.h"
#include "platform/winapi/model.h"

namespace winapi {

struct PlainBackBuffer {
    static constexpr LONG PITCH = static_cast<LONG>(SCREEN_WIDTH * 2);
    std::vector<std::uint16_t> pixels;

    void make() { pixels.assign(std::size_t{SCREEN_WIDTH} * SCREEN_HEIGHT, 0); }
    void free() {
        pixels.clear();
        pixels.shrink_to_fit();
    }
    driver::BackBuffer view() { return driver::BackBuffer{reinterpret_cast<std::uint8_t*>(pixels.data()), PITCH}; }
};

}  // namespace winapi
