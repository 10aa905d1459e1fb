// The reader on a Linux desktop: its options, then the program.
#define SDL_MAIN_HANDLED
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/sdl/present.h"
#include "platform/sdl/sdl_platform.h"
#include "shell/app.h"

namespace {

constexpr char USAGE[] = "usage: brenvald [--window] [--scale=fill|whole] [--renderer=auto|gpu|software] [--help] [--version]\n";

constexpr char KEYS[] =
    "Keys:\n"
    "  Up, Down             move through the table of contents; scroll an article by a line\n"
    "  Enter                open the marked article (its last line asks whether to leave)\n"
    "  Page Up, Page Down   scroll an article by a page\n"
    "  Home, End            to the start or the end of an article\n"
    "  Esc                  back to the table of contents; there, ask whether to leave\n"
    "                       (Yes leads to the credits); on the credits, end\n"
    "  F2                   save the article being read, articles 1 to 14, as tut<N>.txt\n"
    "                       (article 8 also writes procek.rar, article 11 monitor.rar);\n"
    "                       the editorial, the first entry, saves nothing\n"
    "  1, 2, 3              play song 1, 2 or 3; the songs then follow each other\n"
    "  4                    stop the music\n"
    "  0                    a ball bouncing off every white pixel, on and off\n"
    "  Alt+Enter            window or full screen\n"
    "Mouse: the wheel scrolls (Up, Down: three lines a notch), a left click is Enter,\n"
    "a right click Esc.  The keypad's arrows, Page Up/Down, Home and End act with Num\n"
    "Lock off.\n"
    "On the credits page only Esc acts.\n";

// An argument as it can be shown: control bytes as \xNN.
std::string shown(std::string_view argument) {
    std::string out;
    for (const char c : argument) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
            continue;
        }
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02X", byte);
        out += escape;
    }
    return out;
}

void print_help() {
    std::string folder = "the folder it is started in";
    char here[4096];
    if (getcwd(here, sizeof here) != nullptr) folder += std::string(" (now ") + here + ")";
    std::printf("brenvald: the reader of Brenvald #7, full screen unless --window.\n\n%s\n"
                "Options:\n"
                "  --window             start in a window: at first 640 x 480 times the largest\n"
                "                       whole factor that fits, later the size and place it had\n"
                "                       when the reader last ended ($XDG_CONFIG_HOME/brenvald)\n"
                "  --scale=fill         the picture as large as the screen or the window allows\n"
                "                       at 4:3, sharp (the default)\n"
                "  --scale=whole        whole multiples of 640 x 480 only\n"
                "  --renderer=auto      the GPU where the system has a real one; without one (no\n"
                "                       /dev/dri render node, or OpenGL on a software rasteriser:\n"
                "                       Mesa's llvmpipe or softpipe, SwiftShader) the window\n"
                "                       surface (the default)\n"
                "  --renderer=gpu       an accelerated renderer, even without a GPU\n"
                "  --renderer=software  the window surface, never the GPU\n"
                "                       Without --renderer=gpu or software, SDL_RENDER_DRIVER in\n"
                "                       the environment decides: \"software\" is the window\n"
                "                       surface, another name that renderer.\n"
                "  --help               this text\n"
                "  --version            the version\n\n"
                "%s\n"
                "F2 writes into %s.\n"
                "The music plays with the first sound font that loads of\n"
                "/usr/share/sounds/sf2/default-GM.sf2, TimGM6mb.sf2 and FluidR3_GM.sf2, or, when\n"
                "BRENVALD_SOUND_FONT is set in the environment, of the files it names instead\n"
                "(one, or several separated by ':').\n"
                "What the reader cannot do (no display, no sound, a file not written) is told on\n"
                "stderr; it always ends with exit code 0.\n",
                USAGE, KEYS, folder.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    sdl_platform::open_standard_streams();
    bool windowed = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            print_help();
            return 0;
        }
        if (argument == "--version") {
            std::printf("brenvald %s\n", BRENVALD_VERSION);
            return 0;
        }
        if (argument == "--window") {
            windowed = true;
            continue;
        }
        if (argument == "--scale=fill" || argument == "--scale=whole") {
            sdl_platform::set_scale_rule(argument == "--scale=fill" ? sdl_platform::ScaleRule::fill
                                                                   : sdl_platform::ScaleRule::whole);
            continue;
        }
        if (argument == "--renderer=auto" || argument == "--renderer=gpu" || argument == "--renderer=software") {
            sdl_platform::set_renderer_choice(argument == "--renderer=gpu"        ? sdl_platform::RendererChoice::gpu
                                              : argument == "--renderer=software" ? sdl_platform::RendererChoice::software
                                                                                  : sdl_platform::RendererChoice::automatic);
            continue;
        }
        if (argument.starts_with("--scale") || argument.starts_with("--renderer")) {
            const std::string_view name = argument.substr(0, argument.find('='));
            std::fprintf(stderr, "brenvald: %s takes %s, not '%s'\n%s", std::string(name).c_str(),
                         name == "--scale" ? "fill or whole (--scale=whole)" : "auto, gpu or software (--renderer=gpu)",
                         shown(argument).c_str(), USAGE);
            return 2;
        }
        std::fprintf(stderr, "brenvald: unknown option '%s'\n%s", shown(argument).c_str(), USAGE);
        return 2;
    }
    sdl_platform::set_windowed(windowed);
    sdl_platform::start();
    program_entry();
}
