// Files in the page's memory (Emscripten's in-memory file system) under the program's
// Windows file calls.  The Windows directory is C:\WINDOWS (with its TEMP folder), where the
// songs go; a file the program writes into its working folder (an article saved with F2, an
// archive) is handed to the browser as a download when it is closed, byte for byte, in the
// order the program closes them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/web/page.h"
#include "platform/web/web_platform.h"

namespace {

constexpr char WINDOWS_DIRECTORY[] = "C:\\WINDOWS";
constexpr DWORD CREATE_NEW_DISPOSITION = 1;
constexpr DWORD OPEN_EXISTING_DISPOSITION = 3;
constexpr DWORD OPEN_ALWAYS_DISPOSITION = 4;
constexpr DWORD TRUNCATE_EXISTING_DISPOSITION = 5;
constexpr std::size_t HANDLE_COUNT = 16;

struct OpenFile {
    bool open = false;
    int descriptor = -1;
    std::string path;         // in the page's file system
    std::string name;         // the name the download gets
    bool download = false;    // in the working folder
};

struct FileState {
    OpenFile files[HANDLE_COUNT];
    std::string working_folder;
};

FileState file_state;

// Handles are small odd numbers, so that neither null nor INVALID_HANDLE_VALUE is one.
HANDLE handle_of(std::size_t slot) { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x101 + 2 * slot)); }

OpenFile* file_of(HANDLE handle) {
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    if (value < 0x101 || (value - 0x101) % 2 != 0) return nullptr;
    const std::size_t slot = (value - 0x101) / 2;
    if (slot >= HANDLE_COUNT || !file_state.files[slot].open) return nullptr;
    return &file_state.files[slot];
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return file_state.working_folder;
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void hand_out(const OpenFile& file) {
    std::FILE* stream = std::fopen(file.path.c_str(), "rb");
    if (stream == nullptr) return;
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, stream)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(stream);
    web_download(file.name.c_str(), bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

}  // namespace

namespace web_platform {

void prepare_folders() {
    mkdir(posix_path(WINDOWS_DIRECTORY).c_str(), 0700);
    mkdir((posix_path(WINDOWS_DIRECTORY) + "/TEMP").c_str(), 0700);
    char folder[512] = {};
    file_state.working_folder = getcwd(folder, sizeof folder) != nullptr ? folder : "/";
}

std::string posix_path(const char* windows_path) {
    if (windows_path == nullptr) return {};
    std::string path = windows_path;
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    if (drive) path = path.size() == 2 ? std::string("\\") : path.substr(2);
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

}  // namespace web_platform

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
    constexpr UINT LENGTH = sizeof WINDOWS_DIRECTORY - 1;
    // Too small a buffer gets nothing and learns the size it needs, NUL included.
    if (buffer == nullptr || size <= LENGTH) return LENGTH + 1;
    std::memcpy(buffer, WINDOWS_DIRECTORY, LENGTH + 1);
    return LENGTH;
}

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD, SECURITY_ATTRIBUTES*, DWORD creation, DWORD, HANDLE) {
    if (name == nullptr || *name == '\0') return INVALID_HANDLE_VALUE;
    std::size_t slot = 0;
    while (slot < HANDLE_COUNT && file_state.files[slot].open) ++slot;
    if (slot == HANDLE_COUNT) return INVALID_HANDLE_VALUE;
    const bool reads = (access & GENERIC_READ) != 0;
    const bool writes = (access & GENERIC_WRITE) != 0;
    int flags = reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
    switch (creation) {
        case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
        case CREATE_NEW_DISPOSITION: flags |= O_CREAT | O_EXCL; break;
        case OPEN_EXISTING_DISPOSITION: break;
        case OPEN_ALWAYS_DISPOSITION: flags |= O_CREAT; break;
        case TRUNCATE_EXISTING_DISPOSITION: flags |= O_TRUNC; break;
        default: return INVALID_HANDLE_VALUE;
    }
    OpenFile& file = file_state.files[slot];
    file = OpenFile{};
    file.path = web_platform::posix_path(name);
    file.descriptor = ::open(file.path.c_str(), flags, 0644);
    if (file.descriptor < 0) return INVALID_HANDLE_VALUE;
    file.open = true;
    file.name = name_of(file.path);
    file.download = writes && folder_of(file.path) == file_state.working_folder;
    return handle_of(slot);
}

BOOL WriteFile(HANDLE handle, LPCVOID data, DWORD length, LPDWORD written, OVERLAPPED*) {
    if (written != nullptr) *written = 0;
    OpenFile* file = file_of(handle);
    if (file == nullptr || (data == nullptr && length > 0)) return FALSE;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    DWORD done = 0;
    while (done < length) {
        const ssize_t wrote = ::write(file->descriptor, bytes + done, length - done);
        if (wrote <= 0) break;
        done += static_cast<DWORD>(wrote);
    }
    if (written != nullptr) *written = done;
    return done == length ? TRUE : FALSE;
}

BOOL CloseHandle(HANDLE handle) {
    OpenFile* file = file_of(handle);
    if (file == nullptr) return FALSE;
    ::close(file->descriptor);
    file->open = false;
    if (file->download) hand_out(*file);
    return TRUE;
}

BOOL DeleteFileA(LPCSTR name) {
    if (name == nullptr) return FALSE;
    return ::unlink(web_platform::posix_path(name).c_str()) == 0 ? TRUE : FALSE;
}
