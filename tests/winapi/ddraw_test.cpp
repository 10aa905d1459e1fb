// DirectDraw's rules as the model keeps them, through the headless driver: set-up and its
// failures, the checks of every argument, reference counts, lost surfaces and misuse.
#include "tests/headless/display_fixture.h"

namespace headless_test {
namespace {

TEST_F(Display, SetUpCreatesTheChainAndReleasingThePrimaryTakesItAll) {
    open("");
    for (const HRESULT result : chain_.results) {
        EXPECT_EQ(result, DD_OK);
    }
    auto objects = harness::objects();
    EXPECT_EQ(objects.devices_alive, 1u);
    EXPECT_EQ(objects.primaries_alive, 1u);
    EXPECT_EQ(objects.back_buffers_alive, 1u);
    EXPECT_EQ(objects.clippers_alive, 1u);   // held by the primary after the program's Release
    EXPECT_EQ(chain_.primary->Release(), 0u);
    objects = harness::objects();
    EXPECT_EQ(objects.primaries_alive, 0u);
    EXPECT_EQ(objects.back_buffers_alive, 0u);
    EXPECT_EQ(objects.clippers_alive, 0u);
    EXPECT_EQ(chain_.device->Release(), 0u);
    EXPECT_EQ(harness::objects().devices_alive, 0u);
    EXPECT_TRUE(harness::violations().empty());
    const auto lines = harness::record_lines_of("ddraw");
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[3], "frame 0 ddraw CreateSurface size=" + std::to_string(sizeof(DDSURFACEDESC)) +
                            " flags=0x21 backbuffers=1 caps=0x218 -> 0x0");
}

TEST_F(Display, ReleasingTheDeviceDestroysWhatItMade) {
    open("");
    EXPECT_EQ(chain_.device->Release(), 0u);
    const auto objects = harness::objects();
    EXPECT_EQ(objects.primaries_alive + objects.back_buffers_alive + objects.clippers_alive, 0u);
    EXPECT_FALSE(harness::record_lines_of("ddraw").empty());
    EXPECT_NE(harness::record_lines_of("ddraw").back().find("destroyed with it: primary back-buffer clipper"),
              std::string::npos);
}

TEST_F(Display, EachSetUpStepFailsOnRequest) {
    struct Case {
        const char* step;
        int failing;   // index into Chain::results
        HRESULT code;
    };
    const Case cases[] = {
        {"create", 0, static_cast<HRESULT>(0x88760258u)},
        {"cooperative-level", 1, static_cast<HRESULT>(0x88760245u)},
        {"display-mode", 2, static_cast<HRESULT>(0x8876024Eu)},
        {"surface 0x88760005", 3, static_cast<HRESULT>(0x88760005u)},
        {"attach", 4, static_cast<HRESULT>(0x887600FFu)},
        {"clipper", 5, static_cast<HRESULT>(0x8007000Eu)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        start(std::string("setup fail ") + c.step + "\n");
        open_window();
        const Chain chain = open_chain(window_);
        for (int i = 0; i < c.failing; ++i) {
            EXPECT_EQ(chain.results[i], DD_OK) << i;
        }
        EXPECT_EQ(chain.results[c.failing], c.code);
        // The object the failing step would have made is null.
        const void* made[] = {chain.device, nullptr, nullptr, chain.primary, chain.back, chain.clipper};
        EXPECT_EQ(made[c.failing], nullptr);
        harness::reset();
    }
}

TEST_F(Display, CreateSurfaceChecksTheDescription) {
    struct Case {
        const char* what;
        void (*spoil)(DDSURFACEDESC&);
    };
    const Case cases[] = {
        {"size", [](DDSURFACEDESC& d) { d.dwSize = 108; }},
        {"flags", [](DDSURFACEDESC& d) { d.dwFlags = DDSD_CAPS; }},
        {"back buffers", [](DDSURFACEDESC& d) { d.dwBackBufferCount = 2; }},
        {"caps", [](DDSURFACEDESC& d) { d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start("");
        open_window();
        IDirectDraw* device = nullptr;
        ASSERT_EQ(DirectDrawCreate(nullptr, &device, nullptr), DD_OK);
        device->SetCooperativeLevel(window_, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
        DDSURFACEDESC desc = primary_description();
        c.spoil(desc);
        IDirectDrawSurface* primary = nullptr;
        EXPECT_NE(device->CreateSurface(&desc, &primary, nullptr), DD_OK);
        EXPECT_EQ(primary, nullptr);
        EXPECT_EQ(harness::violations().size(), 1u) << ::testing::PrintToString(harness::violations());
        harness::reset();
    }
}

TEST_F(Display, LostSurfaceUntilRestored) {
    open("at 1 lose-surface\n");
    MSG message{};
    PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);   // frame 1 starts after the loss
    EXPECT_EQ(chain_.primary->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(chain_.back->IsLost(), DDERR_SURFACELOST);
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.lpSurface = &desc;
    EXPECT_EQ(chain_.back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(desc.lpSurface, nullptr);
    EXPECT_EQ(chain_.primary->Blt(nullptr, chain_.back, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(chain_.back->Restore(), static_cast<HRESULT>(0x8876024Cu));   // implicitly created
    EXPECT_EQ(chain_.primary->Restore(), DD_OK);
    EXPECT_EQ(chain_.primary->IsLost(), DD_OK);
    EXPECT_EQ(chain_.back->IsLost(), DD_OK);
    lock();
    EXPECT_EQ(last_lock_, DD_OK);
}

TEST_F(Display, DeactivationLosesTheSurfacesAndRestoreWaitsForActivation) {
    open("at 1 deactivate\nat 2 activate\n");
    run_to_frame();   // deactivation dispatched; inactive, so no frame
    EXPECT_FALSE(harness::window_active());
    EXPECT_EQ(chain_.primary->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(chain_.primary->Restore(), static_cast<HRESULT>(0x8876024Bu));   // wrong mode
    EXPECT_TRUE(WaitMessage());
    run_to_frame();
    EXPECT_TRUE(harness::window_active());
    EXPECT_EQ(chain_.primary->Restore(), DD_OK);
    EXPECT_EQ(chain_.primary->IsLost(), DD_OK);
}

TEST_F(Display, MisuseIsRecorded) {
    struct Case {
        const char* what;
        HRESULT (*misuse)(Chain&);
    };
    const Case cases[] = {
        {"lock twice",
         [](Chain& c) {
             DDSURFACEDESC d{};
             d.dwSize = sizeof d;
             c.back->Lock(nullptr, &d, DDLOCK_WAIT, nullptr);
             return c.back->Lock(nullptr, &d, DDLOCK_WAIT, nullptr);
         }},
        {"unlock without lock", [](Chain& c) { return c.back->Unlock(nullptr); }},
        {"lock with a wrong size",
         [](Chain& c) {
             DDSURFACEDESC d{};
             d.dwSize = 108;
             return c.back->Lock(nullptr, &d, DDLOCK_WAIT, nullptr);
         }},
        {"present while locked",
         [](Chain& c) {
             DDSURFACEDESC d{};
             d.dwSize = sizeof d;
             c.back->Lock(nullptr, &d, DDLOCK_WAIT, nullptr);
             return c.primary->Blt(nullptr, c.back, nullptr, DDBLT_WAIT, nullptr);
         }},
        {"lock after release",
         [](Chain& c) {
             c.primary->Release();
             DDSURFACEDESC d{};
             d.dwSize = sizeof d;
             return c.back->Lock(nullptr, &d, DDLOCK_WAIT, nullptr);
         }},
        {"back buffer locked after its own release",
         [](Chain& c) {
             c.back->Release();
             DDSURFACEDESC d{};
             d.dwSize = sizeof d;
             return c.back->Lock(nullptr, &d, DDLOCK_WAIT, nullptr);
         }},
        {"back buffer presented after its own release",
         [](Chain& c) {
             c.back->Release();
             return c.primary->Blt(nullptr, c.back, nullptr, DDBLT_WAIT, nullptr);
         }},
        {"device used after release",
         [](Chain& c) {
             c.device->Release();
             return c.device->SetDisplayMode(640, 480, 16);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open("");
        EXPECT_NE(c.misuse(chain_), DD_OK);
        EXPECT_EQ(harness::violations().size(), 1u) << ::testing::PrintToString(harness::violations());
        harness::reset();
    }
}

TEST_F(Display, CreateSurfaceBeforeTheDisplayModeIsRecorded) {
    start("");
    open_window();
    IDirectDraw* device = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &device, nullptr), DD_OK);
    ASSERT_EQ(device->SetCooperativeLevel(window_, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    DDSURFACEDESC desc = primary_description();
    IDirectDrawSurface* primary = nullptr;
    EXPECT_EQ(device->CreateSurface(&desc, &primary, nullptr), DD_OK);   // in the desktop's mode
    ASSERT_EQ(harness::violations().size(), 1u);
    EXPECT_EQ(harness::violations()[0], "CreateSurface before SetDisplayMode 640 480 16");
}

// While the back buffer is locked the program must not enter the message loop or show a

// box; the record's end counts what was left locked.

TEST_F(Display, CallsIntoWindowsWhileLockedAreRecorded) {
    struct Case {
        const char* call;
        void (*make)(HWND);
    };
    const Case cases[] = {
        {"PeekMessageA",
         [](HWND) {
             MSG message{};
             PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
         }},
        {"DispatchMessageA",
         [](HWND window) {
             MSG message{window, 0x0400, 0, 0, 0, POINT{0, 0}};
             DispatchMessageA(&message);
         }},
        {"MessageBoxA", [](HWND window) { MessageBoxA(window, "x", "y", MB_OK); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        open("");
        lock();
        c.make(window_);
        ASSERT_EQ(harness::violations().size(), 1u);
        EXPECT_EQ(harness::violations()[0], std::string(c.call) + " while the back buffer is locked");
        chain_.back->Unlock(nullptr);
        c.make(window_);
        EXPECT_EQ(harness::violations().size(), 1u);
        harness::reset();
    }
}

}  // namespace
}  // namespace headless_test
