#include "platform/sdl/pacing.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace sdl_platform {

namespace {

constexpr int DEFAULT_REFRESH_HZ = 60;
// Presents watched at a time to see whether vsync holds them.
constexpr std::uint32_t WATCHED_PRESENTS = 30;

struct Pacing {
    bool checked_environment = false;
    bool off = false;
    PacingRule rule{};
};

Pacing pacing;

bool pacing_off() {
    if (!pacing.checked_environment) {
        pacing.checked_environment = true;
        const char* value = std::getenv("BRENVALD_PACING");
        pacing.off = value != nullptr && std::strcmp(value, "off") == 0;
    }
    return pacing.off;
}

std::uint64_t now_ns() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

}  // namespace

PacingRule make_pacing_rule(int refresh_hz, bool renderer_waits) {
    PacingRule rule{};
    const int hz = refresh_hz > 0 ? refresh_hz : DEFAULT_REFRESH_HZ;
    rule.period_ns = 1'000'000'000ull / static_cast<std::uint64_t>(hz);
    rule.sleeping = !renderer_waits;
    return rule;
}

std::uint64_t pacing_sleep_after_present(PacingRule& rule, std::uint64_t now) {
    if (!rule.sleeping) {
        // A renderer that says it waits for vsync is believed as long as its presents come
        // no faster than the display's rate allows (some ignore the request: the software
        // renderer, a compositor that does not block).  Watched in windows of presents.
        if (rule.window_presents == 0) rule.window_start_ns = now;
        if (++rule.window_presents <= WATCHED_PRESENTS) return 0;
        const std::uint64_t elapsed = now - rule.window_start_ns;
        rule.window_presents = 0;
        // 30 intervals of a display that holds them take 30 periods, give or take the
        // clock's jitter (well under 1 % over half a second); 3 % less is presents faster
        // than the display's rate (SDL's own stand-in for vsync in the software renderer
        // gives about 63 a second for a display it takes to run at 60).
        if (elapsed * 100 >= std::uint64_t{WATCHED_PRESENTS} * rule.period_ns * 97) return 0;
        rule.sleeping = true;
        rule.next_ns = 0;
    }
    // next_ns is when the frame now being presented was due to start; the next one is due a
    // refresh later.
    const std::uint64_t due = rule.next_ns + rule.period_ns;
    if (rule.next_ns == 0 || now >= due + rule.period_ns) {
        // The first present, or one after a pause (a message box, the window in the
        // background) that may have begun the frame just presented: the refreshes are
        // counted again, and the next frame starts one refresh from now.
        rule.next_ns = now + rule.period_ns;
        return rule.period_ns;
    }
    if (now >= due) {
        // A frame that took longer than a refresh: the next one starts at once.
        rule.next_ns = now;
        return 0;
    }
    rule.next_ns = due;
    return due - now;
}

std::uint32_t pacing_renderer_flags() { return pacing_off() ? 0 : SDL_RENDERER_PRESENTVSYNC; }

void pacing_start(SDL_Renderer* renderer, SDL_Window* window) {
    SDL_RendererInfo info{};
    const bool waits = renderer != nullptr && SDL_GetRendererInfo(renderer, &info) == 0 &&
                       (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    SDL_DisplayMode mode{};
    int hz = 0;
    if (window != nullptr) {
        const int index = SDL_GetWindowDisplayIndex(window);
        if (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0) hz = mode.refresh_rate;
    }
    pacing.rule = make_pacing_rule(hz, waits);
}

void pace_present() {
    if (pacing_off()) return;
    const std::uint64_t sleep = pacing_sleep_after_present(pacing.rule, now_ns());
    if (sleep != 0) std::this_thread::sleep_for(std::chrono::nanoseconds(sleep));
}

}  // namespace sdl_platform
