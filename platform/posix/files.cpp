// Files on the POSIX file system under the program's Windows file calls.
#include "platform/posix/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace posix_files {
namespace {

struct OpenFile {
    int descriptor = -1;
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    DWORD access = 0;
    DWORD share = 0;
};

struct PrivateFolder {
    pid_t owner = 0;          // process that made it; 0 when there is none
    std::string root;         // the folder mkdtemp made
    std::string owner_link;   // beside it: bvwin.PID.XXXXXX, a link to it naming its maker
    std::string path;         // root plus nested folders: the Windows directory
    std::uint32_t wanted_length = 0;
    bool exit_hook_installed = false;
};

struct FileState {
    std::map<std::uintptr_t, OpenFile> handles;
    std::uintptr_t next_handle = 1;
    DWORD error = 0;
    CallObserver observer = nullptr;
    CallObserver violation_observer = nullptr;
    std::uintptr_t closed_below = 0;   // handles below next_handle not in `handles` were closed
    PrivateFolder folder;
    pid_t handles_owner = 0;
};

FileState& state() {
    static FileState instance;
    return instance;
}

void tell(const std::string& line) {
    if (state().observer != nullptr) {
        state().observer(line);
    }
}

void misuse(const std::string& what) {
    if (state().violation_observer != nullptr) {
        state().violation_observer(what);
    }
}

// A handle this process was given and has closed since.
bool was_closed(HANDLE handle) {
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    if (value < 0x100 || value % 4 != 0) {
        return false;
    }
    const std::uintptr_t number = (value - 0x100) / 4;
    return number >= 1 && number < state().next_handle && state().handles.count(number) == 0;
}

std::string hex(std::uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

std::string handle_name(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE) {
        return "invalid";
    }
    if (handle == nullptr) {
        return "null";
    }
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    if (value % 4 == 0 && value >= 0x100) {
        return "file#" + std::to_string((value - 0x100) / 4);
    }
    return hex(value);
}

HANDLE make_handle(std::uintptr_t number) {
    return reinterpret_cast<HANDLE>(0x100 + number * 4);
}

// A forked child inherits the parent's table but not its right to the handles' meaning:
// it starts with none.
void forget_inherited() {
    FileState& s = state();
    if (s.handles_owner != getpid()) {
        for (auto& [number, file] : s.handles) {
            ::close(file.descriptor);
        }
        s.handles.clear();
        s.handles_owner = getpid();
    }
}

bool has_blank(const std::string& text) {
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            return true;
        }
    }
    return false;
}

bool usable_base(const std::string& base) {
    if (base.empty() || base[0] != '/' || has_blank(base)) {
        return false;
    }
    struct stat info {};
    if (stat(base.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return false;
    }
    return access(base.c_str(), W_OK | X_OK) == 0;
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    std::remove(path);
    return 0;
}

void remove_tree(const std::string& path) {
    if (!path.empty()) {
        nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    }
}

bool make_folder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0) {
        return false;
    }
    return chmod(path.c_str(), 0700) == 0;
}

// The folder mkdtemp makes is base + "/bv" + padding + six random characters: short, so
// that short Windows directories can be had too.
constexpr std::size_t ROOT_NAME_MINIMUM = 2 + 6;
constexpr std::size_t NAME_LIMIT = 200;   // the longest name this code gives a folder

// Nested folders below root so that the whole path is exactly `length` characters long.
// Each step adds "/" and a name of at most NAME_LIMIT characters; no step adds fewer than 2.
bool grow_to_length(const std::string& root, std::uint32_t length, std::string& path) {
    path = root;
    if (length == 0 || length == root.size()) {
        return true;
    }
    if (length < root.size() + 2) {
        return false;
    }
    std::size_t remaining = length - root.size();
    unsigned level = 0;
    while (remaining > 0) {
        std::size_t step = remaining > NAME_LIMIT + 1 ? NAME_LIMIT + 1 : remaining;
        if (remaining - step == 1) {
            step -= 1;
        }
        std::string name = "w" + std::to_string(level++);
        name.resize(step - 1, 'w');
        path += "/" + name;
        if (!make_folder(path)) {
            return false;
        }
        remaining -= step;
    }
    return true;
}

// How many characters of padding the root's name gets for a Windows directory of `length`
// characters under `base`: as many as fit, leaving the rest (none, or 2 or more) to nested
// folders.  False when the length is too short to be made there.
bool root_padding(const std::string& base, std::uint32_t length, std::size_t& padding) {
    padding = 0;
    if (length == 0) {
        return true;
    }
    const std::size_t shortest = base.size() + 1 + ROOT_NAME_MINIMUM;
    if (length < shortest) {
        return false;
    }
    const std::size_t extra = length - shortest;
    padding = extra < NAME_LIMIT - ROOT_NAME_MINIMUM ? extra : NAME_LIMIT - ROOT_NAME_MINIMUM;
    if (extra - padding == 1) {
        padding -= 1;
    }
    return true;
}

bool make_private_folder(const std::string& base, PrivateFolder& folder) {
    std::size_t padding = 0;
    if (!root_padding(base, folder.wanted_length, padding)) {
        return false;
    }
    std::string pattern = base + "/bv" + std::string(padding, 'w') + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        return false;
    }
    chmod(pattern.c_str(), 0700);
    // The maker's id goes into a link beside the folder, so that what a killed process
    // left can be found by its id (remove_private_folders_of).
    const std::string link =
        base + "/bvwin." + std::to_string(getpid()) + "." + pattern.substr(pattern.size() - 6);
    if (symlink(pattern.c_str(), link.c_str()) != 0) {
        remove_tree(pattern);
        return false;
    }
    std::string path;
    if (!grow_to_length(pattern, folder.wanted_length, path) || !make_folder(path + "/TEMP")) {
        remove_tree(pattern);
        ::unlink(link.c_str());
        return false;
    }
    folder.root = pattern;
    folder.owner_link = link;
    folder.path = path;
    folder.owner = getpid();
    return true;
}

void remove_at_exit() {
    remove_private_folder();
}

bool share_allows(const OpenFile& existing, DWORD access, DWORD share) {
    if ((access & GENERIC_WRITE) != 0 && (existing.share & FILE_SHARE_WRITE) == 0) {
        return false;
    }
    if ((access & GENERIC_READ) != 0 && (existing.share & FILE_SHARE_READ) == 0) {
        return false;
    }
    if ((existing.access & GENERIC_WRITE) != 0 && (share & FILE_SHARE_WRITE) == 0) {
        return false;
    }
    if ((existing.access & GENERIC_READ) != 0 && (share & FILE_SHARE_READ) == 0) {
        return false;
    }
    return true;
}

const OpenFile* holder_of(dev_t device, ino_t inode) {
    for (const auto& [number, file] : state().handles) {
        if (file.device == device && file.inode == inode) {
            return &file;
        }
    }
    return nullptr;
}

bool read_only(const struct stat& info) {
    return (info.st_mode & S_IWUSR) == 0;
}

DWORD error_from_errno(int code) {
    switch (code) {
        case ENOENT:
            return ERROR_PATH_NOT_FOUND_CODE;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND_CODE;
        case EEXIST:
            return ERROR_FILE_EXISTS_CODE;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
            return ERROR_ACCESS_DENIED_CODE;
        default:
            return ERROR_ACCESS_DENIED_CODE;
    }
}

HANDLE fail(DWORD error) {
    state().error = error;
    return INVALID_HANDLE_VALUE;
}

HANDLE open_file(const std::string& path, DWORD access, DWORD share, DWORD creation, DWORD flags) {
    if ((access & ~(GENERIC_READ | GENERIC_WRITE)) != 0 ||
        (share & ~(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE_FLAG)) != 0 || path.empty()) {
        return fail(ERROR_INVALID_PARAMETER_CODE);
    }
    struct stat info {};
    const bool exists = stat(path.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        return fail(ERROR_ACCESS_DENIED_CODE);
    }
    const bool writing = (access & GENERIC_WRITE) != 0;
    int open_flags = 0;
    switch (creation) {
        case CREATE_NEW_DISPOSITION:
            if (exists) {
                return fail(ERROR_FILE_EXISTS_CODE);
            }
            open_flags = O_CREAT | O_EXCL;
            break;
        case CREATE_ALWAYS:
            if (exists && read_only(info)) {
                return fail(ERROR_ACCESS_DENIED_CODE);
            }
            open_flags = O_CREAT | O_TRUNC;
            break;
        case OPEN_EXISTING_DISPOSITION:
            if (!exists) {
                return fail(ERROR_FILE_NOT_FOUND_CODE);
            }
            if (writing && read_only(info)) {
                return fail(ERROR_ACCESS_DENIED_CODE);
            }
            break;
        case OPEN_ALWAYS_DISPOSITION:
            if (exists && writing && read_only(info)) {
                return fail(ERROR_ACCESS_DENIED_CODE);
            }
            open_flags = O_CREAT;
            break;
        case TRUNCATE_EXISTING_DISPOSITION:
            if (!exists) {
                return fail(ERROR_FILE_NOT_FOUND_CODE);
            }
            if (!writing) {
                return fail(ERROR_INVALID_PARAMETER_CODE);
            }
            if (read_only(info)) {
                return fail(ERROR_ACCESS_DENIED_CODE);
            }
            open_flags = O_TRUNC;
            break;
        default:
            return fail(ERROR_INVALID_PARAMETER_CODE);
    }
    if (exists) {
        const OpenFile* holder = holder_of(info.st_dev, info.st_ino);
        if (holder != nullptr && !share_allows(*holder, access, share)) {
            return fail(ERROR_SHARING_VIOLATION_CODE);
        }
    }
    if ((access & GENERIC_READ) != 0 && writing) {
        open_flags |= O_RDWR;
    } else if (writing) {
        open_flags |= O_WRONLY;
    } else {
        open_flags |= O_RDONLY;
    }
    // Truncation needs write access on POSIX; on Windows CREATE_ALWAYS truncates whatever
    // the access asked for.
    if ((open_flags & O_TRUNC) != 0 && !writing) {
        open_flags = (open_flags & ~O_RDONLY) | O_RDWR;
    }
    const mode_t mode = (flags & FILE_ATTRIBUTE_READONLY_FLAG) != 0 ? 0444 : 0666;
    const int descriptor = ::open(path.c_str(), open_flags | O_CLOEXEC, mode);
    if (descriptor < 0) {
        return fail(error_from_errno(errno));
    }
    struct stat opened {};
    fstat(descriptor, &opened);
    FileState& s = state();
    const std::uintptr_t number = s.next_handle++;
    s.handles[number] = OpenFile{descriptor, path, opened.st_dev, opened.st_ino, access, share};
    s.error = exists && (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS_DISPOSITION) ? ERROR_ALREADY_EXISTS_CODE
                                                                                            : ERROR_SUCCESS_CODE;
    return make_handle(number);
}

OpenFile* find_handle(HANDLE handle) {
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    if (value < 0x100 || value % 4 != 0) {
        return nullptr;
    }
    auto found = state().handles.find((value - 0x100) / 4);
    return found == state().handles.end() ? nullptr : &found->second;
}

}  // namespace

std::string quote(const char* text, std::size_t length) {
    std::string out = "\"";
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        }
    }
    out += "\"";
    return out;
}

std::string quote(const std::string& text) {
    return quote(text.data(), text.size());
}

std::string translate_path(const char* windows_path) {
    std::string path = windows_path == nullptr ? "" : windows_path;
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    return path;
}

void set_windows_directory_length(std::uint32_t length) {
    state().folder.wanted_length = length;
}

const std::string& windows_directory() {
    PrivateFolder& folder = state().folder;
    if (folder.owner == getpid() && !folder.path.empty()) {
        return folder.path;
    }
    // Nothing made yet by this process (or only by the parent of a forked child).
    folder.owner = 0;
    folder.root.clear();
    folder.owner_link.clear();
    folder.path.clear();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string runtime_base = runtime == nullptr ? "" : runtime;
    bool made = false;
    if (usable_base(runtime_base)) {
        made = make_private_folder(runtime_base, folder);
    }
    if (!made) {
        made = make_private_folder("/tmp", folder);
    }
    if (made && !folder.exit_hook_installed) {
        folder.exit_hook_installed = std::atexit(remove_at_exit) == 0;
    }
    return folder.path;
}

const std::string& existing_windows_directory() {
    static const std::string none;
    const PrivateFolder& folder = state().folder;
    return folder.owner == getpid() ? folder.path : none;
}

void remove_private_folder() {
    PrivateFolder& folder = state().folder;
    if (folder.owner == getpid() && !folder.root.empty()) {
        remove_tree(folder.root);
        ::unlink(folder.owner_link.c_str());
    }
    folder.owner = 0;
    folder.root.clear();
    folder.owner_link.clear();
    folder.path.clear();
}

void remove_private_folder_from_signal_handler() {
    const PrivateFolder& folder = state().folder;
    if (folder.owner != getpid() || folder.root.empty()) {
        return;
    }
    const pid_t remover = fork();
    if (remover == 0) {
        char rm[] = "/bin/rm";
        char flags[] = "-rf";
        char* const arguments[] = {rm, flags, const_cast<char*>(folder.root.c_str()), nullptr};
        char* const environment[] = {nullptr};
        execve(rm, arguments, environment);
        _exit(127);
    }
    if (remover > 0) {
        int status = 0;
        while (waitpid(remover, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::unlink(folder.owner_link.c_str());
}

void remove_private_folders_of(long process_id) {
    const std::string prefix = "bvwin." + std::to_string(process_id) + ".";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    for (const std::string& base : {std::string("/tmp"), std::string(runtime == nullptr ? "" : runtime)}) {
        if (base.empty()) {
            continue;
        }
        DIR* folder = opendir(base.c_str());
        if (folder == nullptr) {
            continue;
        }
        std::vector<std::string> found;
        while (const dirent* entry = readdir(folder)) {
            const std::string name = entry->d_name;
            if (name.compare(0, prefix.size(), prefix) == 0 && name.size() == prefix.size() + 6) {
                found.push_back(base + "/" + name);
            }
        }
        closedir(folder);
        for (const std::string& link : found) {
            char target[4096];
            const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
            if (length > 0) {
                const std::string root(target, static_cast<std::size_t>(length));
                // Only a folder this code makes: base/bv... with no further '/'.
                if (root.compare(0, base.size() + 3, base + "/bv") == 0 && root.find('/', base.size() + 1) == std::string::npos) {
                    remove_tree(root);
                }
            }
            ::unlink(link.c_str());
        }
    }
}

void reset() {
    forget_inherited();
    for (auto& [number, file] : state().handles) {
        ::close(file.descriptor);
    }
    state().handles.clear();
    state().next_handle = 1;
    state().error = 0;
    state().violation_observer = nullptr;
    remove_private_folder();
    state().folder.wanted_length = 0;
}

std::size_t open_handle_count() {
    forget_inherited();
    return state().handles.size();
}

DWORD last_error() {
    return state().error;
}

void set_call_observer(CallObserver observer) {
    state().observer = observer;
}

void set_violation_observer(CallObserver observer) {
    state().violation_observer = observer;
}

}  // namespace posix_files

using namespace posix_files;

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
    const std::string& path = windows_directory();
    UINT result = 0;
    if (path.empty()) {
        state().error = ERROR_PATH_NOT_FOUND_CODE;
    } else if (buffer == nullptr || size < path.size() + 1) {
        result = static_cast<UINT>(path.size() + 1);
    } else {
        std::memcpy(buffer, path.c_str(), path.size() + 1);
        result = static_cast<UINT>(path.size());
    }
    tell("GetWindowsDirectoryA size=" + std::to_string(size) + " -> " + std::to_string(result) +
         (path.empty() ? " (no folder)" : ""));
    return result;
}

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share_mode, SECURITY_ATTRIBUTES* security, DWORD creation,
                   DWORD flags, HANDLE template_file) {
    forget_inherited();
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (name == nullptr || security != nullptr || template_file != nullptr) {
        handle = fail(ERROR_INVALID_PARAMETER_CODE);
    } else {
        handle = open_file(translate_path(name), access, share_mode, creation, flags);
    }
    const std::string shown = name == nullptr ? "null" : quote(name, std::strlen(name));
    tell("CreateFileA " + shown + " access=" + hex(access) + " share=" + hex(share_mode) +
         " creation=" + std::to_string(creation) + " flags=" + hex(flags) + " -> " + handle_name(handle) +
         (handle == INVALID_HANDLE_VALUE ? " error=" + std::to_string(state().error) : ""));
    return handle;
}

BOOL WriteFile(HANDLE file, LPCVOID data, DWORD length, LPDWORD written, OVERLAPPED* overlapped) {
    forget_inherited();
    OpenFile* open = find_handle(file);
    BOOL result = FALSE;
    DWORD done = 0;
    if (written == nullptr && overlapped == nullptr) {
        misuse("WriteFile without a count of bytes written (required when not overlapped)");
    }
    if (open == nullptr) {
        if (was_closed(file)) {
            misuse("WriteFile on a closed handle " + handle_name(file));
        }
        state().error = ERROR_INVALID_HANDLE_CODE;
    } else if ((open->access & GENERIC_WRITE) == 0 || overlapped != nullptr || (data == nullptr && length > 0)) {
        state().error = (open->access & GENERIC_WRITE) == 0 ? ERROR_ACCESS_DENIED_CODE : ERROR_INVALID_PARAMETER_CODE;
    } else {
        const auto* bytes = static_cast<const unsigned char*>(data);
        result = TRUE;
        while (done < length) {
            const ssize_t step = ::write(open->descriptor, bytes + done, length - done);
            if (step < 0 && errno == EINTR) {
                continue;
            }
            if (step <= 0) {
                state().error = ERROR_WRITE_FAULT_CODE;
                result = FALSE;
                break;
            }
            done += static_cast<DWORD>(step);
        }
        if (result) {
            state().error = ERROR_SUCCESS_CODE;
        }
    }
    if (written != nullptr) {
        *written = done;
    }
    tell("WriteFile " + handle_name(file) + " length=" + std::to_string(length) + " written=" +
         (written == nullptr ? std::string("null") : std::to_string(done)) + " -> " + std::to_string(result));
    return result;
}

BOOL CloseHandle(HANDLE object) {
    forget_inherited();
    BOOL result = FALSE;
    const auto value = reinterpret_cast<std::uintptr_t>(object);
    if (find_handle(object) != nullptr) {
        const std::uintptr_t number = (value - 0x100) / 4;
        ::close(state().handles[number].descriptor);
        state().handles.erase(number);
        state().error = ERROR_SUCCESS_CODE;
        result = TRUE;
    } else {
        if (was_closed(object)) {
            misuse("CloseHandle of a handle closed before " + handle_name(object));
        }
        state().error = ERROR_INVALID_HANDLE_CODE;
    }
    tell("CloseHandle " + handle_name(object) + " -> " + std::to_string(result));
    return result;
}

BOOL DeleteFileA(LPCSTR name) {
    forget_inherited();
    BOOL result = FALSE;
    const std::string path = translate_path(name);
    struct stat info {};
    if (name == nullptr || stat(path.c_str(), &info) != 0) {
        state().error = ERROR_FILE_NOT_FOUND_CODE;
    } else if (S_ISDIR(info.st_mode) || read_only(info)) {
        state().error = ERROR_ACCESS_DENIED_CODE;
    } else if (const OpenFile* holder = holder_of(info.st_dev, info.st_ino);
               holder != nullptr && (holder->share & FILE_SHARE_DELETE_FLAG) == 0) {
        state().error = ERROR_SHARING_VIOLATION_CODE;
    } else if (::unlink(path.c_str()) != 0) {
        state().error = error_from_errno(errno);
    } else {
        state().error = ERROR_SUCCESS_CODE;
        result = TRUE;
    }
    const std::string shown = name == nullptr ? "null" : quote(name, std::strlen(name));
    tell("DeleteFileA " + shown + " -> " + std::to_string(result) +
         (result ? "" : " error=" + std::to_string(state().error)));
    return result;
}
