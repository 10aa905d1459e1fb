// What the display tests share: the program's set-up sequence on the headless driver and a
// fixture that opens the chain and locks the back buffer.
#pragma once

#include "tests/headless/fixture.h"

namespace headless_test {

// Brings up a 640x480, 16-bit full-screen flipping chain under a test's script and hands out its
// back buffer. The window must exist before open_chain runs, since the cooperative level and the
// clipper both take it. Tests then draw through lock and unlock chain_.back themselves.
struct Chain {
    IDirectDraw* device = nullptr;
    IDirectDrawSurface* primary = nullptr;
    IDirectDrawSurface* back = nullptr;
    IDirectDrawClipper* clipper = nullptr;
    // One slot per step; a step not reached keeps 0, which equals DD_OK, so a failure in slot 2
    // leaves slots 3 to 5 at DD_OK and back null.
    HRESULT results[6] = {};
};

inline DDSURFACEDESC primary_description() {
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof(DDSURFACEDESC);
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.dwBackBufferCount = 1;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    return desc;
}

// The program's set-up sequence, stopping at the first failure.
inline Chain open_chain(HWND window) {
    Chain chain;
    chain.results[0] = DirectDrawCreate(nullptr, &chain.device, nullptr);
    if (chain.results[0] != DD_OK) {
        return chain;
    }
    chain.results[1] = chain.device->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
    if (chain.results[1] != DD_OK) {
        return chain;
    }
    chain.results[2] = chain.device->SetDisplayMode(640, 480, 16);
    if (chain.results[2] != DD_OK) {
        return chain;
    }
    DDSURFACEDESC desc = primary_description();
    chain.results[3] = chain.device->CreateSurface(&desc, &chain.primary, nullptr);
    if (chain.results[3] != DD_OK) {
        return chain;
    }
    DDSCAPS caps{DDSCAPS_BACKBUFFER};
    chain.results[4] = chain.primary->GetAttachedSurface(&caps, &chain.back);
    if (chain.results[4] != DD_OK) {
        return chain;
    }
    chain.results[5] = chain.device->CreateClipper(0, &chain.clipper, nullptr);
    if (chain.results[5] == DD_OK) {
        chain.clipper->SetHWnd(0, window);
        chain.primary->SetClipper(chain.clipper);
        // The primary holds its own reference after SetClipper, so this drops the one from
        // CreateClipper; chain.clipper then owns none.
        chain.clipper->Release();
    }
    return chain;
}

class Display : public PlatformTest {
protected:
    void open(std::string_view script) {
        start(script);
        open_window();
        chain_ = open_chain(window_);
        // A failed ASSERT returns from open only, not from the calling test.
        ASSERT_NE(chain_.back, nullptr);
    }

    DDSURFACEDESC lock() {
        // Zeroed so that lpSurface stays null when a failed Lock fills in nothing; last_lock_
        // holds the outcome.
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof(DDSURFACEDESC);
        last_lock_ = chain_.back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
        return desc;
    }

    Chain chain_;
    HRESULT last_lock_ = DD_OK;
};

}  // namespace headless_test
