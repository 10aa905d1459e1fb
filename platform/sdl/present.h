// The picture on the screen: a finished 640 x 480 RGB 5-6-5 frame goes to the window, and
// only the rows that differ from the frame the screen shows now are sent.  Two ways:
//   - the window surface (no GPU, or asked for): the changed rows are scaled into SDL's
//     window surface and only their rectangles are updated;
//   - an accelerated renderer (a real GPU): only the changed band of a 640 x 480 texture is
//     uploaded, and the GPU scales it.
// Whatever may have spoiled the screen (a new window, an expose, a restore, a resize, a reset
// renderer, a box closed) makes the next present send everything.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>

#include "platform/sdl/scale.h"

namespace sdl_platform {

enum class RendererChoice {
    automatic,   // a GPU renderer where the system has a real GPU, else the window surface
    gpu,         // an accelerated renderer, even on a software rasteriser
    software,    // the window surface
};

// Set before the display opens (the options).
void set_scale_rule(ScaleRule rule);
void set_renderer_choice(RendererChoice choice);

// The way to the screen made for `window` (the earlier one, on another window, goes first);
// false, and said on stderr, when neither way works.
bool present_open(SDL_Window* window);

// Everything of the way to the screen released.
void present_close();

// Shows `pixels` (640 x 480, `pitch_bytes` from one row to the next); false when it cannot.
bool present_picture(const std::uint16_t* pixels, std::ptrdiff_t pitch_bytes);

// The screen may no longer show the last frame: the next present sends everything.
void present_spoiled();

// After SDL_RENDER_TARGETS_RESET (textures again) or SDL_RENDER_DEVICE_RESET (the renderer
// and its textures again); false when that fails.
bool present_restore(bool device_reset);

}  // namespace sdl_platform
