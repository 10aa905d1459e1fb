// Files in memory: a map from Windows path (compared case-blind, '/' as '\') to bytes.
//
// The folders that exist are the current one, the Windows directory and its TEMP folder.
// CreateFileA with CREATE_ALWAYS makes or empties a file in a folder that exists; a file
// with the read-only attribute can be neither opened for writing nor deleted.  Closing a
// handle twice, writing to a closed handle and WriteFile with neither a count of bytes
// written nor an OVERLAPPED are violations.
#include <algorithm>
#include <cstring>

#include "platform/headless/state.h"

namespace {

using namespace headless;

constexpr std::uintptr_t FIRST_HANDLE = 0x100;

std::string handle_name(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE) return "invalid";
    if (handle == nullptr) return "null";
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    if (value % 4 == 0 && value >= FIRST_HANDLE) return "file#" + std::to_string((value - FIRST_HANDLE) / 4);
    return hex(value);
}

// The record of a handle this run gave out, or null.
HandleRecord* handle_record(HANDLE handle) {
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    if (value < FIRST_HANDLE + 4 || value % 4 != 0) return nullptr;
    const std::size_t number = (value - FIRST_HANDLE) / 4;
    return number <= headless_state.handles.size() ? &headless_state.handles[number - 1] : nullptr;
}

std::string folder_of(const std::string& key) {
    const std::size_t slash = key.rfind('\\');
    return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

// Why a file cannot be made at `key`, or null when it can.
const char* refusal(const std::string& key) {
    const HeadlessState& s = headless_state;
    if (s.folders.count(key) != 0) return "a folder";
    if (s.folders.count(folder_of(key)) == 0) return "no such folder";
    const auto found = s.files.find(key);
    if (found != s.files.end() && found->second.read_only) return "read-only";
    return nullptr;
}

}  // namespace

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
    const std::string& path = headless_state.windows_directory;
    UINT result = static_cast<UINT>(path.size() + 1);
    if (buffer != nullptr && size >= path.size() + 1) {
        std::memcpy(buffer, path.c_str(), path.size() + 1);
        result = static_cast<UINT>(path.size());
    }
    record("call GetWindowsDirectoryA size=" + std::to_string(size) + " -> " + std::to_string(result));
    return result;
}

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share_mode, SECURITY_ATTRIBUTES* security, DWORD creation,
                   DWORD flags, HANDLE template_file) {
    HeadlessState& s = headless_state;
    HANDLE handle = INVALID_HANDLE_VALUE;
    const char* why = nullptr;
    if (name == nullptr || security != nullptr || template_file != nullptr || creation != CREATE_ALWAYS) {
        violation("CreateFileA other than CREATE_ALWAYS of a named file without security or template");
        why = "not supported";
    } else if ((why = refusal(file_key(name))) == nullptr) {
        const std::string key = file_key(name);
        FileRecord& file = s.files[key];
        if (file.name.empty()) file.name = name;
        file.bytes.clear();
        s.handles.push_back(HandleRecord{key, true, (access & GENERIC_WRITE) != 0});
        handle = reinterpret_cast<HANDLE>(FIRST_HANDLE + s.handles.size() * 4);
    }
    record("call CreateFileA " + (name == nullptr ? std::string("null") : quote(name)) + " access=" + hex(access) +
           " share=" + hex(share_mode) + " creation=" + std::to_string(creation) + " flags=" + hex(flags) + " -> " +
           handle_name(handle) + (why == nullptr ? "" : std::string(" (") + why + ")"));
    return handle;
}

BOOL WriteFile(HANDLE file, LPCVOID data, DWORD length, LPDWORD written, OVERLAPPED* overlapped) {
    HandleRecord* handle = handle_record(file);
    BOOL result = FALSE;
    DWORD done = 0;
    if (written == nullptr && overlapped == nullptr) {
        // Windows writes the count through the pointer: the call cannot succeed.
        violation("WriteFile without a count of bytes written (required when not overlapped)");
    } else if (handle != nullptr && !handle->open) {
        violation("WriteFile on a closed handle " + handle_name(file));
    } else if (handle != nullptr && handle->writes && overlapped == nullptr && (data != nullptr || length == 0)) {
        headless_state.files[handle->file].bytes.append(static_cast<const char*>(data), length);
        done = length;
        result = TRUE;
    }
    if (written != nullptr) *written = done;
    record("call WriteFile " + handle_name(file) + " length=" + std::to_string(length) + " written=" +
           (written == nullptr ? std::string("null") : std::to_string(done)) + " -> " + std::to_string(result));
    return result;
}

BOOL CloseHandle(HANDLE object) {
    HandleRecord* handle = handle_record(object);
    BOOL result = FALSE;
    if (handle != nullptr && handle->open) {
        handle->open = false;
        result = TRUE;
    } else if (handle != nullptr) {
        violation("CloseHandle of a handle closed before " + handle_name(object));
    }
    record("call CloseHandle " + handle_name(object) + " -> " + std::to_string(result));
    return result;
}

BOOL DeleteFileA(LPCSTR name) {
    HeadlessState& s = headless_state;
    const std::string key = name == nullptr ? std::string() : file_key(name);
    const auto found = s.files.find(key);
    const char* why = nullptr;
    if (found == s.files.end()) {
        why = "no such file";
    } else if (found->second.read_only) {
        why = "read-only";
    } else if (std::any_of(s.handles.begin(), s.handles.end(),
                           [&](const HandleRecord& h) { return h.open && h.file == key; })) {
        why = "open";
    } else {
        s.files.erase(found);
    }
    record("call DeleteFileA " + (name == nullptr ? std::string("null") : quote(name)) + " -> " +
           (why == nullptr ? "1" : std::string("0 (") + why + ")"));
    return why == nullptr ? TRUE : FALSE;
}
