// The song player: three songs written to temporary MIDI files and played in a cycle
// through MCI command strings sent for the alias bvsong.
#pragma once

#include <cstdint>

constexpr std::uint32_t PATH_BUFFER_SIZE = 256;

struct MusicPlayer {
    char windows_directory[PATH_BUFFER_SIZE];
    char open_command[PATH_BUFFER_SIZE];
    std::uint32_t digit_index;   // position of the song digit in SongPath
};

extern MusicPlayer music_player;

// Full path of the current song file; the digit before ".mid" selects the song.
extern char SongPath[PATH_BUFFER_SIZE];

// 1 when the next frame must open and start the song SongPath names.
extern std::uint8_t song_pending;

void write_song_files();
void open_song(const char* path);
void close_song();
void pause_song();
void resume_song();
void choose_song(std::uint32_t song);
void next_song();
void delete_song_files();
