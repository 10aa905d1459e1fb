// Runs in a child process: ExitProcess and the record, the platform's own ends, captures.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "tests/headless/fixture.h"

namespace headless_test {
namespace {

// A small program on the platform: window, display, a loop that draws one colour per frame
// (the frame number), quits on Esc, closes on WM_CLOSE; optionally waits when inactive.
struct MiniProgram {
    // The surface and device pointers go back to null once WM_DESTROY has released them, so a null
    // primary at the end of the run means there is nothing left to release. The back buffer has no
    // release of its own, as it goes with the primary.
    IDirectDraw* device = nullptr;
    IDirectDrawSurface* primary = nullptr;
    IDirectDrawSurface* back = nullptr;
    // Starts false, so the loop draws nothing until a WM_ACTIVATEAPP with a non-zero wParam has
    // been dispatched.
    bool active = false;
    bool quit = false;
};

// Global because the window procedure is handed no pointer to its program; run_mini resets it
// before the window exists.
MiniProgram mini;

LRESULT CALLBACK mini_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_ACTIVATEAPP:
            mini.active = wparam != 0;
            return 0;
        case WM_KEYDOWN:
            if (wparam == VK_ESCAPE) {
                mini.quit = true;
            }
            return 0;
        // The primary goes before the device that made it. Nulling both pointers keeps the end of
        // run_mini from releasing them a second time, and PostQuitMessage then gives the loop its
        // WM_QUIT.
        case WM_DESTROY:
            if (mini.primary != nullptr) {
                mini.primary->Release();
                mini.primary = nullptr;
            }
            if (mini.device != nullptr) {
                mini.device->Release();
                mini.device = nullptr;
            }
            PostQuitMessage(0);
            return 0;
        // WM_CLOSE and Alt+F4 come through here: the default procedure destroys the window, which
        // leads back to the WM_DESTROY case above.
        default:
            return DefWindowProcA(window, message, wparam, lparam);
    }
}

// Never returns: every way out of the loop reaches ExitProcess, which ends the child. With
// release_at_end false the display objects are left alive on purpose, so that the summary has
// something to count.
[[noreturn]] void run_mini(bool release_at_end) {
    mini = MiniProgram{};
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = mini_procedure;
    window_class.lpszClassName = "DD brenvald";
    RegisterClassA(&window_class);
    HWND window = CreateWindowExA(0, "DD brenvald", "t", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(window, SW_SHOWDEFAULT);
    DirectDrawCreate(nullptr, &mini.device, nullptr);
    mini.device->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
    mini.device->SetDisplayMode(640, 480, 16);
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.dwBackBufferCount = 1;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    mini.device->CreateSurface(&desc, &mini.primary, nullptr);
    DDSCAPS caps{DDSCAPS_BACKBUFFER};
    mini.primary->GetAttachedSurface(&caps, &mini.back);
    ShowCursor(FALSE);
    std::uint16_t colour = 0;
    MSG message{};
    for (;;) {
        // One message is handled per pass and the loop starts over, so the queue is drained before
        // quitting, waiting or drawing is considered. A peek that finds nothing is the point where
        // a frame can start.
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                break;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
            continue;
        }
        // Tested only once the queue is empty, when the next frame has already started. Esc before
        // frame 3 therefore gives three frames started but two presents.
        if (mini.quit) {
            break;
        }
        // An inactive program blocks here instead of drawing. If the script has no event left to
        // wake it, the platform ends the run as stuck.
        if (!mini.active) {
            WaitMessage();
            continue;
        }
        ++colour;
        DDSURFACEDESC lock{};
        lock.dwSize = sizeof lock;
        // A failed lock skips both the drawing and the present, and the loop simply goes on to the
        // next frame. The colour has already advanced, so it keeps step with the frame number.
        if (mini.back->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr) == DD_OK) {
            for (std::uint32_t y = 0; y < 480; ++y) {
                // lPitch counts bytes, so the row address is worked out on a byte pointer before
                // it is cast to 16-bit pixels.
                auto* row = reinterpret_cast<std::uint16_t*>(static_cast<std::uint8_t*>(lock.lpSurface) + y * lock.lPitch);
                for (std::uint32_t x = 0; x < 640; ++x) {
                    row[x] = colour;
                }
            }
            // The lock must be given back before the Blt, since presenting a locked back buffer is
            // refused.
            mini.back->Unlock(nullptr);
            mini.primary->Blt(nullptr, mini.back, nullptr, DDBLT_WAIT, nullptr);
        }
    }
    ShowCursor(TRUE);
    // After WM_DESTROY the primary is already null and this is skipped; only the Esc path releases
    // here.
    if (release_at_end && mini.primary != nullptr) {
        mini.primary->Release();
        mini.device->Release();
    }
    ExitProcess(0);
}

TEST(Child, ExitProcessWritesTheRecordAndEndsWithTheCode) {
    const harness::ChildRecord record = harness::run_in_child("at 3 key esc\ncapture 2\n", [] { run_mini(true); });
    ASSERT_TRUE(record.record_found);
    EXPECT_EQ(record.exit_code, 0);
    EXPECT_EQ(record.lines.back(), "exit 0");
    EXPECT_EQ(record.summary("frames-started"), 3);
    EXPECT_EQ(record.summary("presents"), 2);
    EXPECT_EQ(record.summary("locks"), 2);
    // One ShowCursor(FALSE) and one ShowCursor(TRUE) cancel out, so the display count ends at 0.
    EXPECT_EQ(record.summary("cursor"), 0);
    EXPECT_TRUE(record.has("objects created device=1 surface=2 clipper=0 alive device=0 primary=0 back-buffer=0 clipper=0"));
    EXPECT_EQ(record.lines_of("present").size(), 2u);
    EXPECT_EQ(record.lines_of("call ShowCursor").size(), 2u);
    EXPECT_TRUE(record.has("frame 2 event key 0x1B"));
    EXPECT_TRUE(record.has("frame 3 call ExitProcess 0"));
    // Frame 2 was drawn in colour 2 and kept.
    ASSERT_EQ(record.frames.count(2), 1u);
    const std::vector<std::uint16_t> expected(harness::SCREEN_PIXELS, 2);
    EXPECT_EQ(record.frames.at(2), expected);
    char sum[32];
    std::snprintf(sum, sizeof sum, "sum=0x%llX", static_cast<unsigned long long>(harness::checksum(expected.data())));
    EXPECT_TRUE(record.has(std::string("capture 2 present=2 ") + sum)) << sum;
}

// The unreleased primary keeps its back buffer alive, so both are counted although the program
// never took care of the back buffer itself.
TEST(Child, ObjectsLeftAliveShowInTheSummary) {
    const harness::ChildRecord record = harness::run_in_child("at 2 key esc\n", [] { run_mini(false); });
    EXPECT_EQ(record.exit_code, 0);
    EXPECT_TRUE(record.has("alive device=1 primary=1 back-buffer=1 clipper=0"));
}

TEST(Child, ThePlatformsOwnEnds) {
    struct Case {
        const char* script;
        int exit_code;
        const char* line;
        long long frames;
    };
    // The third script names frame 10 last and sets no limit, so the default is 10 + 50 = 60 and
    // the run ends when frame 61 would start. An event "at 2" is logged under frame 1, because it
    // happens before frame 2 begins.
    const Case cases[] = {
        {"at 2 deactivate\n", harness::EXIT_STUCK, "stuck: waiting with no event left", 1},
        {"limit 7\n", harness::EXIT_LIMIT, "limit: frame 8 would start beyond the limit of 7", 7},
        {"at 10 key-down 0x41\n", harness::EXIT_LIMIT, "limit: frame 61 would start beyond the limit of 60", 60},
        {"at 2 close\n", 0, "frame 1 dispatch WM_CLOSE 0x0 0x0", 1},
        {"at 2 sys-key f4\n", 0, "frame 1 send WM_SYSCOMMAND 0xF060 0x0", 1},
        {"at 1 lose-surface\nat 2 key esc\n", 0, "frame 1 ddraw lock -> 0x887601C2", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const harness::ChildRecord record = harness::run_in_child(c.script, [] { run_mini(true); });
        ASSERT_TRUE(record.record_found);
        EXPECT_EQ(record.exit_code, c.exit_code);
        EXPECT_TRUE(record.has(c.line));
        EXPECT_EQ(record.summary("frames-started"), c.frames);
    }
}

TEST(Child, MalformedScriptEndsBeforeTheProgramStarts) {
    // The body would exit with 0 if it ran, so the script error code and the lack of any "call"
    // line show that it never started. Both bad lines are reported, not just the first.
    const harness::ChildRecord record =
        harness::run_in_child("at 1 key esc\nat 2 kye\nlimit\n", [] { ExitProcess(0); });
    EXPECT_EQ(record.exit_code, harness::EXIT_SCRIPT_ERROR);
    EXPECT_TRUE(record.has("script:2: unknown event 'kye'"));
    EXPECT_TRUE(record.has("script:3: limit needs a frame count"));
    EXPECT_FALSE(record.has("call"));
}

TEST(Child, ABodyThatReturnsIsReported) {
    const harness::ChildRecord record = harness::run_in_child("", [] {});
    EXPECT_EQ(record.exit_code, harness::EXIT_RETURNED);
    EXPECT_TRUE(record.has("returned: the run ended without ExitProcess"));
}

// The child's files are its own: what it writes is in its record and never in the parent's
// memory; the record writes the Windows directory as %WINDIR%.
TEST(Child, FilesStayInTheChild) {
    harness::reset();
    const std::string song = harness::windows_directory() + "\\TEMP\\bvsong1.mid";
    // The path is captured by value, and exit code 9 is one that can only come from the body's own
    // ExitProcess.
    const harness::ChildRecord record = harness::run_in_child("", [song] {
        HANDLE file = CreateFileA(song.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0x80, nullptr);
        DWORD written = 0;
        WriteFile(file, "MThd", 4, &written, nullptr);
        CloseHandle(file);
        ExitProcess(9);
    });
    EXPECT_EQ(record.exit_code, 9);
    EXPECT_TRUE(record.has("call CreateFileA \"%WINDIR%\\\\TEMP\\\\bvsong1.mid\""));
    // The expected line is built from the parent's path and then normalised, so that it has the
    // same %WINDIR% form as the record.
    EXPECT_TRUE(record.has(harness::normalise(harness::file_line(song, "MThd", false))));
    EXPECT_FALSE(harness::file_bytes(song).has_value());
}

// A child that dies or hangs is ended and reported without a record, whatever it did to
// its signals.
TEST(Child, AChildThatDiesOrHangsIsReported) {
    struct Case {
        const char* what;
        unsigned timeout;
        bool hang;
        bool deaf;   // SIGALRM ignored and blocked, as a careless parent might leave it
    };
    for (const Case& c : {Case{"killed", 60, false, false}, Case{"timed out", 1, true, false},
                          Case{"timed out with SIGALRM ignored", 1, true, true}}) {
        SCOPED_TRACE(c.what);
        const harness::ChildRecord record = harness::run_in_child(
            "",
            [c] {
                // Ignoring and also blocking SIGALRM makes the child deaf to an alarm, so the time
                // limit has to work without the child's cooperation.
                if (c.deaf) {
                    signal(SIGALRM, SIG_IGN);
                    sigset_t alarm_only;
                    sigemptyset(&alarm_only);
                    sigaddset(&alarm_only, SIGALRM);
                    sigprocmask(SIG_BLOCK, &alarm_only, nullptr);
                }
                if (c.hang) {
                    // pause returns after a handled signal, so the loop is needed to make the hang
                    // last.
                    for (;;) {
                        pause();
                    }
                }
                raise(SIGKILL);
            },
            c.timeout);
        EXPECT_FALSE(record.record_found);
        // A child that outlives its timeout is ended with SIGKILL too, so all three cases look
        // alike here; -1 stands for having no exit code.
        EXPECT_EQ(record.signal, SIGKILL);
        EXPECT_EQ(record.exit_code, -1);
    }
}

}  // namespace
}  // namespace headless_test
