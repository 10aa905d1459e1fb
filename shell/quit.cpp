// The way out, from wherever the program decides to end.
#include "music/player.h"
#include "shell/shared.h"

void quit_now() {
    close_song();
    delete_song_files();
    ExitProcess(0);
}
