#include "platform/sdl/present.h"

#include <dirent.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sdl/pacing.h"
#include "platform/sdl/sdl_platform.h"

namespace sdl_platform {

namespace {

struct Presenter {
    ScaleRule rule = ScaleRule::fill;
    RendererChoice choice = RendererChoice::automatic;

    SDL_Window* window = nullptr;
    // The accelerated way: the renderer, the picture's texture and, for a scale that is not
    // whole, the picture repeated by the whole factor just above (drawn by the GPU).
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_Texture* prescaled = nullptr;
    int prescale = 1;
    // The window surface's way: the scaler for the place, the rectangles to update.
    SharpScaler scaler;
    std::vector<SDL_Rect> rectangles;
    std::vector<std::uint32_t> converted;   // one row, for a surface that is not 0x00RRGGBB
    SDL_Surface* surface = nullptr;

    int output_width = 0;
    int output_height = 0;
    PicturePlace place{};

    // What the screen shows now, row by row, and which rows of a new frame differ.
    std::vector<std::uint16_t> shown;
    std::array<std::uint8_t, PICTURE_HEIGHT> changed{};
    bool spoiled = true;

    // What --renderer=auto found out about this system's GPU, once for the whole run.
    enum class Gpu { unknown, real, software } gpu = Gpu::unknown;
    bool gpu_failure_told = false;
    bool surface_failure_told = false;
};

Presenter presenter;

void tell_once(bool& told, const std::string& line) {
    if (told) return;
    told = true;
    report(line);
}

void destroy_textures() {
    if (presenter.prescaled != nullptr) SDL_DestroyTexture(presenter.prescaled);
    if (presenter.texture != nullptr) SDL_DestroyTexture(presenter.texture);
    presenter.prescaled = nullptr;
    presenter.texture = nullptr;
    presenter.output_width = presenter.output_height = 0;   // laid out again at the next present
}

void destroy_renderer() {
    destroy_textures();
    if (presenter.renderer != nullptr) SDL_DestroyRenderer(presenter.renderer);
    presenter.renderer = nullptr;
}

// A renderer that rasterises in software on the processor (Mesa's llvmpipe and softpipe,
// SwiftShader, SDL's own software renderer): the window surface does the same work for less.
bool rasterises_in_software(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0) return true;
    if ((info.flags & SDL_RENDERER_SOFTWARE) != 0 || (info.flags & SDL_RENDERER_ACCELERATED) == 0) return true;
    if (info.name == nullptr || std::strncmp(info.name, "opengl", 6) != 0) return false;
    // The OpenGL renderers leave their context current: ask it what draws.
    using GetString = const unsigned char* (*)(unsigned);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned GL_RENDERER_NAME = 0x1F01;
    const unsigned char* name = get_string == nullptr ? nullptr : get_string(GL_RENDERER_NAME);
    if (name == nullptr) return false;
    std::string lower(reinterpret_cast<const char*>(name));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* software : {"llvmpipe", "softpipe", "swiftshader", "software rasterizer", "swrast"})
        if (lower.find(software) != std::string::npos) return true;
    return false;
}

// A GPU the kernel offers as a DRM render node (/dev/dri/renderD128 and on).  Without one
// OpenGL could only rasterise on the processor.
bool render_node_present() {
    DIR* folder = opendir("/dev/dri");
    if (folder == nullptr) return false;
    bool found = false;
    while (const dirent* entry = readdir(folder))
        if (std::strncmp(entry->d_name, "renderD", 7) == 0) found = true;
    closedir(folder);
    return found;
}

// The choice, with SDL_RENDER_DRIVER in the environment as SDL's own way to name a renderer:
// "software" is the window surface, any other name an accelerated renderer of that name.
RendererChoice effective_choice() {
    if (presenter.choice != RendererChoice::automatic) return presenter.choice;
    const char* named = SDL_getenv("SDL_RENDER_DRIVER");
    if (named == nullptr || *named == '\0') return RendererChoice::automatic;
    return SDL_strcasecmp(named, "software") == 0 ? RendererChoice::software : RendererChoice::gpu;
}

SDL_Renderer* make_gpu_renderer(SDL_Window* window, bool told_when_missing) {
    const Uint32 flags = SDL_RENDERER_ACCELERATED | pacing_renderer_flags();
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, flags);
    if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (renderer == nullptr && told_when_missing)
        tell_once(presenter.gpu_failure_told,
                  std::string("no accelerated renderer (") + SDL_GetError() + "); the window surface shows the picture");
    return renderer;
}

bool open_surface(SDL_Window* window) {
    // SDL's own window surface (X's shared-memory images), not a texture of a GL renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) {
        tell_once(presenter.surface_failure_told, std::string("no surface for the window (") + SDL_GetError() + ")");
        return false;
    }
    return true;
}

// The textures for the renderer's output as it is now: the picture's, and the repeated
// picture when the place is not a whole multiple of 640 x 480.
bool lay_out_renderer() {
    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(presenter.renderer, &width, &height) != 0) return false;
    if (width == presenter.output_width && height == presenter.output_height && presenter.texture != nullptr)
        return true;
    destroy_textures();
    presenter.place = picture_place(presenter.rule, width, height);
    presenter.texture = SDL_CreateTexture(presenter.renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                          PICTURE_WIDTH, PICTURE_HEIGHT);
    if (presenter.texture == nullptr) return false;
    const int k = prescale_factor(presenter.place.height, PICTURE_HEIGHT);
    const bool whole = presenter.place.width == PICTURE_WIDTH * k && presenter.place.height == PICTURE_HEIGHT * k;
    const bool sharp = presenter.rule == ScaleRule::fill && !whole;
    // Nearest-neighbour on the picture itself, whatever SDL_RENDER_SCALE_QUALITY says; smooth
    // only from the repeated picture down (or, for a place smaller than the picture, from it).
    SDL_SetTextureScaleMode(presenter.texture, sharp && k == 1 ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    presenter.prescale = 1;
    if (sharp && k > 1 && SDL_RenderTargetSupported(presenter.renderer)) {
        presenter.prescaled = SDL_CreateTexture(presenter.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                                PICTURE_WIDTH * k, PICTURE_HEIGHT * k);
        if (presenter.prescaled != nullptr) {
            SDL_SetTextureScaleMode(presenter.prescaled, SDL_ScaleModeLinear);
            presenter.prescale = k;
        } else {
            SDL_SetTextureScaleMode(presenter.texture, SDL_ScaleModeLinear);
        }
    }
    presenter.output_width = width;
    presenter.output_height = height;
    presenter.spoiled = true;
    return true;
}

bool present_with_renderer(const std::uint16_t* pixels, std::ptrdiff_t pitch_bytes) {
    if (!lay_out_renderer()) return false;
    const std::ptrdiff_t pitch = pitch_bytes / 2;
    int first = 0;
    int last = PICTURE_HEIGHT - 1;
    if (presenter.spoiled) {
        presenter.changed.fill(1);
    } else {
        find_changed_rows(pixels, pitch, presenter.shown.data(), presenter.changed.data());
        while (first < PICTURE_HEIGHT && presenter.changed[static_cast<std::size_t>(first)] == 0) ++first;
        while (last >= first && presenter.changed[static_cast<std::size_t>(last)] == 0) --last;
    }
    if (first <= last) {
        // The band from the first changed row to the last.
        const SDL_Rect band{0, first, PICTURE_WIDTH, last - first + 1};
        if (SDL_UpdateTexture(presenter.texture, &band, pixels + first * pitch, static_cast<int>(pitch_bytes)) != 0)
            return false;
        if (presenter.prescaled != nullptr) {
            const int k = presenter.prescale;
            const SDL_Rect repeated{0, first * k, PICTURE_WIDTH * k, band.h * k};
            if (SDL_SetRenderTarget(presenter.renderer, presenter.prescaled) != 0) return false;
            SDL_RenderCopy(presenter.renderer, presenter.texture, &band, &repeated);
            SDL_SetRenderTarget(presenter.renderer, nullptr);
        }
    }
    SDL_SetRenderDrawColor(presenter.renderer, 0, 0, 0, 255);
    SDL_RenderClear(presenter.renderer);
    const SDL_Rect place{presenter.place.x, presenter.place.y, presenter.place.width, presenter.place.height};
    SDL_RenderCopy(presenter.renderer, presenter.prescaled != nullptr ? presenter.prescaled : presenter.texture, nullptr,
                   &place);
    SDL_RenderPresent(presenter.renderer);
    return true;
}

// The scaler and the rectangles for the window surface as it is now.
void lay_out_surface(SDL_Surface* surface) {
    if (surface == presenter.surface && surface->w == presenter.output_width && surface->h == presenter.output_height)
        return;
    presenter.surface = surface;
    presenter.output_width = surface->w;
    presenter.output_height = surface->h;
    presenter.place = picture_place(presenter.rule, surface->w, surface->h);
    prepare_scaler(presenter.scaler, presenter.place.width, presenter.place.height, presenter.rule == ScaleRule::fill);
    presenter.rectangles.reserve(static_cast<std::size_t>(presenter.place.height));
    presenter.converted.assign(static_cast<std::size_t>(presenter.place.width), 0);
    presenter.spoiled = true;
}

bool present_with_surface(const std::uint16_t* pixels, std::ptrdiff_t pitch_bytes) {
    // The surface goes with every resize of the window: asked for again each time.
    SDL_Surface* surface = SDL_GetWindowSurface(presenter.window);
    if (surface == nullptr) return false;
    lay_out_surface(surface);
    const std::ptrdiff_t pitch = pitch_bytes / 2;
    const bool everything = presenter.spoiled;
    if (everything) {
        presenter.changed.fill(1);
    } else if (find_changed_rows(pixels, pitch, presenter.shown.data(), presenter.changed.data()) == 0) {
        return true;   // the screen shows this frame already
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    if (everything) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    const bool direct = surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                        surface->format->format == SDL_PIXELFORMAT_ARGB8888;
    const PicturePlace& place = presenter.place;
    auto* base = static_cast<std::uint8_t*>(surface->pixels);
    const int bytes_per_pixel = surface->format->BytesPerPixel;
    presenter.rectangles.clear();
    start_picture(presenter.scaler);
    for (int row = 0; row < place.height; ++row) {
        if (!everything && !row_shows_changed(presenter.scaler, row, presenter.changed.data())) continue;
        std::uint8_t* target = base + static_cast<std::ptrdiff_t>(place.y + row) * surface->pitch +
                               static_cast<std::ptrdiff_t>(place.x) * bytes_per_pixel;
        if (direct) {
            scale_row(presenter.scaler, pixels, pitch, row, reinterpret_cast<std::uint32_t*>(target));
        } else {
            scale_row(presenter.scaler, pixels, pitch, row, presenter.converted.data());
            SDL_ConvertPixels(place.width, 1, SDL_PIXELFORMAT_RGB888, presenter.converted.data(), place.width * 4,
                              surface->format->format, target, surface->pitch);
        }
        // Runs of rows become one rectangle each.
        if (!presenter.rectangles.empty()) {
            SDL_Rect& run = presenter.rectangles.back();
            if (run.y + run.h == place.y + row) {
                ++run.h;
                continue;
            }
        }
        presenter.rectangles.push_back(SDL_Rect{place.x, place.y + row, place.width, 1});
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (everything) return SDL_UpdateWindowSurface(presenter.window) == 0;
    return SDL_UpdateWindowSurfaceRects(presenter.window, presenter.rectangles.data(),
                                        static_cast<int>(presenter.rectangles.size())) == 0;
}

}  // namespace

void set_scale_rule(ScaleRule rule) {
    presenter.rule = rule;
    presenter.output_width = presenter.output_height = 0;   // laid out again at the next present
}

void set_renderer_choice(RendererChoice choice) { presenter.choice = choice; }

bool present_open(SDL_Window* window) {
    present_close();
    if (window == nullptr) return false;
    const RendererChoice choice = effective_choice();
    SDL_Renderer* renderer = nullptr;
    // Automatic: no render node, no GPU; else an accelerated renderer is made and asked what
    // draws, the first time only (Alt+Enter makes the next window without asking again).
    if (choice == RendererChoice::automatic && presenter.gpu == Presenter::Gpu::unknown && !render_node_present())
        presenter.gpu = Presenter::Gpu::software;
    if (choice == RendererChoice::gpu || (choice == RendererChoice::automatic && presenter.gpu != Presenter::Gpu::software)) {
        renderer = make_gpu_renderer(window, choice == RendererChoice::gpu);
        if (renderer != nullptr && choice == RendererChoice::automatic && presenter.gpu == Presenter::Gpu::unknown)
            presenter.gpu = rasterises_in_software(renderer) ? Presenter::Gpu::software : Presenter::Gpu::real;
        if (renderer != nullptr && choice == RendererChoice::automatic && presenter.gpu == Presenter::Gpu::software) {
            SDL_DestroyRenderer(renderer);
            renderer = nullptr;
        }
    }
    if (renderer == nullptr && !open_surface(window)) return false;
    presenter.window = window;
    presenter.renderer = renderer;
    presenter.shown.assign(static_cast<std::size_t>(PICTURE_WIDTH) * PICTURE_HEIGHT, 0);
    presenter.spoiled = true;
    pacing_start(renderer, window);
    return true;
}

void present_close() {
    destroy_renderer();
    presenter.window = nullptr;
    presenter.surface = nullptr;
    presenter.output_width = presenter.output_height = 0;
    presenter.spoiled = true;
}

bool present_picture(const std::uint16_t* pixels, std::ptrdiff_t pitch_bytes) {
    if (presenter.window == nullptr || pixels == nullptr) return false;
    const bool shown = presenter.renderer != nullptr ? present_with_renderer(pixels, pitch_bytes)
                                                     : present_with_surface(pixels, pitch_bytes);
    if (!shown) {
        presenter.spoiled = true;
        return false;
    }
    keep_changed_rows(pixels, pitch_bytes / 2, presenter.shown.data(), presenter.changed.data());
    presenter.spoiled = false;
    return true;
}

void present_spoiled() { presenter.spoiled = true; }

bool present_restore(bool device_reset) {
    presenter.spoiled = true;
    if (presenter.renderer == nullptr) return presenter.window != nullptr;
    if (!device_reset) {
        destroy_textures();
        return lay_out_renderer();
    }
    SDL_Window* window = presenter.window;
    destroy_renderer();
    presenter.renderer = make_gpu_renderer(window, true);
    if (presenter.renderer == nullptr) {
        // The window surface takes over.
        if (!open_surface(window)) return false;
        pacing_start(nullptr, window);
        return true;
    }
    pacing_start(presenter.renderer, window);
    return lay_out_renderer();
}

}  // namespace sdl_platform
