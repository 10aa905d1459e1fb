// For the pacing and present measurements: loaded into the reader with LD_PRELOAD, it stands
// in front of the SDL calls that show a frame and, after every present, writes the number of
// presents so far, the time (CLOCK_MONOTONIC, ns) and the bytes sent to the screen so far into
// the file that PRESENT_COUNT_FILE names, as one line at the start of the file, so that a
// reader of the file always finds the latest figures.
//
// A present is an SDL_RenderPresent (an accelerated renderer) or an SDL_GetWindowSurface (the
// window surface: the reader asks for the surface once at every present, also when no row
// changed and nothing is sent).  The bytes are those of the pixels handed over: the texture
// rows uploaded (SDL_UpdateTexture), the window surface's rectangles (SDL_UpdateWindowSurface,
// SDL_UpdateWindowSurfaceRects).
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct Counter {
    bool opened = false;
    int file = -1;
    unsigned long long presents = 0;
    unsigned long long bytes = 0;
};

Counter counter;

template <typename Function>
Function real(const char* name) {
    void* found = dlsym(RTLD_NEXT, name);
    if (found == nullptr) {
        std::fprintf(stderr, "present_counter: %s not found\n", name);
        std::abort();
    }
    return reinterpret_cast<Function>(found);
}

void write_count() {
    if (!counter.opened) {
        counter.opened = true;
        const char* path = std::getenv("PRESENT_COUNT_FILE");
        if (path != nullptr) counter.file = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (counter.file < 0) std::fprintf(stderr, "present_counter: no PRESENT_COUNT_FILE to write\n");
    }
    if (counter.file < 0) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[96];
    const int length = std::snprintf(line, sizeof line, "%20llu %20llu %20llu\n", counter.presents,
                                     static_cast<unsigned long long>(now.tv_sec) * 1000000000ull +
                                         static_cast<unsigned long long>(now.tv_nsec),
                                     counter.bytes);
    if (length > 0 && pwrite(counter.file, line, static_cast<std::size_t>(length), 0) != length)
        std::fprintf(stderr, "present_counter: cannot write the count\n");
}

using GetSurface = SDL_Surface* (*)(SDL_Window*);

int surface_bytes_per_pixel(SDL_Window* window) {
    static const auto get = real<GetSurface>("SDL_GetWindowSurface");
    SDL_Surface* surface = get(window);
    return surface == nullptr ? 0 : surface->format->BytesPerPixel;
}

}  // namespace

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
    static const auto present = real<void (*)(SDL_Renderer*)>("SDL_RenderPresent");
    present(renderer);
    ++counter.presents;
    write_count();
}

extern "C" SDL_Surface* SDL_GetWindowSurface(SDL_Window* window) {
    static const auto get = real<GetSurface>("SDL_GetWindowSurface");
    SDL_Surface* surface = get(window);
    ++counter.presents;
    write_count();
    return surface;
}

extern "C" int SDL_UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch) {
    static const auto update = real<int (*)(SDL_Texture*, const SDL_Rect*, const void*, int)>("SDL_UpdateTexture");
    int width = 0;
    int height = 0;
    Uint32 format = 0;
    SDL_QueryTexture(texture, &format, nullptr, &width, &height);
    if (rect != nullptr) {
        width = rect->w;
        height = rect->h;
    }
    counter.bytes += static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height) *
                     SDL_BYTESPERPIXEL(format);
    return update(texture, rect, pixels, pitch);
}

extern "C" int SDL_UpdateWindowSurface(SDL_Window* window) {
    static const auto update = real<int (*)(SDL_Window*)>("SDL_UpdateWindowSurface");
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    counter.bytes += static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height) *
                     static_cast<unsigned long long>(surface_bytes_per_pixel(window));
    return update(window);
}

extern "C" int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
    static const auto update = real<int (*)(SDL_Window*, const SDL_Rect*, int)>("SDL_UpdateWindowSurfaceRects");
    const auto bytes_per_pixel = static_cast<unsigned long long>(surface_bytes_per_pixel(window));
    for (int i = 0; i < count; ++i)
        counter.bytes += static_cast<unsigned long long>(rects[i].w) * static_cast<unsigned long long>(rects[i].h) *
                         bytes_per_pixel;
    return update(window, rects, count);
}
