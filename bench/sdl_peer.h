// The same frame built the way an SDL programmer would: the background and the strip as
// SDL_BlitSurface of surfaces in memory, every text cell as a blit of a colour-keyed glyph
// surface (one set of glyph surfaces per ink), the strip's fill and the ball's border as
// SDL_FillRect, the ball as a colour-keyed blit.  It keeps its own copies of the footer's
// wave position and of the ball, taken from the program's when it is set up for a page.
#pragma once

#include <cstdint>

#include "bench/pages.h"

// Builds the surfaces once; false (with a line on stderr) when SDL cannot make them.
bool peer_open();
void peer_close();

// Takes the program's footer position and ball as they are now.
void peer_take_state();

// One whole frame of the page into the peer's own 640 x 480 surface.
void peer_compose(const BenchPage& page);

// The page's text layer alone: one glyph blit per cell.
void peer_text_layer(const BenchPage& page);

// The peer's background alone, into its frame.
void peer_background();

// The peer's frame, 640 x 480 pixels row by row (its pitch is 1280 bytes).
const std::uint16_t* peer_pixels();
