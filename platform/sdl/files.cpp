// The program's files on the real file system: CreateFileA, WriteFile, CloseHandle and
// DeleteFileA as the program calls them (create or overwrite, one write, close; delete), and
// GetWindowsDirectoryA as a folder private to this process.
//
// Paths are Windows paths: every '\' becomes '/'.  A file is opened without following a
// symbolic link in its last component (a link planted where the reader writes makes the write
// fail instead of overwriting the link's target).  A new file is written where it is; an
// existing regular file is replaced by a new one written beside it, which takes its name
// only when it is whole (its permissions kept; see open_replacement).  A file without its
// owner's write bit counts as read-only, as the read-only attribute on Windows, also when the
// reader runs as root.  A write that does not complete removes what it wrote, so that no
// truncated file is left (an earlier file of that name stays as it was), and says so on stderr.
//
// The Windows directory is a folder made with mkdtemp (mode 0700, with a folder "TEMP") under
// $XDG_RUNTIME_DIR when that is a folder of this user that nobody else may enter, else under
// the temporary directory, named "bvwin.PID.XXXXXX".  Its reader holds a lock (flock) on the
// file "lock" in it while it runs; it is removed on every orderly end, and a folder of that
// name whose lock can be taken (its reader was killed) is removed by the next reader.  A
// process id says nothing across PID namespaces (a container sharing /tmp, `unshare -p`);
// the lock is the kernel's and holds in every one.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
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
constexpr char LOCK_NAME[] = "lock";

struct OpenFile {
    int descriptor = -1;   // -1: a free slot
    std::string path;      // as opened, for removing it again
    std::string shown;     // the name as the reader gave it, in UTF-8
    std::string replacement;   // an existing file's new text is written here, beside it
    dev_t device = 0;          // of the file written (`replacement` when there is one)
    ino_t inode = 0;
    bool failed = false;   // a write failed: the file written is gone already
};

struct FileState {
    std::vector<OpenFile> files;   // handle n is slot n - 1
    pid_t owner = 0;               // the process that made `folder`
    int lock = -1;                 // the folder's lock file, held while `folder` lives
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
    const std::string& name = file.replacement.empty() ? file.path : file.replacement;
    struct stat now {};
    if (lstat(name.c_str(), &now) == 0 && now.st_dev == file.device && now.st_ino == file.inode)
        ::unlink(name.c_str());
}

void write_failed(OpenFile& file, int error) {
    if (file.failed) return;
    file.failed = true;
    remove_written(file);
    sdl_platform::report("could not write " + file.shown + ": " + std::strerror(error) +
                         (file.replacement.empty() ? "; the incomplete file was removed"
                                                   : "; the earlier file stays as it was"));
}

// An existing file is rewritten by writing a new file beside it (".NAME.XXXXXX" in the same
// folder) that takes the old one's name once it is whole: a full disk, a quota or a
// file-size limit leaves the old file as it was.  The old file must be one that
// CREATE_ALWAYS could overwrite: a regular file (no link, no device, no pipe), writable by
// its owner (else it counts as read-only, also for root) and by this process.  The new
// file gets the old one's permissions (without set-id bits: its content is new) and, where
// this process may give them (its own file; any file for root), its owner and group; else
// it is the writer's.  Other hard links of the old file keep the old text, as a copy kept
// under another name keeps it.  The descriptor of the new file, or -1.
int open_replacement(const std::string& path, std::string& replacement) {
    struct stat old {};
    if (lstat(path.c_str(), &old) != 0 || !S_ISREG(old.st_mode) || (old.st_mode & S_IWUSR) == 0) return -1;
    const int probe = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat probed {};
    const bool writable = probe >= 0 && fstat(probe, &probed) == 0 && probed.st_dev == old.st_dev &&
                          probed.st_ino == old.st_ino;
    if (probe >= 0) ::close(probe);
    if (!writable) return -1;
    const std::size_t slash = path.rfind('/');
    const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
    replacement = path.substr(0, name_at) + "." + path.substr(name_at) + ".XXXXXX";
    const int descriptor = mkostemp(replacement.data(), O_CLOEXEC);
    if (descriptor < 0) {
        replacement.clear();
        return -1;
    }
    if (fchown(descriptor, old.st_uid, old.st_gid) != 0 && fchown(descriptor, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // Neither owner nor group can be given: the new file is the writer's.
    }
    if (fchmod(descriptor, old.st_mode & 0777) != 0) {
        // The file keeps mkostemp's 0600: closed to others, never more open than the old one.
    }
    return descriptor;
}

// The new text of an existing file takes its name, now that it is whole.  A name that no
// longer leads to a regular file (a link put there meanwhile) is left alone: the new text
// goes, silently, as if the name had been a link from the start.
void put_replacement_in_place(OpenFile& file) {
    struct stat now {};
    if (lstat(file.path.c_str(), &now) != 0 || !S_ISREG(now.st_mode)) {
        remove_written(file);
        return;
    }
    if (rename(file.replacement.c_str(), file.path.c_str()) != 0) write_failed(file, errno);
}

// ---- the private folder -----------------------------------------------------------------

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

// "bvwin.PID.XXXXXX" (the maker's id, for a person looking; mkdtemp's six letters and
// digits), and nothing else.
bool folder_name_shape(const char* name) {
    const std::size_t prefix = sizeof FOLDER_PREFIX - 1;
    if (std::strncmp(name, FOLDER_PREFIX, prefix) != 0) return false;
    const char* at = name + prefix;
    if (*at < '1' || *at > '9') return false;
    while (*at >= '0' && *at <= '9') ++at;
    if (*at != '.' || at - (name + prefix) > 10) return false;
    ++at;
    for (int i = 0; i < 6; ++i, ++at)
        if (!std::isalnum(static_cast<unsigned char>(*at))) return false;
    return *at == '\0';
}

// Whether the reader that made the folder `name` under `base` (opened as `base_descriptor`)
// is gone: the folder is this user's own (no link), it holds the lock file, and the lock
// can be taken.  A living reader holds it from the moment the file has its name until it
// ends, whatever namespace of processes it runs in; the kernel lets it go when the reader
// dies, however it dies.  On true, `lock` is the open lock file, held: the caller removes
// the folder and then closes it.
bool reader_gone(int base_descriptor, const char* name, int& lock) {
    lock = -1;
    const int folder = openat(base_descriptor, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return false;
    struct stat info {};
    const bool ours = fstat(folder, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid();
    const int file = ours ? openat(folder, LOCK_NAME, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1;
    ::close(folder);
    if (file < 0) return false;
    if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode) || flock(file, LOCK_EX | LOCK_NB) != 0) {
        ::close(file);
        return false;
    }
    lock = file;
    return true;
}

// The folders under `base` that readers of this user left when they were killed.  Only
// names of the private folder's shape are looked at, and a folder goes only when its lock
// could be taken (and so stays taken while it goes: no other reader's sweep and no reader
// starting meanwhile can take it for alive or for its own).
void sweep(const std::string& base) {
    DIR* folder = opendir(base.c_str());
    if (folder == nullptr) return;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(folder))
        if (folder_name_shape(entry->d_name) && base + "/" + entry->d_name != file_state.folder)
            names.push_back(entry->d_name);
    const int base_descriptor = dirfd(folder);
    for (const std::string& name : names) {
        int lock = -1;
        if (!reader_gone(base_descriptor, name.c_str(), lock)) continue;
        remove_tree(base + "/" + name);
        ::close(lock);
    }
    closedir(folder);
}

// The lock that tells other readers this folder is alive: made under a name the sweep
// does not look at, taken, and only then given its name, so that no sweep can find the
// file before it is held.  The folder is this process's alone (0700), nobody else can
// make or rename anything in it.
int take_folder_lock(const std::string& folder) {
    const std::string fresh = folder + "/" + LOCK_NAME + ".new";
    const int file = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0) return -1;
    if (flock(file, LOCK_EX | LOCK_NB) != 0 || rename(fresh.c_str(), (folder + "/" + LOCK_NAME).c_str()) != 0) {
        ::close(file);
        return -1;
    }
    return file;
}

void remove_at_exit() { sdl_platform::remove_private_folder(); }

const std::string& windows_directory() {
    if (file_state.owner == getpid() && !file_state.folder.empty()) return file_state.folder;
    // Nothing made by this process yet (a forked child does not own its parent's folder).
    file_state.owner = 0;
    file_state.folder.clear();
    if (file_state.lock >= 0) ::close(file_state.lock);   // the parent's, in a forked child
    file_state.lock = -1;
    const std::string base = folder_base();
    sweep(base);
    std::string pattern = base + "/" + FOLDER_PREFIX + std::to_string(getpid()) + ".XXXXXX";
    const bool too_long = pattern.size() > FOLDER_LIMIT;
    const bool made = !too_long && mkdtemp(pattern.data()) != nullptr;
    const int error = too_long ? ENAMETOOLONG : errno;
    if (made) file_state.lock = take_folder_lock(pattern);
    if (!made || file_state.lock < 0 || mkdir((pattern + "/TEMP").c_str(), 0700) != 0) {
        const int why = made ? errno : error;
        if (made) remove_tree(pattern);
        if (file_state.lock >= 0) ::close(file_state.lock);
        file_state.lock = -1;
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
    // Let go of the lock only once the folder is gone: a sweep never meets a folder half removed.
    if (file_state.owner == getpid() && file_state.lock >= 0) ::close(file_state.lock);
    if (file_state.owner == getpid()) file_state.lock = -1;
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
    // A new file is made new; an existing one gets a new file beside it that replaces it
    // when whole (open_replacement says which files may be replaced).
    std::string replacement;
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0 && errno == EEXIST) descriptor = open_replacement(path, replacement);
    if (descriptor < 0) return INVALID_HANDLE_VALUE;
    struct stat opened {};
    fstat(descriptor, &opened);
    std::size_t slot = 0;
    while (slot < file_state.files.size() && file_state.files[slot].descriptor >= 0) ++slot;
    if (slot == file_state.files.size()) file_state.files.emplace_back();
    file_state.files[slot] =
        OpenFile{descriptor, path, shown_name(path.c_str()), replacement, opened.st_dev, opened.st_ino, false};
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
    if (!file->failed && !file->replacement.empty()) put_replacement_in_place(*file);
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
