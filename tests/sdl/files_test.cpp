// The SDL platform's files: what the program's store_file and the song files do to real
// files, links planted where they are written, a disk that fills up, and the private folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/files.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/win32.h"
#include "tests/sdl/sdl_fixture.h"

namespace {

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_all(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

bool exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// A fresh folder of the test's own, removed with what it holds.
class Folder {
public:
    Folder() {
        char pattern[] = "/tmp/bv-sdl-files-XXXXXX";
        path_ = mkdtemp(pattern) == nullptr ? "" : pattern;
    }
    ~Folder() {
        if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string windows_directory() {
    char folder[256] = {};
    return GetWindowsDirectoryA(folder, sizeof folder) == 0 ? std::string() : std::string(folder);
}

// The start time of a process as /proc gives it (field 22 of its stat line).
std::string start_time(pid_t pid) {
    std::string line = read_all("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t name_end = line.rfind(')');
    std::istringstream fields(line.substr(name_end + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i) fields >> field;
    return field;
}

// A process id that is no longer in use: a child that has ended and been reaped.
pid_t gone_process() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// Sets an environment variable for the scope; unset when `value` is null.
class Environment {
public:
    Environment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name); old != nullptr) old_ = old, had_ = true;
        if (value == nullptr) unsetenv(name);
        else setenv(name, value, 1);
    }
    ~Environment() {
        if (had_) setenv(name_.c_str(), old_.c_str(), 1);
        else unsetenv(name_.c_str());
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

TEST(SdlFiles, StoreFileCreatesOrRewritesARegularFileInPlace) {
    const Folder folder;
    // An existing file keeps its inode (a hard link sees the new text) and its mode.
    write_all(folder / "old.txt", std::string(5000, 'x'));
    chmod((folder / "old.txt").c_str(), 0640);
    ASSERT_EQ(link((folder / "old.txt").c_str(), (folder / "hard.txt").c_str()), 0);
    struct stat before {};
    stat((folder / "old.txt").c_str(), &before);
    struct Case {
        std::string name;
        std::string bytes;
    };
    for (const Case& c : {Case{"new.txt", "fresh\r\n"}, Case{"old.txt", "shorter\r\n"}, Case{"empty.txt", ""}}) {
        store_file((folder / c.name).c_str(), c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()));
        EXPECT_EQ(read_all(folder / c.name), c.bytes) << c.name;
    }
    struct stat after {};
    stat((folder / "old.txt").c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    EXPECT_EQ(read_all(folder / "hard.txt"), "shorter\r\n");
    // Windows paths: '\' is the separator.
    const std::string windows_path = folder.path() + "\\back.txt";
    store_file(windows_path.c_str(), "b", 1);
    EXPECT_EQ(read_all(folder / "back.txt"), "b");
}

TEST(SdlFiles, NothingIsWrittenThroughALinkOrIntoWhatIsNoRegularFile) {
    const Folder folder;
    write_all(folder / "target.txt", "keep me");
    mkdir((folder / "dir").c_str(), 0700);
    write_all(folder / "readonly.txt", "read only");
    chmod((folder / "readonly.txt").c_str(), 0444);
    struct Case {
        const char* what;
        std::string name;
        void (*make)(const Folder&, const std::string&);
    };
    const Case cases[] = {
        {"a link to a file", "link.txt",
         [](const Folder& f, const std::string& n) { symlink((f / "target.txt").c_str(), (f / n).c_str()); }},
        {"a link to nothing", "dangling.txt",
         [](const Folder& f, const std::string& n) { symlink((f / "made-through-link.txt").c_str(), (f / n).c_str()); }},
        {"a link to a folder", "dirlink",
         [](const Folder& f, const std::string& n) { symlink((f / "dir").c_str(), (f / n).c_str()); }},
        {"a folder", "dir", [](const Folder&, const std::string&) {}},
        {"a pipe", "pipe", [](const Folder& f, const std::string& n) { mkfifo((f / n).c_str(), 0600); }},
        {"a read-only file", "readonly.txt", [](const Folder&, const std::string&) {}},
    };
    for (const Case& c : cases) {
        c.make(folder, c.name);
        EXPECT_EQ(CreateFileA((folder / c.name).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, CREATE_ALWAYS, 0, nullptr),
                  INVALID_HANDLE_VALUE)
            << c.what;
        store_file((folder / c.name).c_str(), "overwritten", 11);   // the program goes on, silently
    }
    EXPECT_EQ(read_all(folder / "target.txt"), "keep me");
    EXPECT_FALSE(exists(folder / "made-through-link.txt"));
    EXPECT_EQ(read_all(folder / "readonly.txt"), "read only");
    struct stat info {};
    ASSERT_EQ(lstat((folder / "link.txt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

// A disk full beyond 1000 bytes (a file-size limit, which SIGXFSZ ignored turns into a
// failing write): a block that does not fit leaves no file of that name at all, and each
// lost file is told once; a block that fits is written.
// The child of the test below: its checks decide its exit code.
[[noreturn]] void write_beyond_the_limit(const Folder& folder) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string big(5000, 'b');
    store_file((folder / "new.txt").c_str(), big.data(), 5000);
    store_file((folder / "was-here.txt").c_str(), big.data(), 5000);
    store_file((folder / "small.txt").c_str(), big.data(), 999);
    const bool ok = !exists(folder / "new.txt") && !exists(folder / "was-here.txt") &&
                    read_all(folder / "small.txt") == std::string(999, 'b');
    std::_Exit(ok ? 0 : 1);
}

TEST(SdlFilesDeathTest, AWriteThatDoesNotCompleteLeavesNoFile) {
    const Folder folder;
    write_all(folder / "was-here.txt", "an older whole text");
    EXPECT_EXIT(write_beyond_the_limit(folder), ::testing::ExitedWithCode(0),
                "brenvald: could not write .*/new.txt: File too large; the incomplete file was removed\n"
                "brenvald: could not write .*/was-here.txt: File too large; the incomplete file was removed\n$");
}

TEST(SdlFiles, DeleteFileRemovesFilesAndLinksButNeverWhatALinkLeadsTo) {
    const Folder folder;
    write_all(folder / "file.txt", "x");
    write_all(folder / "target.txt", "keep");
    symlink((folder / "target.txt").c_str(), (folder / "link.txt").c_str());
    write_all(folder / "readonly.txt", "r");
    chmod((folder / "readonly.txt").c_str(), 0444);
    mkdir((folder / "dir").c_str(), 0700);
    struct Case {
        const char* name;
        BOOL result;
        bool gone;
    };
    for (const Case& c : {Case{"file.txt", TRUE, true}, Case{"link.txt", TRUE, true}, Case{"readonly.txt", FALSE, false},
                          Case{"dir", FALSE, false}, Case{"missing.txt", FALSE, true}}) {
        EXPECT_EQ(DeleteFileA((folder / c.name).c_str()), c.result) << c.name;
        EXPECT_EQ(!exists(folder / c.name), c.gone) << c.name;
    }
    EXPECT_EQ(read_all(folder / "target.txt"), "keep");
}

// XDG_RUNTIME_DIR is used only as a folder of this user that nobody else may enter; else the
// private folder goes under TMPDIR.  Either way it is the user's alone (0700, TEMP inside).
TEST(SdlFolder, ThePrivateFolderIsMadeWhereNobodyElseCanEnter) {
    const Folder base;
    const std::string tmp = base / "tmp";
    mkdir(tmp.c_str(), 0700);
    const Environment tmpdir("TMPDIR", tmp.c_str());
    struct Case {
        const char* what;
        std::string runtime;   // empty: unset
        mode_t mode;
        bool link;
        bool used;
        bool told;   // an unusable XDG_RUNTIME_DIR is told once a run: the first time
    };
    const Case cases[] = {
        {"a folder of the user, 0700", base / "run700", 0700, false, true, false},
        {"open to all, 0777", base / "run777", 0777, false, false, true},
        {"open to the group, 0750", base / "run750", 0750, false, false, false},
        {"a link to a 0700 folder", base / "runlink", 0700, true, false, false},
        {"not set", "", 0, false, false, false},
    };
    for (const Case& c : cases) {
        if (!c.runtime.empty()) {
            const std::string real = c.link ? c.runtime + ".real" : c.runtime;
            mkdir(real.c_str(), 0700);
            chmod(real.c_str(), c.mode);
            if (c.link) symlink(real.c_str(), c.runtime.c_str());
        }
        const Environment runtime("XDG_RUNTIME_DIR", c.runtime.empty() ? nullptr : c.runtime.c_str());
        sdl_platform::remove_private_folder();
        const sdl_test::CapturedStderr captured;
        const std::string folder = windows_directory();
        const std::string expected_base = c.used ? c.runtime : tmp;
        const std::string prefix = expected_base + "/bvwin." + std::to_string(getpid()) + ".";
        EXPECT_EQ(folder.compare(0, prefix.size(), prefix), 0) << c.what << ": " << folder;
        struct stat info {};
        ASSERT_EQ(lstat(folder.c_str(), &info), 0) << c.what;
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u) << c.what;
        ASSERT_EQ(lstat((folder + "/TEMP").c_str(), &info), 0) << c.what;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << c.what;
        const bool told = captured.text().find("XDG_RUNTIME_DIR (" + c.runtime + ") is not") != std::string::npos;
        EXPECT_EQ(told, c.told) << c.what << ": " << captured.text();
        sdl_platform::remove_private_folder();
        EXPECT_FALSE(exists(folder)) << c.what;
    }
}

// A closed XDG_RUNTIME_DIR whose path has a blank cannot hold the song files (their path
// goes into an MCI command): the folder goes under TMPDIR, and stderr says why.
[[noreturn]] void runtime_with_a_blank(const Folder& base) {
    const std::string runtime = base / "run time";
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("TMPDIR", base.path().c_str(), 1);
    sdl_platform::remove_private_folder();
    const std::string folder = windows_directory();
    const bool ok = folder.compare(0, base.path().size() + 7, base.path() + "/bvwin.") == 0;
    sdl_platform::remove_private_folder();
    std::_Exit(ok ? 0 : 1);
}

TEST(SdlFolderDeathTest, ARuntimeFolderThatCannotHoldTheSongsIsNotUsed) {
    const Folder base;
    EXPECT_EXIT(runtime_with_a_blank(base), ::testing::ExitedWithCode(0),
                "brenvald: XDG_RUNTIME_DIR \\(.*/run time\\) cannot hold the song files \\(too long, with blanks, or "
                "not writable\\); the song files go under .* instead");
}

// Folders that readers killed without an orderly end left behind go when the next reader
// makes its own: only folders of this user named for a process that is gone.
TEST(SdlFolder, FoldersOfReadersThatAreGoneAreSweptOthersStay) {
    const Folder base;
    const Environment runtime("XDG_RUNTIME_DIR", base.path().c_str());
    chmod(base.path().c_str(), 0700);
    const pid_t gone = gone_process();
    const std::string parent = std::to_string(getppid());
    const std::string outside = base / "outside";
    mkdir(outside.c_str(), 0700);
    write_all(outside + "/kept.txt", "kept");
    struct Case {
        std::string name;
        bool folder;
        bool swept;
    };
    const Case cases[] = {
        {"bvwin." + std::to_string(gone) + ".12345.aB3dE6", true, true},              // its process is gone
        {"bvwin." + parent + "." + start_time(getppid()) + ".aB3dE6", true, false},   // its process runs
        {"bvwin." + parent + ".1.aB3dE6", true, true},   // the id is another process's now
        {"bvwin.notours", true, false},                  // not a name this platform gives
        {"bvwin." + std::to_string(gone) + ".12345.link00", false, false},   // a link, not a folder
    };
    for (const Case& c : cases) {
        if (c.folder) {
            mkdir((base / c.name).c_str(), 0700);
            mkdir((base / c.name + "/TEMP").c_str(), 0700);
            write_all(base / c.name + "/TEMP/VRAX1.mid", "song");
        } else {
            symlink(outside.c_str(), (base / c.name).c_str());
        }
    }
    sdl_platform::remove_private_folder();
    const std::string mine = windows_directory();
    for (const Case& c : cases) EXPECT_EQ(!exists(base / c.name), c.swept) << c.name;
    EXPECT_EQ(read_all(outside + "/kept.txt"), "kept");
    EXPECT_TRUE(exists(mine));
    sdl_platform::remove_private_folder();
}

// A reader ended by SIGKILL or SIGQUIT cannot remove its folder; the next one does.  An
// orderly end removes it at once (exit here; ExitProcess in the end-to-end tests).
TEST(SdlFolder, AKilledReadersFolderGoesAtTheNextStartAnOrderlyEndLeavesNone) {
    const Folder base;
    const Environment runtime("XDG_RUNTIME_DIR", base.path().c_str());
    chmod(base.path().c_str(), 0700);
    struct Case {
        const char* what;
        int signal_number;   // 0: exit(0)
        bool left;
    };
    for (const Case& c : {Case{"SIGKILL", SIGKILL, true}, Case{"SIGQUIT", SIGQUIT, true}, Case{"exit", 0, false}}) {
        int pipe_ends[2];
        ASSERT_EQ(pipe(pipe_ends), 0);
        const pid_t child = fork();
        if (child == 0) {
            const rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            const std::string folder = windows_directory();
            write_all(sdl_platform::posix_path((folder + "\\TEMP\\VRAX1.mid").c_str()), "song");
            const std::string line = folder + "\n";
            if (write(pipe_ends[1], line.data(), line.size()) < 0) _exit(3);
            if (c.signal_number > 0) raise(c.signal_number);
            std::exit(0);
        }
        close(pipe_ends[1]);
        char text[512] = {};
        const ssize_t got = read(pipe_ends[0], text, sizeof text - 1);
        close(pipe_ends[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_GT(got, 1) << c.what;
        const std::string theirs(text, static_cast<std::size_t>(got - 1));
        EXPECT_EQ(exists(theirs), c.left) << c.what;
        sdl_platform::remove_private_folder();
        const std::string mine = windows_directory();
        EXPECT_FALSE(exists(theirs)) << c.what << ": the next start left " << theirs;
        EXPECT_NE(mine, theirs);
        sdl_platform::remove_private_folder();
    }
}

}  // namespace
