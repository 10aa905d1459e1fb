// Files for the POSIX platforms: CreateFileA, WriteFile, CloseHandle, DeleteFileA and
// GetWindowsDirectoryA on the real file system, shared as the same code by every platform
// that runs the program away from Windows.
//
// Paths are Windows paths with '\' as the separator; every '\' becomes '/'.  The "Windows
// directory" is a folder private to the user and to this process: made on first use with
// mkdtemp under $XDG_RUNTIME_DIR when that is set, usable, free of blanks and short enough
// for the length asked for, else under /tmp (as /tmp/bv and six random characters); mode
// 0700, holding a folder "TEMP" (mode 0700).  It is removed with its contents by
// remove_private_folder(), which every platform calls on its way out (ExitProcess), and at
// normal process end.  Only the process that made the folder removes it: a forked child
// that asks for the Windows directory gets a folder of its own.
//
// The file functions behave as Windows does where the program can tell: CREATE_ALWAYS
// truncates or creates; an existing file without the owner's write bit counts as read-only
// (as the read-only attribute on Windows) and can be neither opened for writing nor deleted,
// also when the process runs as root; FILE_SHARE_* is honoured among the handles this
// process holds; WriteFile writes the whole block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win32.h"

namespace posix_files {

// Windows error codes as last_error() reports them.
constexpr DWORD ERROR_SUCCESS_CODE = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND_CODE = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND_CODE = 3;
constexpr DWORD ERROR_ACCESS_DENIED_CODE = 5;
constexpr DWORD ERROR_INVALID_HANDLE_CODE = 6;
constexpr DWORD ERROR_WRITE_FAULT_CODE = 29;
constexpr DWORD ERROR_SHARING_VIOLATION_CODE = 32;
constexpr DWORD ERROR_FILE_EXISTS_CODE = 80;
constexpr DWORD ERROR_INVALID_PARAMETER_CODE = 87;
constexpr DWORD ERROR_ALREADY_EXISTS_CODE = 183;

// Creation dispositions besides CREATE_ALWAYS (which win32.h declares).
constexpr DWORD CREATE_NEW_DISPOSITION = 1;
constexpr DWORD OPEN_EXISTING_DISPOSITION = 3;
constexpr DWORD OPEN_ALWAYS_DISPOSITION = 4;
constexpr DWORD TRUNCATE_EXISTING_DISPOSITION = 5;
constexpr DWORD FILE_ATTRIBUTE_READONLY_FLAG = 0x1;
constexpr DWORD FILE_SHARE_DELETE_FLAG = 0x4;

// The POSIX path for a Windows path: every '\' becomes '/'.
std::string translate_path(const char* windows_path);

// The length the Windows directory's path must have (0: whatever mkdtemp gives).  The
// private folder then gets nested subfolders so that its path has exactly this many
// characters.  Takes effect for a folder not yet made.  Under /tmp every length from
// SHORTEST_WINDOWS_DIRECTORY up can be made; a shorter one cannot (windows_directory() is
// then empty).
void set_windows_directory_length(std::uint32_t length);
constexpr std::uint32_t SHORTEST_WINDOWS_DIRECTORY = 13;   // "/tmp/bv" and six characters

// The private folder's path, made on first use; empty when it cannot be made.
const std::string& windows_directory();

// The private folder's path when this process has made it, else empty (makes nothing).
const std::string& existing_windows_directory();

// Removes the private folder with its contents when this process made it.
void remove_private_folder();

// The same for a signal handler: only calls that are safe there (fork, execve of /bin/rm,
// waitpid, unlink), no memory allocated.
void remove_private_folder_from_signal_handler();

// Removes what is left of the private folders of another process that has ended (one that
// was killed, say); their names carry the process id.
void remove_private_folders_of(long process_id);

// Closes every handle, removes the private folder and forgets every setting.
void reset();

// Handles opened and not yet closed.
std::size_t open_handle_count();

// The error of the last file call that failed (0 after one that succeeded).
DWORD last_error();

// Every file call, described in one line ("CreateFileA \"...\" ... -> file#1"), goes to the
// observer when one is set.
using CallObserver = void (*)(const std::string& line);
void set_call_observer(CallObserver observer);

// Misuse of the file calls (a handle closed twice, a write on a closed handle, WriteFile
// without a count of bytes written and not overlapped) goes to this observer when one is
// set, one description each.  reset() clears it.
void set_violation_observer(CallObserver observer);

// Writes text as a quoted string: printable ASCII as it is, '\' as \\, '"' as \", every
// other byte as \xNN.
std::string quote(const char* text, std::size_t length);
std::string quote(const std::string& text);

}  // namespace posix_files
