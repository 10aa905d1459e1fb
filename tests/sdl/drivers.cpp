// The SDL drivers every test of this suite runs on, named before any test starts: SDL's
// dummy video (no screen needed; the platform uses it only when it is named), its dummy
// audio and the window surface (SDL_RENDER_DRIVER=software).  A test that wants another
// driver sets its own.  The window's remembered place goes into a configuration folder of
// this process's own, removed at its end.
#include <stdlib.h>

#include <cstdlib>
#include <string>

namespace {

struct NamedDrivers {
    std::string config;
    NamedDrivers() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        char pattern[] = "/tmp/bv-sdl-config-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            config = pattern;
            setenv("XDG_CONFIG_HOME", pattern, 1);
        }
    }
    ~NamedDrivers() {
        if (!config.empty()) std::system(("rm -rf '" + config + "'").c_str());
    }
};

const NamedDrivers named_drivers;

}  // namespace
