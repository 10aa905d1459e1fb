// The program's files on the real file system: CreateFileA, WriteFile, CloseHandle and
// DeleteFileA as the program calls them (create or overwrite, one write, close; delete), and
// GetWindowsDirectoryA as a folder private to this process.
//
// Paths are Windows paths: every '\' becomes '/'.  A file is opened without following a
// symbolic link in its last component (a link planted where the reader writes makes the write
// fail instead of overwriting the link's target), and an existing regular file keeps its
// inode, its links and its permissions: it is truncated and rewritten, as CREATE_ALWAYS
// does.  A file without its owner's write bit counts as read-only, as the read-only attribute
// on Windows, also when the reader runs as root.  A write that does not complete removes the
// file again, so that no truncated file is left, and says so on stderr.
//
// The Windows directory is a folder made with mkdtemp (mode 0700, with a folder "TEMP") under
// $XDG_RUNTIME_DIR when that is a folder of this user that nobody else may enter, else under
// the temporary directory.  Its name carries the id and the start time of the process that
// made it ("bvwin.PID.START.XXXXXX"); it is removed on every orderly end, and a folder of
// that name whose process is gone (a reader that was killed) is removed by the next reader.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sdl/sdl_platform.h"
#include "platform/winapi/cp1250.h"

namespace {

// The longest Windows directory the program's buffers take, with its song names behind it.
constexpr std::size_t FOLDER_LIMIT = 200;
constexpr char FOLDER_PREFIX[] = "bvwin.";

struct OpenFile {
    int descriptor = -1;   // -1: a free slot
    std::string path;      // as opened, for removing it again
    std::string shown;     // the name as the reader gave it, in UTF-8
    dev_t device = 0;
    ino_t inode = 0;
    bool failed = false;   // a write failed: the file is gone already
};

struct FileState {
    std::vector<OpenFile> files;   // handle n is slot n - 1
    pid_t owner = 0;               // the process that made `folder`
    std::string folder;            // the Windows directory; empty until made
    bool exit_hook = false;
    bool folder_failure_told = false;
    bool runtime_told = false;
};

FileState file_state;

HANDLE handle_of(std::size_t slot) { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(slot + 1) << 4); }

OpenFile* open_file(HANDLE handle) {
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    if (value == 0 || (value & 0xF) != 0) return nullptr;
    const std::size_t slot = (value >> 4) - 1;
    if (slot >= file_state.files.size() || file_state.files[slot].descriptor < 0) return nullptr;
    return &file_state.files[slot];
}

std::string shown_name(const char* name) { return winapi::utf8_from_cp1250(name); }

// Removes the file `file` wrote to, when the name still leads to that very file.
void remove_written(const OpenFile& file) {
    struct stat now {};
    if (lstat(file.path.c_str(), &now) == 0 && now.st_dev == file.device && now.st_ino == file.inode)
        ::unlink(file.path.c_str());
}

void write_failed(OpenFile& file, int error) {
    if (file.failed) return;
    file.failed = true;
    remove_written(file);
    sdl_platform::report("could not write " + file.shown + ": " + std::strerror(error) +
                         "; the incomplete file was removed");
}

// ---- the private folder -----------------------------------------------------------------

// The start time of a process (clock ticks after boot, field 22 of /proc/PID/stat); 0 when
// it cannot be read (no such process).
unsigned long long start_time(long pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) return 0;
    char line[1024] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    const char* after_name = read ? std::strrchr(line, ')') : nullptr;
    if (after_name == nullptr) return 0;
    unsigned long long start = 0;
    // Fields 3 to 21 skipped, 22 taken.
    if (std::sscanf(after_name + 1,
                    " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                    &start) != 1)
        return 0;
    return start;
}

bool has_blank(const std::string& text) {
    for (const char c : text)
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') return true;
    return false;
}

// A folder to make the private folder in: absolute, free of blanks (the song's path goes
// into an MCI command), short enough, a folder this process may write in.
bool usable_base(const std::string& base) {
    if (base.empty() || base[0] != '/' || has_blank(base) || base.size() > FOLDER_LIMIT - 40) return false;
    struct stat info {};
    return stat(base.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && access(base.c_str(), W_OK | X_OK) == 0;
}

// $XDG_RUNTIME_DIR is trusted only as a real folder of this user that nobody else may enter.
bool private_to_user(const std::string& base) {
    struct stat info {};
    return lstat(base.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 077) == 0;
}

std::string temporary_base() {
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && usable_base(tmpdir)) return tmpdir;
    return "/tmp";
}

std::string folder_base() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] != '\0') {
        const bool closed = private_to_user(runtime);
        if (closed && usable_base(runtime)) return runtime;
        if (!file_state.runtime_told) {
            file_state.runtime_told = true;
            sdl_platform::report(std::string("XDG_RUNTIME_DIR (") + runtime + ") " +
                                 (closed ? "cannot hold the song files (too long, with blanks, or not writable)"
                                         : "is not a folder of this user closed to others") +
                                 "; the song files go under " + temporary_base() + " instead");
        }
    }
    return temporary_base();
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    std::remove(path);
    return 0;
}

// Removes a folder and what it holds; links inside are removed, never followed.
void remove_tree(const std::string& path) { nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

// "bvwin.PID.START.XXXXXX": the owner's id and start time, when `name` has that shape.
bool parse_folder_name(const char* name, long& pid, unsigned long long& start) {
    const std::size_t prefix = sizeof FOLDER_PREFIX - 1;
    if (std::strncmp(name, FOLDER_PREFIX, prefix) != 0) return false;
    char* end = nullptr;
    const char* digits = name + prefix;
    if (*digits < '0' || *digits > '9') return false;
    pid = std::strtol(digits, &end, 10);
    if (*end != '.' || end[1] < '0' || end[1] > '9') return false;
    start = std::strtoull(end + 1, &end, 10);
    if (*end != '.' || std::strlen(end + 1) != 6) return false;
    return pid > 0;
}

// The folders under `base` that readers of this user left when they were killed: named for
// a process that is gone (or whose id now belongs to a process started at another time).
// Only names of that shape are looked at, and only folders of this user are removed.
void sweep(const std::string& base) {
    DIR* folder = opendir(base.c_str());
    if (folder == nullptr) return;
    std::vector<std::string> left;
    while (const dirent* entry = readdir(folder)) {
        long pid = 0;
        unsigned long long start = 0;
        if (!parse_folder_name(entry->d_name, pid, start) || pid == getpid()) continue;
        // Without a start time in the name (no /proc where it was made), the id alone.
        const bool running = start != 0 ? start_time(pid) == start : kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
        if (running) continue;
        left.push_back(base + "/" + entry->d_name);
    }
    closedir(folder);
    for (const std::string& path : left) {
        struct stat info {};
        if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid()) remove_tree(path);
    }
}

void remove_at_exit() { sdl_platform::remove_private_folder(); }

const std::string& windows_directory() {
    if (file_state.owner == getpid() && !file_state.folder.empty()) return file_state.folder;
    // Nothing made by this process yet (a forked child does not own its parent's folder).
    file_state.owner = 0;
    file_state.folder.clear();
    const std::string base = folder_base();
    sweep(base);
    std::string pattern =
        base + "/" + FOLDER_PREFIX + std::to_string(getpid()) + "." + std::to_string(start_time(getpid())) + ".XXXXXX";
    const bool too_long = pattern.size() > FOLDER_LIMIT;
    const bool made = !too_long && mkdtemp(pattern.data()) != nullptr;
    const int error = too_long ? ENAMETOOLONG : errno;
    if (!made || mkdir((pattern + "/TEMP").c_str(), 0700) != 0) {
        const int why = made ? errno : error;
        if (made) remove_tree(pattern);
        if (!file_state.folder_failure_told) {
            file_state.folder_failure_told = true;
            sdl_platform::report("cannot make a private folder under " + base + " (" + std::strerror(why) +
                                 "): no music");
        }
        return file_state.folder;
    }
    file_state.folder = pattern;
    file_state.owner = getpid();
    if (!file_state.exit_hook) file_state.exit_hook = std::atexit(remove_at_exit) == 0;
    return file_state.folder;
}

}  // namespace

namespace sdl_platform {

std::string posix_path(const char* windows_path) {
    std::string path = windows_path == nullptr ? "" : windows_path;
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

void remove_private_folder() {
    if (file_state.owner == getpid() && !file_state.folder.empty()) remove_tree(file_state.folder);
    file_state.owner = 0;
    file_state.folder.clear();
}

}  // namespace sdl_platform

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
    const std::string& path = windows_directory();
    if (path.empty()) return 0;
    if (buffer == nullptr || size < path.size() + 1) return static_cast<UINT>(path.size() + 1);
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<UINT>(path.size());
}

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD, SECURITY_ATTRIBUTES* security, DWORD creation, DWORD,
                   HANDLE template_file) {
    // What the program asks for: create or overwrite a file to write it.
    if (name == nullptr || name[0] == '\0' || security != nullptr || template_file != nullptr ||
        creation != CREATE_ALWAYS || (access & GENERIC_WRITE) == 0)
        return INVALID_HANDLE_VALUE;
    const std::string path = sdl_platform::posix_path(name);
    // A new file is made new; an existing one must be a regular file (no link, no device,
    // no pipe), writable by its owner, and is then truncated.
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0 && errno == EEXIST) {
        descriptor = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat info {};
        if (descriptor >= 0 && (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) ||
                                (info.st_mode & S_IWUSR) == 0 || ftruncate(descriptor, 0) != 0 ||
                                fcntl(descriptor, F_SETFL, 0) != 0)) {
            ::close(descriptor);
            descriptor = -1;
        }
    }
    if (descriptor < 0) return INVALID_HANDLE_VALUE;
    struct stat opened {};
    fstat(descriptor, &opened);
    std::size_t slot = 0;
    while (slot < file_state.files.size() && file_state.files[slot].descriptor >= 0) ++slot;
    if (slot == file_state.files.size()) file_state.files.emplace_back();
    file_state.files[slot] = OpenFile{descriptor, path, shown_name(path.c_str()), opened.st_dev, opened.st_ino, false};
    return handle_of(slot);
}

BOOL WriteFile(HANDLE handle, LPCVOID data, DWORD length, LPDWORD written, OVERLAPPED* overlapped) {
    if (written != nullptr) *written = 0;
    OpenFile* file = open_file(handle);
    if (file == nullptr || overlapped != nullptr || (data == nullptr && length > 0) || file->failed) return FALSE;
    const auto* bytes = static_cast<const unsigned char*>(data);
    DWORD done = 0;
    while (done < length) {
        const ssize_t step = ::write(file->descriptor, bytes + done, length - done);
        if (step < 0 && errno == EINTR) continue;
        if (step <= 0) {
            // A full disk, a quota, a file-size limit: what was written goes again.
            write_failed(*file, step < 0 ? errno : ENOSPC);
            if (written != nullptr) *written = done;
            return FALSE;
        }
        done += static_cast<DWORD>(step);
    }
    if (written != nullptr) *written = done;
    return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
    OpenFile* file = open_file(handle);
    if (file == nullptr) return FALSE;
    // Some file systems report a failed write only when the file is closed.
    if (::close(file->descriptor) != 0 && errno != EINTR) write_failed(*file, errno);
    *file = OpenFile{};
    return TRUE;
}

BOOL DeleteFileA(LPCSTR name) {
    if (name == nullptr) return FALSE;
    const std::string path = sdl_platform::posix_path(name);
    struct stat info {};
    // A link is removed itself (unlink never follows it); a folder or a read-only file stays.
    if (lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return FALSE;
    if (S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0) return FALSE;
    return ::unlink(path.c_str()) == 0 ? TRUE : FALSE;
}
