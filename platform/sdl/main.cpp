// The reader on a Linux desktop.
#define SDL_MAIN_HANDLED
#include "platform/sdl/sdl_platform.h"
#include "shell/app.h"

int main() {
    sdl_platform::start();
    program_entry();
}
