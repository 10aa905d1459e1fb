// The SDL platform's files: what the program's store_file and the song files do to real
// files, links planted where they are written, a disk that fills up, and the private folder.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* listing = opendir(folder.c_str()); listing != nullptr) {
        while (const dirent* entry = readdir(listing))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.emplace_back(entry->d_name);
        closedir(listing);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SdlFiles, StoreFileCreatesAFileOrReplacesAnExistingOneWhole) {
    const Folder folder;
    // An existing file is replaced by a new one with its mode; a second hard link of the
    // old file keeps the old text (the new text is written beside it, then renamed).
    const std::string old_text(5000, 'x');
    write_all(folder / "old.txt", old_text);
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
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(read_all(folder / "hard.txt"), old_text);
    // Windows paths: '\' is the separator.
    const std::string windows_path = folder.path() + "\\back.txt";
    store_file(windows_path.c_str(), "b", 1);
    EXPECT_EQ(read_all(folder / "back.txt"), "b");
    // Rewritten again (F2 held): nothing is left beside the files.
    store_file((folder / "old.txt").c_str(), "again", 5);
    EXPECT_EQ(read_all(folder / "old.txt"), "again");
    EXPECT_EQ(names_in(folder.path()),
              (std::vector<std::string>{"back.txt", "empty.txt", "hard.txt", "new.txt", "old.txt"}));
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
// failing write): a new file whose block does not fit is not left at all, an existing one
// stays as it was (through its other hard link too), and each lost file is told once; a
// block that fits is written; nothing is left beside them.
// The child of the test below: its checks decide its exit code.
[[noreturn]] void write_beyond_the_limit(const Folder& folder) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string big(5000, 'b');
    store_file((folder / "new.txt").c_str(), big.data(), 5000);
    store_file((folder / "was-here.txt").c_str(), big.data(), 5000);
    store_file((folder / "small.txt").c_str(), big.data(), 999);
    const bool ok = !exists(folder / "new.txt") && read_all(folder / "was-here.txt") == "an older whole text" &&
                    read_all(folder / "second-link.txt") == "an older whole text" &&
                    read_all(folder / "small.txt") == std::string(999, 'b') &&
                    names_in(folder.path()) == std::vector<std::string>{"second-link.txt", "small.txt", "was-here.txt"};
    std::_Exit(ok ? 0 : 1);
}

TEST(SdlFilesDeathTest, AWriteThatDoesNotCompleteLeavesNoCutFile) {
    const Folder folder;
    write_all(folder / "was-here.txt", "an older whole text");
    ASSERT_EQ(link((folder / "was-here.txt").c_str(), (folder / "second-link.txt").c_str()), 0);
    EXPECT_EXIT(write_beyond_the_limit(folder), ::testing::ExitedWithCode(0),
                "brenvald: could not write .*/new.txt: File too large; the incomplete file was removed\n"
                "brenvald: could not write .*/was-here.txt: File too large; the earlier file stays as it was\n$");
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
// makes its own: only folders of this user, of the private folder's name shape, whose lock
// can be taken.  A held lock is a living reader, whatever its name's process id says here
// (a reader in another PID namespace: its id is nobody's, or someone else's, in ours).
TEST(SdlFolder, FoldersOfReadersThatAreGoneAreSweptOthersStay) {
    const Folder base;
    const Environment runtime("XDG_RUNTIME_DIR", base.path().c_str());
    chmod(base.path().c_str(), 0700);
    const std::string gone = std::to_string(gone_process());
    const std::string outside = base / "outside";
    mkdir(outside.c_str(), 0700);
    write_all(outside + "/kept.txt", "kept");
    write_all(outside + "/lock", "");
    enum class Lock { free, held, missing, link };
    struct Case {
        std::string name;
        Lock lock;
        bool swept;
        bool folder = true;   // else a link to `outside`
        uid_t owner = geteuid();
    };
    std::vector<Case> cases = {
        {"bvwin." + gone + ".aB3dE6", Lock::free, true},        // its reader is gone
        {"bvwin." + gone + ".aB3dE7", Lock::held, false},       // alive elsewhere: its id means nothing here
        {"bvwin.1.Zz09aa", Lock::held, false},                  // alive, its id another process's here
        {"bvwin." + gone + ".aB3dE8", Lock::missing, false},    // a reader making it, not locked yet
        {"bvwin." + gone + ".aB3dE9", Lock::link, false},       // its lock a link
        {"bvwin." + gone + ".12345.aB3dE6", Lock::free, false}, // not a name this platform gives
        {"bvwin." + gone + ".aB3dE", Lock::free, false},
        {"bvwin." + gone + ".aB3dE66", Lock::free, false},
        {"bvwin.0" + gone + ".aB3dE6", Lock::free, false},
        {"bvwin.notours", Lock::free, false},
        {"bvwin." + gone + ".link00", Lock::free, false, false},   // a link, not a folder
    };
    // Another user's folder, where this test may make one.
    if (geteuid() == 0) cases.push_back({"bvwin." + gone + ".others", Lock::free, false, true, 65534});
    std::vector<int> held;
    for (const Case& c : cases) {
        const std::string path = base / c.name;
        if (!c.folder) {
            symlink(outside.c_str(), path.c_str());
            continue;
        }
        mkdir(path.c_str(), 0700);
        mkdir((path + "/TEMP").c_str(), 0700);
        write_all(path + "/TEMP/VRAX1.mid", "song");
        if (c.lock == Lock::link) symlink((outside + "/lock").c_str(), (path + "/lock").c_str());
        if (c.lock == Lock::free || c.lock == Lock::held) write_all(path + "/lock", "");
        if (c.lock == Lock::held) {
            held.push_back(open((path + "/lock").c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_EQ(flock(held.back(), LOCK_EX | LOCK_NB), 0) << c.name;
        }
        if (c.owner != geteuid()) {
            ASSERT_EQ(chown(path.c_str(), c.owner, c.owner), 0);
        }
    }
    sdl_platform::remove_private_folder();
    const std::string mine = windows_directory();
    for (const Case& c : cases) EXPECT_EQ(!exists(base / c.name), c.swept) << c.name;
    EXPECT_EQ(read_all(outside + "/kept.txt"), "kept");
    EXPECT_TRUE(exists(mine));
    // The new folder's own lock is held: a second look (another reader starting) leaves it.
    const int probe = open((mine + "/lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    EXPECT_NE(flock(probe, LOCK_EX | LOCK_NB), 0);
    close(probe);
    for (const int descriptor : held) close(descriptor);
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

// A reader that runs keeps its folder through another reader's start; once it has ended,
// without removing its folder, the next start sweeps it.
TEST(SdlFolder, ALivingReadersFolderStaysThroughAnothersStart) {
    const Folder base;
    const Environment runtime("XDG_RUNTIME_DIR", base.path().c_str());
    chmod(base.path().c_str(), 0700);
    int told[2];
    int hold[2];
    ASSERT_EQ(pipe(told), 0);
    ASSERT_EQ(pipe(hold), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(hold[1]);
        const std::string line = windows_directory() + "\n";
        if (write(told[1], line.data(), line.size()) < 0) _exit(3);
        char byte = 0;
        while (read(hold[0], &byte, 1) > 0) {
        }
        _exit(0);   // no orderly end: the folder stays, its lock goes with the process
    }
    close(told[1]);
    close(hold[0]);
    char text[512] = {};
    const ssize_t got = read(told[0], text, sizeof text - 1);
    close(told[0]);
    ASSERT_GT(got, 1);
    const std::string theirs(text, static_cast<std::size_t>(got - 1));
    sdl_platform::remove_private_folder();
    const std::string mine = windows_directory();
    EXPECT_TRUE(exists(theirs + "/TEMP")) << "a living reader's folder was swept";
    close(hold[1]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(exists(theirs));
    sdl_platform::remove_private_folder();
    windows_directory();
    EXPECT_FALSE(exists(theirs)) << "an ended reader's folder was not swept";
    EXPECT_FALSE(exists(mine));
    sdl_platform::remove_private_folder();
}

}  // namespace
