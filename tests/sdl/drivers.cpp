// The SDL drivers every test of this suite runs on, named before any test starts: SDL's
// dummy video (no screen needed; the platform uses it only when it is named), its dummy
// audio and the window surface (SDL_RENDER_DRIVER=software).  A test that wants another driver sets its own.
#include <cstdlib>

namespace {

struct NamedDrivers {
    NamedDrivers() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
    }
};

const NamedDrivers named_drivers;

}  // namespace
