// The watch on the back buffer's memory (the harness's own, used by run.cpp): the guard
// bands around the pixels and the seal on the pixels while the buffer is unlocked.
//
// A band holds a pattern of PATTERN_BYTES bytes over and over from its first byte, so that
// no two neighbouring bytes are alike and a stray write of any value shows.  The pattern is
// laid down page by page when something first touches the page: the band's whole pages are
// kept inaccessible until then, and the fault of that first access lays the pattern down
// and lets the access go on.  Bytes of a band that share a page with something else hold
// the pattern from the start.  A band's check compares what has been laid down (the rest
// still holds the pattern untouched) and repairs what changed.
//
// The seal: the pixels as they are when it is set are what the program left at its last
// Unlock.  Where the pixels start on a page boundary their pages are write-protected while
// sealed; the first write sums the pixels as they were and opens the pages, and a check
// sums them again only then.  Otherwise the pixels are summed at the seal and at every
// check.
#pragma once

#include <cstddef>
#include <cstdint>

namespace harness {

constexpr std::size_t PATTERN_BYTES = 4096;

// What a check of a band found changed: how many bytes, the offsets (from the band's first
// byte) of the first and the last.
struct BandChange {
    std::size_t bytes = 0;
    std::size_t first = 0;
    std::size_t last = 0;
};

// Forgets every band and the seal (their memory is gone).
void forget_watch();

// Makes [start, start + length) a band; its pages up to `slack_end` (past the band: memory
// of ours that nothing else uses) are watched with it.  `start` + `length` <= `slack_end`.
// A band over memory that held another band replaces it.
void add_band(std::uint8_t* start, std::size_t length, std::uint8_t* slack_end);
// add_band over memory whose pages (from `start`, on a page boundary, to `slack_end`) are
// given back first: every byte of it is the pattern again.
void renew_as_band(std::uint8_t* start, std::size_t length, std::uint8_t* slack_end);
// Compares the band that starts at `start` with the pattern, repairs it, and says what had
// changed (nothing for no such band).
BandChange check_band(std::uint8_t* start);

// Seals `length` bytes of pixels at `pixels`.
void seal_pixels(std::uint8_t* pixels, std::size_t length);
// True while sealed.
bool sealed();
// Whether the sealed pixels changed since the seal or since the last check; they stay
// sealed as they are now.
bool sealed_pixels_changed();
// No seal any more (the pixels may be written by anyone).
void break_seal();

}  // namespace harness
