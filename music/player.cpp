#include "music/player.h"

#include <initializer_list>

#include "files/files.h"
#include "platform/win32.h"
#include "reader/content.h"
#include "shell/shared.h"

MusicPlayer music_player;
char SongPath[PATH_BUFFER_SIZE];
std::uint8_t song_pending = 1;

namespace {

constexpr char SONG_FOLDER[] = "\\TEMP\\";
constexpr char SONG_NAME[] = "VRAX1.mid";
constexpr char OPEN_PREFIX[] = "open ";
constexpr char OPEN_SUFFIX[] = " alias bvsong";

// The longest Windows directory the 256-byte buffers hold: the song path adds
// "\TEMP\VRAX1.mid" (15) and the open command "open " (5) and " alias bvsong" (13), and a NUL.
constexpr std::uint32_t WINDOWS_DIRECTORY_LIMIT = PATH_BUFFER_SIZE - 5 - 15 - 13 - 1;

// Appends text at the NUL of buffer; the callers keep within PATH_BUFFER_SIZE.
char* append(char* buffer, const char* text) {
    while (*buffer != '\0') ++buffer;
    while ((*buffer = *text) != '\0') {
        ++buffer;
        ++text;
    }
    return buffer;
}

void send(const char* command) { mciSendStringA(command, nullptr, 0, MainWindow); }

void set_digit(char digit) {
    if (music_player.digit_index != 0) SongPath[music_player.digit_index] = digit;
}

}  // namespace

void write_song_files() {
    // A directory the buffers cannot hold (GetWindowsDirectoryA then answers with the size it
    // needs and writes nothing) gives no song file at all: every open fails, the reader is silent.
    const UINT length = GetWindowsDirectoryA(music_player.windows_directory, PATH_BUFFER_SIZE);
    if (length == 0 || length > WINDOWS_DIRECTORY_LIMIT) return;
    SongPath[0] = '\0';
    append(SongPath, music_player.windows_directory);
    append(SongPath, SONG_FOLDER);
    const char* end = append(SongPath, SONG_NAME);
    music_player.digit_index = static_cast<std::uint32_t>(end - SongPath) - 5;
    for (std::uint32_t song = 0; song < SONG_COUNT; ++song) {
        set_digit(static_cast<char>('1' + song));
        const ContentBlock& block = issue_content.songs[song];
        store_file(SongPath, block.bytes, block_length(block));
    }
    set_digit('1');
}

void open_song(const char* path) {
    music_player.open_command[0] = '\0';
    append(music_player.open_command, OPEN_PREFIX);
    append(music_player.open_command, path);
    append(music_player.open_command, OPEN_SUFFIX);
    send("stop bvsong");
    send("close bvsong");
    send(music_player.open_command);
    send("seek bvsong to start");
    send("play bvsong notify");
}

void close_song() {
    send("stop bvsong");
    send("close bvsong");
}

void pause_song() { send("pause bvsong"); }

void resume_song() { send("play bvsong notify"); }

void choose_song(std::uint32_t song) {
    set_digit(static_cast<char>('0' + song));
    close_song();
    song_pending = 1;
}

void next_song() {
    close_song();
    song_pending = 1;
    if (music_player.digit_index == 0) return;
    char& digit = SongPath[music_player.digit_index];
    digit = digit == '1' ? '2' : digit == '2' ? '3' : '1';
}

void delete_song_files() {
    if (music_player.digit_index == 0) return;
    for (char digit : {'1', '2', '3'}) {
        set_digit(digit);
        DeleteFileA(SongPath);
    }
}
