#include "music/player.h"

#include "files/files.h"
#include "platform/win32.h"
#include "reader/content.h"
#include "shell/app.h"

#include <initializer_list>

MusicPlayer music_player;
char SongPath[PATH_BUFFER_SIZE];
std::uint8_t song_pending = 1;

namespace {

constexpr char SONG_FOLDER[] = "\\TEMP\\";
constexpr char SONG_NAME[] = "VRAX1.mid";
constexpr char OPEN_PREFIX[] = "open ";
constexpr char OPEN_SUFFIX[] = " alias bvsong";

// Appends text at the NUL of buffer; false (and nothing appended) when it would not fit.
bool append(char* buffer, const char* text) {
    std::uint32_t end = 0;
    while (buffer[end] != '\0') ++end;
    std::uint32_t length = 0;
    while (text[length] != '\0') ++length;
    if (end + length >= PATH_BUFFER_SIZE) return false;
    for (std::uint32_t i = 0; i <= length; ++i) buffer[end + i] = text[i];
    return true;
}

void send(const char* command) { mciSendStringA(command, nullptr, 0, MainWindow); }

void set_digit(char digit) {
    if (music_player.digit_index != 0) SongPath[music_player.digit_index] = digit;
}

}  // namespace

void write_song_files() {
    // GetWindowsDirectoryA answers with the length it needs when the buffer is too small
    // and writes nothing then; a directory that leaves no room for the song's name, or for
    // the open command around it, gives no song file at all and the reader stays silent.
    const UINT length = GetWindowsDirectoryA(music_player.windows_directory, PATH_BUFFER_SIZE);
    if (length == 0 || length >= PATH_BUFFER_SIZE) return;
    SongPath[0] = '\0';
    if (!append(SongPath, music_player.windows_directory) || !append(SongPath, SONG_FOLDER) ||
        !append(SongPath, SONG_NAME)) {
        SongPath[0] = '\0';
        return;
    }
    std::uint32_t end = 0;
    while (SongPath[end] != '\0') ++end;
    if (sizeof OPEN_PREFIX - 1 + end + sizeof OPEN_SUFFIX - 1 >= PATH_BUFFER_SIZE) {
        SongPath[0] = '\0';
        return;
    }
    music_player.digit_index = end - 5;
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
    if (!append(music_player.open_command, path)) music_player.open_command[0] = '\0';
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
