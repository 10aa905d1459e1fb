// For the pacing test: loaded into the reader with LD_PRELOAD, it stands in front of SDL's
// SDL_RenderPresent and after every present writes the number of presents so far and the
// time (CLOCK_MONOTONIC, ns) into the file that PRESENT_COUNT_FILE names, as one line at the
// start of the file, so that a reader of the file always finds the latest pair.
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
};

Counter counter;

}  // namespace

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
    using Real = void (*)(SDL_Renderer*);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
    if (real == nullptr) {
        std::fprintf(stderr, "present_counter: SDL_RenderPresent not found\n");
        std::abort();
    }
    real(renderer);
    if (!counter.opened) {
        counter.opened = true;
        const char* path = std::getenv("PRESENT_COUNT_FILE");
        if (path != nullptr) counter.file = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (counter.file < 0) std::fprintf(stderr, "present_counter: no PRESENT_COUNT_FILE to write\n");
    }
    ++counter.presents;
    if (counter.file < 0) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[64];
    const int length = std::snprintf(line, sizeof line, "%20llu %20llu\n", counter.presents,
                                     static_cast<unsigned long long>(now.tv_sec) * 1000000000ull +
                                         static_cast<unsigned long long>(now.tv_nsec));
    if (length > 0 && pwrite(counter.file, line, static_cast<std::size_t>(length), 0) != length)
        std::fprintf(stderr, "present_counter: cannot write the count\n");
}
