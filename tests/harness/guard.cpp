// The guard bands and the seal of the back buffer (see guard.h): pages kept inaccessible or
// write-protected, and the fault handler that lets the first access to one of them go on.
#include "harness/guard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "harness/harness.h"

namespace harness {

namespace {

// The pattern twice over, so that PATTERN_BYTES of it from any phase lie in one piece.
constexpr std::array<std::uint8_t, 2 * PATTERN_BYTES> pattern_twice() {
    std::array<std::uint8_t, 2 * PATTERN_BYTES> bytes{};
    for (std::size_t i = 0; i < PATTERN_BYTES; ++i) {
        bytes[i] = static_cast<std::uint8_t>(((i * 0x9E3779B1u) >> 24) ^ 0xA5u);
        bytes[i + PATTERN_BYTES] = bytes[i];
    }
    return bytes;
}

constexpr std::array<std::uint8_t, 2 * PATTERN_BYTES> PATTERN = pattern_twice();

std::size_t page_size() {
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

std::uint8_t* page_down(std::uint8_t* at) {
    const auto address = reinterpret_cast<std::uintptr_t>(at);
    return at - address % page_size();
}

std::uint8_t* page_up(std::uint8_t* at) {
    const auto address = reinterpret_cast<std::uintptr_t>(at);
    const std::size_t into = address % page_size();
    return into == 0 ? at : at + (page_size() - into);
}

// Lays the pattern down over `length` bytes at `at`, `phase` bytes into it.
void lay_pattern(std::uint8_t* at, std::size_t length, std::size_t phase) {
    for (std::size_t done = 0; done < length; done += PATTERN_BYTES) {
        const std::size_t step = length - done < PATTERN_BYTES ? length - done : PATTERN_BYTES;
        std::memcpy(at + done, PATTERN.data() + phase, step);
    }
}

struct Band {
    std::uint8_t* start;
    std::uint8_t* end;
    // Whole pages [lazy_begin, lazy_end), inaccessible until touched; the band's bytes
    // before and after them hold the pattern from the start.  Empty when mprotect failed.
    std::uint8_t* lazy_begin;
    std::uint8_t* lazy_end;
    std::vector<std::uint8_t> laid;   // per lazy page: 1 once the pattern lies in it

    std::size_t phase(const std::uint8_t* at) const { return static_cast<std::size_t>(at - start) % PATTERN_BYTES; }
};

std::vector<Band> bands;

struct Seal {
    bool on = false;
    std::uint8_t* pixels = nullptr;
    std::size_t length = 0;
    std::uint8_t* pages_end = nullptr;   // the pages [pixels, pages_end) may be write-protected
    bool shut = false;                   // they are now: nothing has written the pixels
    std::uint64_t sum = 0;               // of the pixels as sealed, unless shut
};

Seal seal;

std::uint64_t pixel_sum() {
    return checksum_bytes(std::string_view(reinterpret_cast<const char*>(seal.pixels), seal.length));
}

bool shut_seal() {
    seal.shut = seal.pages_end != nullptr &&
                mprotect(seal.pixels, static_cast<std::size_t>(seal.pages_end - seal.pixels), PROT_READ) == 0;
    return seal.shut;
}

bool open_seal() {
    if (!seal.shut) return true;
    if (mprotect(seal.pixels, static_cast<std::size_t>(seal.pages_end - seal.pixels), PROT_READ | PROT_WRITE) != 0) {
        return false;
    }
    seal.shut = false;
    return true;
}

// A fault at `at`: true when it was the first access to a watched page, which is then
// made accessible (with the pattern laid down in a band's page, with the pixels summed as
// they are under the seal).
bool take_fault(std::uint8_t* at) {
    for (Band& band : bands) {
        if (at < band.lazy_begin || at >= band.lazy_end) continue;
        const std::size_t index = static_cast<std::size_t>(at - band.lazy_begin) / page_size();
        if (band.laid[index] != 0) return false;
        std::uint8_t* page = band.lazy_begin + index * page_size();
        if (mprotect(page, page_size(), PROT_READ | PROT_WRITE) != 0) return false;
        lay_pattern(page, page_size(), band.phase(page));
        band.laid[index] = 1;
        return true;
    }
    if (seal.on && seal.shut && at >= seal.pixels && at < seal.pages_end) {
        seal.sum = pixel_sum();
        return open_seal();
    }
    return false;
}

struct sigaction previous_action {};

// Not a fault of ours: what would have happened without us.
void pass_on(int signal_number, siginfo_t* info, void* context) {
    if ((previous_action.sa_flags & SA_SIGINFO) != 0) {
        if (previous_action.sa_sigaction != nullptr) {
            previous_action.sa_sigaction(signal_number, info, context);
            return;
        }
    } else if (previous_action.sa_handler != SIG_DFL && previous_action.sa_handler != SIG_IGN) {
        previous_action.sa_handler(signal_number);
        return;
    }
    // The access happens again under the action there was before.
    sigaction(SIGSEGV, &previous_action, nullptr);
}

void on_fault(int signal_number, siginfo_t* info, void* context) {
    if (info != nullptr && take_fault(static_cast<std::uint8_t*>(info->si_addr))) return;
    pass_on(signal_number, info, context);
}

void watch_faults() {
    static bool watching = false;
    if (watching) return;
    struct sigaction action {};
    action.sa_sigaction = on_fault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    watching = sigaction(SIGSEGV, &action, &previous_action) == 0;
}

// Compares [from, to) of a band with the pattern, counting and repairing what changed.
void compare(const Band& band, std::uint8_t* from, std::uint8_t* to, BandChange& change) {
    if (to <= from) return;
    const std::size_t length = static_cast<std::size_t>(to - from);
    const std::size_t phase = band.phase(from);
    for (std::size_t done = 0; done < length; done += PATTERN_BYTES) {
        const std::size_t step = length - done < PATTERN_BYTES ? length - done : PATTERN_BYTES;
        const std::uint8_t* expected = PATTERN.data() + phase;
        std::uint8_t* block = from + done;
        if (std::memcmp(block, expected, step) == 0) continue;
        for (std::size_t i = 0; i < step; ++i) {
            if (block[i] == expected[i]) continue;
            const std::size_t offset = static_cast<std::size_t>(block + i - band.start);
            if (change.bytes == 0) change.first = offset;
            change.last = offset;
            ++change.bytes;
        }
        std::memcpy(block, expected, step);
    }
}

}  // namespace

void forget_watch() {
    bands.clear();
    seal = Seal{};
}

void add_band(std::uint8_t* start, std::size_t length, std::uint8_t* slack_end) {
    watch_faults();
    std::uint8_t* end = start + length;
    std::erase_if(bands, [&](const Band& band) {
        std::uint8_t* band_end = band.lazy_end > band.end ? band.lazy_end : band.end;
        return band.start < slack_end && start < band_end;
    });
    std::uint8_t* lazy_begin = page_up(start);
    std::uint8_t* lazy_end = page_down(slack_end);
    if (page_up(end) < lazy_end) lazy_end = page_up(end);
    if (lazy_end <= lazy_begin ||
        mprotect(lazy_begin, static_cast<std::size_t>(lazy_end - lazy_begin), PROT_NONE) != 0) {
        lazy_begin = lazy_end = end;
    }
    Band band{start, end, lazy_begin, lazy_end, {}};
    band.laid.assign(static_cast<std::size_t>(lazy_end - lazy_begin) / page_size(), 0);
    std::uint8_t* head_end = lazy_begin < end ? lazy_begin : end;
    lay_pattern(start, static_cast<std::size_t>(head_end - start), 0);
    if (lazy_end < end) lay_pattern(lazy_end, static_cast<std::size_t>(end - lazy_end), band.phase(lazy_end));
    bands.push_back(std::move(band));
}

void renew_as_band(std::uint8_t* start, std::size_t length, std::uint8_t* slack_end) {
    std::uint8_t* pages_end = page_down(slack_end);
    if (pages_end > start) madvise(start, static_cast<std::size_t>(pages_end - start), MADV_DONTNEED);
    add_band(start, length, slack_end);
}

BandChange check_band(std::uint8_t* start) {
    BandChange change;
    for (const Band& band : bands) {
        if (band.start != start) continue;
        std::uint8_t* head_end = band.lazy_begin < band.end ? band.lazy_begin : band.end;
        compare(band, band.start, head_end, change);
        for (std::size_t i = 0; i < band.laid.size(); ++i) {
            if (band.laid[i] == 0) continue;
            std::uint8_t* page = band.lazy_begin + i * page_size();
            std::uint8_t* page_end = page + page_size();
            compare(band, page, page_end < band.end ? page_end : band.end, change);
        }
        compare(band, band.lazy_end, band.end, change);
        break;
    }
    return change;
}

void seal_pixels(std::uint8_t* pixels, std::size_t length) {
    watch_faults();
    open_seal();
    seal = Seal{true, pixels, length, nullptr, false, 0};
    if (length != 0 && page_down(pixels) == pixels) {
        seal.pages_end = page_up(pixels + length);
        if (shut_seal()) return;
    }
    seal.sum = pixel_sum();
}

bool sealed() { return seal.on; }

bool sealed_pixels_changed() {
    if (!seal.on || seal.shut) return false;
    const std::uint64_t now = pixel_sum();
    const bool changed = now != seal.sum;
    seal.sum = now;
    shut_seal();
    return changed;
}

void break_seal() {
    open_seal();
    seal = Seal{};
}

}  // namespace harness
