// Files on the POSIX file system and the private Windows directory.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/posix/files.h"
#include "tests/headless/fixture.h"

namespace headless_test {
namespace {

std::string read_all(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

mode_t mode_of(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

class Files : public PlatformTest {
protected:
    void SetUp() override {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        saved_runtime_ = runtime == nullptr ? "" : runtime;
        had_runtime_ = runtime != nullptr;
        start("");
        folder_ = posix_files::windows_directory();
        ASSERT_FALSE(folder_.empty());
    }

    void TearDown() override {
        if (had_runtime_) {
            setenv("XDG_RUNTIME_DIR", saved_runtime_.c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        PlatformTest::TearDown();
    }

    // Writes `text` to the file with CREATE_ALWAYS, as the program stores its files.
    bool store(const std::string& windows_path, const std::string& text, DWORD* written = nullptr) {
        HANDLE file = CreateFileA(windows_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0x80, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return false;
        }
        DWORD done = 0;
        const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
        if (written != nullptr) {
            *written = done;
        }
        CloseHandle(file);
        return ok == TRUE;
    }

    std::string folder_;
    std::string saved_runtime_;
    bool had_runtime_ = false;
};

TEST_F(Files, CreateAlwaysCreatesAndTruncates) {
    const std::string path = folder_ + "\\TEMP\\tut1.txt";
    DWORD written = 0;
    ASSERT_TRUE(store(path, "a longer first text", &written));
    EXPECT_EQ(written, 19u);
    ASSERT_TRUE(store(path, "abc", &written));
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(read_all(folder_ + "/TEMP/tut1.txt"), "abc");
    EXPECT_EQ(posix_files::open_handle_count(), 0u);
}

TEST_F(Files, ReadOnlyFileStaysAsItWas) {
    const std::string path = folder_ + "/TEMP/locked.txt";
    ASSERT_TRUE(store(path, "keep"));
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0x80, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(posix_files::last_error(), posix_files::ERROR_ACCESS_DENIED_CODE);
    EXPECT_EQ(read_all(path), "keep");
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_TRUE(exists(path));
    chmod(path.c_str(), 0644);
    EXPECT_TRUE(DeleteFileA(path.c_str()));
    EXPECT_FALSE(exists(path));
    EXPECT_FALSE(DeleteFileA(path.c_str()));
}

TEST_F(Files, BackslashesAreSeparators) {
    const std::string windows_path = folder_ + "\\TEMP\\bvsong2.mid";
    ASSERT_TRUE(store(windows_path, "MThd"));
    EXPECT_EQ(read_all(folder_ + "/TEMP/bvsong2.mid"), "MThd");
    EXPECT_TRUE(DeleteFileA(windows_path.c_str()));
    EXPECT_FALSE(exists(folder_ + "/TEMP/bvsong2.mid"));
    EXPECT_EQ(posix_files::translate_path("a\\b\\c"), "a/b/c");
}

TEST_F(Files, FailuresOfCreateAndWrite) {
    struct Case {
        const char* what;
        std::string path;
        DWORD access;
        DWORD creation;
        DWORD error;
    };
    const Case cases[] = {
        {"missing folder", folder_ + "\\none\\x.txt", GENERIC_WRITE, CREATE_ALWAYS, posix_files::ERROR_PATH_NOT_FOUND_CODE},
        {"a folder", folder_ + "\\TEMP", GENERIC_WRITE, CREATE_ALWAYS, posix_files::ERROR_ACCESS_DENIED_CODE},
        {"unknown disposition", folder_ + "\\TEMP\\x.txt", GENERIC_WRITE, 9, posix_files::ERROR_INVALID_PARAMETER_CODE},
        {"missing file", folder_ + "\\TEMP\\x.txt", GENERIC_READ, 3, posix_files::ERROR_FILE_NOT_FOUND_CODE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CreateFileA(c.path.c_str(), c.access, 0, nullptr, c.creation, 0, nullptr), INVALID_HANDLE_VALUE);
        EXPECT_EQ(posix_files::last_error(), c.error);
    }
    // Writing needs write access; a closed handle is no handle.
    HANDLE file = CreateFileA((folder_ + "\\TEMP\\r.txt").c_str(), GENERIC_READ, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 99;
    EXPECT_FALSE(WriteFile(file, "x", 1, &written, nullptr));
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_TRUE(headless::violations().empty()) << ::testing::PrintToString(headless::violations());
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_FALSE(WriteFile(file, "x", 1, &written, nullptr));
}

// Misuse of the file calls is recorded as the platform's violations; a handle never given
// out is only a failure.
TEST_F(Files, MisuseOfHandlesIsRecorded) {
    struct Case {
        const char* what;
        BOOL (*misuse)(HANDLE open, HANDLE closed);
        const char* violation;   // null: none
    };
    const Case cases[] = {
        {"closed twice", [](HANDLE, HANDLE closed) { return CloseHandle(closed); }, "CloseHandle of a handle closed before"},
        {"written after closing",
         [](HANDLE, HANDLE closed) {
             DWORD written = 0;
             return WriteFile(closed, "x", 1, &written, nullptr);
         },
         "WriteFile on a closed handle"},
        {"written without a count", [](HANDLE open, HANDLE) { return WriteFile(open, "x", 1, nullptr, nullptr); },
         "WriteFile without a count of bytes written"},
        {"a handle never given out", [](HANDLE, HANDLE) { return CloseHandle(reinterpret_cast<HANDLE>(0x1000)); },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start("");
        const std::string folder = posix_files::windows_directory();
        HANDLE closed = CreateFileA((folder + "\\TEMP\\a.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        HANDLE open = CreateFileA((folder + "\\TEMP\\b.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(closed, INVALID_HANDLE_VALUE);
        ASSERT_NE(open, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(CloseHandle(closed));
        c.misuse(open, closed);
        const auto& seen = headless::violations();
        if (c.violation == nullptr) {
            EXPECT_TRUE(seen.empty()) << ::testing::PrintToString(seen);
        } else {
            ASSERT_EQ(seen.size(), 1u) << ::testing::PrintToString(seen);
            EXPECT_EQ(seen[0].rfind(c.violation, 0), 0u) << seen[0];
        }
        CloseHandle(open);
    }
}

TEST_F(Files, SharingIsHonouredAmongOpenHandles) {
    const std::string path = folder_ + "\\TEMP\\shared.txt";
    struct Case {
        DWORD first_share;
        DWORD second_access;
        bool second_opens;
    };
    const Case cases[] = {
        {0, GENERIC_WRITE, false},
        {FILE_SHARE_READ, GENERIC_WRITE, false},
        {FILE_SHARE_WRITE, GENERIC_WRITE, true},
        {FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_READ, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first_share);
        HANDLE first = CreateFileA(path.c_str(), GENERIC_WRITE, c.first_share, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        WriteFile(first, "kept", 4, nullptr, nullptr);
        HANDLE second = CreateFileA(path.c_str(), c.second_access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    posix_files::OPEN_EXISTING_DISPOSITION, 0, nullptr);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.second_opens);
        if (second != INVALID_HANDLE_VALUE) {
            CloseHandle(second);
        } else {
            EXPECT_EQ(posix_files::last_error(), posix_files::ERROR_SHARING_VIOLATION_CODE);
        }
        // An open file cannot be deleted.
        EXPECT_FALSE(DeleteFileA(path.c_str()));
        CloseHandle(first);
        EXPECT_EQ(read_all(folder_ + "/TEMP/shared.txt"), "kept");
    }
}

TEST_F(Files, PrivateFolderIsTheUsersAloneAndGoesAway) {
    EXPECT_EQ(mode_of(folder_), 0700u);
    EXPECT_EQ(mode_of(folder_ + "/TEMP"), 0700u);
    EXPECT_EQ(folder_.find(' '), std::string::npos);
    char buffer[256];
    const UINT length = GetWindowsDirectoryA(buffer, sizeof buffer);
    EXPECT_EQ(length, folder_.size());
    EXPECT_EQ(std::string(buffer), folder_);
    ASSERT_TRUE(store(folder_ + "\\TEMP\\x.txt", "x"));
    posix_files::remove_private_folder();
    EXPECT_FALSE(exists(folder_));
}

TEST_F(Files, PrivateFolderBase) {
    char blank_template[] = "/tmp/bv base.XXXXXX";
    char usable_template[] = "/tmp/bvrun.XXXXXX";
    ASSERT_NE(mkdtemp(blank_template), nullptr);
    ASSERT_NE(mkdtemp(usable_template), nullptr);
    struct Case {
        const char* runtime;   // null: unset
        std::string base;
    };
    const Case cases[] = {
        {nullptr, "/tmp/"},
        {usable_template, std::string(usable_template) + "/"},
        {blank_template, "/tmp/"},
        {"/tmp/bv-no-such-folder", "/tmp/"},
        {"relative", "/tmp/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runtime == nullptr ? "unset" : c.runtime);
        headless::reset();
        if (c.runtime == nullptr) {
            unsetenv("XDG_RUNTIME_DIR");
        } else {
            setenv("XDG_RUNTIME_DIR", c.runtime, 1);
        }
        const std::string folder = posix_files::windows_directory();
        EXPECT_EQ(folder.compare(0, c.base.size(), c.base), 0) << folder;
        EXPECT_EQ(folder.find('/', c.base.size()), std::string::npos) << folder;
        EXPECT_TRUE(exists(folder + "/TEMP"));
        posix_files::remove_private_folder();
    }
    rmdir(blank_template);
    rmdir(usable_template);
}

TEST_F(Files, LongWindowsDirectory) {
    struct Case {
        std::uint32_t length;
        UINT buffer;
        UINT returned;
        bool written;
    };
    const Case cases[] = {
        {300, 256, 301, false}, {300, 512, 300, true}, {255, 256, 255, true},
        {256, 256, 257, false}, {40, 256, 40, true},   {3000, 4096, 3000, true},
        {13, 256, 13, true},    {14, 256, 14, true},   {15, 256, 15, true},
        {25, 256, 25, true},    {210, 256, 210, true}, {203, 256, 203, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " in " + std::to_string(c.buffer));
        start("setup windir-length " + std::to_string(c.length) + "\n");
        std::vector<char> buffer(c.buffer, '?');
        EXPECT_EQ(GetWindowsDirectoryA(buffer.data(), c.buffer), c.returned);
        if (c.written) {
            EXPECT_EQ(std::strlen(buffer.data()), c.length);
            // A file can be made under it.
            EXPECT_TRUE(store(std::string(buffer.data()) + "\\TEMP\\bvsong1.mid", "MThd"));
        } else {
            EXPECT_EQ(buffer[0], '?');
        }
        EXPECT_EQ(posix_files::windows_directory().size(), c.length);
    }
}

// The shortest Windows directory is had under /tmp also when the runtime folder is too
// long for it; a shorter one cannot be made at all.
TEST_F(Files, ShortestWindowsDirectory) {
    char runtime_template[] = "/tmp/bvruntime.XXXXXX";
    ASSERT_NE(mkdtemp(runtime_template), nullptr);
    setenv("XDG_RUNTIME_DIR", runtime_template, 1);
    std::string errors;
    ASSERT_TRUE(headless::load_script("setup windir-length 13\n", &errors)) << errors;
    const std::string folder = posix_files::windows_directory();
    EXPECT_EQ(folder.size(), 13u);
    EXPECT_EQ(folder.rfind("/tmp/bv", 0), 0u) << folder;
    headless::reset();
    posix_files::set_windows_directory_length(posix_files::SHORTEST_WINDOWS_DIRECTORY - 1);
    EXPECT_TRUE(posix_files::windows_directory().empty());
    rmdir(runtime_template);
}

}  // namespace
}  // namespace headless_test
