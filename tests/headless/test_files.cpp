// Files in memory and the Windows directory.
#include <cstring>

#include "tests/headless/fixture.h"

namespace headless_test {
namespace {

class Files : public PlatformTest {
protected:
    void SetUp() override {
        start("");
        folder_ = harness::windows_directory();
    }

    // Writes `text` to the file with CREATE_ALWAYS, as the program stores its files.
    static bool store(const std::string& windows_path, const std::string& text, DWORD* written = nullptr) {
        HANDLE file = CreateFileA(windows_path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        DWORD done = 0;
        const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
        if (written != nullptr) *written = done;
        CloseHandle(file);
        return ok == TRUE;
    }

    std::string folder_;
};

TEST_F(Files, CreateAlwaysCreatesAndTruncates) {
    const std::string path = folder_ + "\\TEMP\\tut1.txt";
    DWORD written = 0;
    ASSERT_TRUE(store(path, "a longer first text", &written));
    EXPECT_EQ(written, 19u);
    ASSERT_TRUE(store(path, "abc", &written));
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(harness::file_bytes(path), "abc");
    EXPECT_EQ(harness::open_file_count(), 0u);
    EXPECT_TRUE(harness::violations().empty()) << ::testing::PrintToString(harness::violations());
}

// Windows paths: '\' and '/' both separate, letters compare case-blind.
TEST_F(Files, PathsAreWindowsPaths) {
    ASSERT_TRUE(store(folder_ + "\\TEMP\\bvsong2.mid", "MThd"));
    EXPECT_EQ(harness::file_bytes(folder_ + "/temp/BVSONG2.MID"), "MThd");
    EXPECT_EQ(harness::files_in(folder_ + "\\TEMP"), (std::map<std::string, std::string>{{"bvsong2.mid", "MThd"}}));
    EXPECT_TRUE(DeleteFileA((folder_ + "\\Temp\\BvSong2.mid").c_str()));
    EXPECT_FALSE(harness::file_bytes(folder_ + "\\TEMP\\bvsong2.mid").has_value());
    EXPECT_FALSE(DeleteFileA((folder_ + "\\TEMP\\bvsong2.mid").c_str()));
}

TEST_F(Files, ReadOnlyFileStaysAsItWas) {
    const std::string path = folder_ + "\\TEMP\\locked.txt";
    harness::put_file(path, "keep", true);
    EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(harness::file_bytes(path), "keep");
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_EQ(harness::file_bytes(path), "keep");
    EXPECT_FALSE(harness::record_lines_of("call CreateFileA").empty());
    EXPECT_NE(harness::record_lines_of("call CreateFileA").back().find("-> invalid (read-only)"), std::string::npos);
}

TEST_F(Files, FailuresOfCreateAndWrite) {
    struct Case {
        const char* what;
        std::string path;
        const char* why;
    };
    harness::remove_folder(".\\gone");
    const Case cases[] = {
        {"missing folder", folder_ + "\\none\\x.txt", "(no such folder)"},
        {"a folder", folder_ + "\\TEMP", "(a folder)"},
        {"a file in the current folder's missing subfolder", "gone\\tut1.txt", "(no such folder)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CreateFileA(c.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
        EXPECT_NE(harness::record_lines().back().find(c.why), std::string::npos) << harness::record_lines().back();
    }
    // The TEMP folder gone: the song files cannot be made.
    harness::remove_folder(folder_ + "\\TEMP");
    EXPECT_FALSE(store(folder_ + "\\TEMP\\bvsong1.mid", "MThd"));
    EXPECT_TRUE(store(folder_ + "\\x.txt", "x"));
    // Writing needs write access.
    HANDLE file = CreateFileA((folder_ + "\\r.txt").c_str(), GENERIC_READ, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 99;
    EXPECT_FALSE(WriteFile(file, "x", 1, &written, nullptr));
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_TRUE(harness::violations().empty()) << ::testing::PrintToString(harness::violations());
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
        {"another creation", [](HANDLE, HANDLE) { return CreateFileA("x.txt", GENERIC_WRITE, 0, nullptr, 3, 0, nullptr) != INVALID_HANDLE_VALUE ? TRUE : FALSE; },
         "CreateFileA other than CREATE_ALWAYS"},
        {"a handle never given out", [](HANDLE, HANDLE) { return CloseHandle(reinterpret_cast<HANDLE>(0x1000)); },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start("");
        const std::string folder = harness::windows_directory();
        HANDLE closed = CreateFileA((folder + "\\TEMP\\a.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        HANDLE open = CreateFileA((folder + "\\TEMP\\b.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(closed, INVALID_HANDLE_VALUE);
        ASSERT_NE(open, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(CloseHandle(closed));
        EXPECT_FALSE(c.misuse(open, closed));
        const auto& seen = harness::violations();
        if (c.violation == nullptr) {
            EXPECT_TRUE(seen.empty()) << ::testing::PrintToString(seen);
        } else {
            ASSERT_EQ(seen.size(), 1u) << ::testing::PrintToString(seen);
            EXPECT_EQ(seen[0].rfind(c.violation, 0), 0u) << seen[0];
        }
        CloseHandle(open);
    }
}

// GetWindowsDirectoryA as on Windows: the length without the NUL when the buffer holds the
// path, else the size the buffer must have (and nothing written).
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
        {13, 256, 13, true},    {203, 256, 203, true}, {4000, 4001, 4000, true},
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
        EXPECT_EQ(harness::windows_directory().size(), c.length);
    }
}

}  // namespace
}  // namespace headless_test
