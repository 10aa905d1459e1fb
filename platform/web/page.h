// The page's side of the platform: the functions of library.js, the JavaScript library
// linked into the program.  Only the web platform's own files include this.
#pragma once

#include <cstdint>

extern "C" {

// ---- the page ------------------------------------------------------------------------
void web_page_start();
int web_page_has_focus();
void web_set_title(const char* utf8_title);
void web_show_cursor(int show);
void web_toggle_full_screen();
// Sleeps (the browser runs meanwhile) until web_wake, or with `for_frame` also until the
// next animation frame.  1 when the animation frame woke it, else 0.
int web_wait(int for_frame);
// Wakes a sleeping web_wait (soon after the caller returns to the browser).
void web_wake();
// The reader has ended: the closing screen, and the program never runs again.
void web_show_closing_screen(int exit_code);
void web_halt();
// A line on the page and on the console: what the platform could not do.
void web_report(const char* utf8_text);

// ---- the screen (screen.js: WebGL, else a 2D canvas) -------------------------------------
// 1 when the page can show a picture of this size.
int web_screen_open(int width, int height);
// 1 when the presenter draws RGBA (the 2D canvas), 0 when it takes RGB 5-6-5 as it is (WebGL).
int web_screen_wants_rgba();
// 1 once after the page's picture was spoiled (a new size, a lost or restored context): the
// next present sends every row.
int web_screen_take_spoiled();
// The frame (RGB 5-6-5, `pitch_pixels` a row; `rgba` the same picture as RGBA, 640 pixels a
// row, null when not wanted) with the [first, end) row pairs that changed since the frame
// before (in both).
void web_screen_present(const std::uint16_t* pixels, int pitch_pixels, const std::uint32_t* rgba, const std::int32_t* runs,
                        int run_count);

// ---- input the page turns into keys (input.js) ------------------------------------------
// The virtual-key code of the next press the page made of the mouse, the wheel or touch (one
// is taken a frame), 0 when there is none.
int web_input_take();

// ---- the dialog ----------------------------------------------------------------------------
// `buttons` 2 for Tak (IDYES) and Nie (IDNO), else OK (IDOK) alone.
void web_box_open(const char* utf8_text, const char* utf8_caption, int buttons, int error_icon);
// 0 while the dialog is open, then the answer (once).
int web_box_answer();

// ---- files ------------------------------------------------------------------------------
void web_download(const char* name, const std::uint8_t* data, std::uint32_t length);

// ---- music ----------------------------------------------------------------------------------
// 0 when the page has no synthesiser (no Web Audio, no sound font, no FluidSynth).
int web_music_available();
void web_music_load(std::uint32_t id, const std::uint8_t* data, std::uint32_t length);
void web_music_play(std::uint32_t id);
void web_music_hold(std::uint32_t id);
void web_music_seek(std::uint32_t id, int to_start);
void web_music_close(std::uint32_t id);
// The id of a song that reached its end since the last call, 0 when none did.
std::uint32_t web_music_take_end();
}
