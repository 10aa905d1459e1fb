// The window, the message queue, activation, message boxes and the cursor: the rules of
// Windows as the model keeps them, seen through the headless driver and its script.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/winapi/codes.h"
#include "tests/headless/fixture.h"

namespace headless_test {
namespace {

using Messages = PlatformTest;

TEST_F(Messages, ShowWindowActivatesSynchronouslyUnlessTheScriptSaysInactive) {
    struct Case {
        const char* script;
        bool activated;
    };
    for (const Case& c : {Case{"", true}, Case{"setup inactive\n", false}}) {
        SCOPED_TRACE(c.script);
        start(c.script);
        open_window();
        // The message arrived inside ShowWindow, not through the queue.
        EXPECT_EQ(harness::queued_messages(), 0u);
        const bool seen = !received.empty() && received[0].message == WM_ACTIVATEAPP && received[0].wparam == 1;
        EXPECT_EQ(seen, c.activated);
        EXPECT_EQ(harness::window_active(), c.activated);
        if (c.activated) {
            EXPECT_EQ(harness::window_calls().at(0).delivery, harness::Delivery::sent);
        }
        harness::reset();
    }
}

// Showing without activation leaves the window inactive; hiding the active window gives
// the activation away (sent, as every activation change).
TEST_F(Messages, ShowCommandsThatDoNotActivateAndHiding) {
    struct Case {
        int command;
        bool activated;
    };
    for (const Case c : {Case{SW_SHOWDEFAULT, true}, Case{1, true}, Case{4, false}, Case{7, false}, Case{8, false}}) {
        SCOPED_TRACE(c.command);
        start("");
        WNDCLASSA window_class{};
        window_class.lpfnWndProc = test_procedure;
        window_class.lpszClassName = "DD brenvald";
        ASSERT_NE(RegisterClassA(&window_class), 0);
        HWND window = CreateWindowExA(0, "DD brenvald", "t", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        ShowWindow(window, c.command);
        EXPECT_EQ(harness::window_active(), c.activated);
        EXPECT_EQ(received.size(), c.activated ? 1u : 0u);
        received.clear();
        ShowWindow(window, 0);
        EXPECT_FALSE(harness::window_active());
        EXPECT_EQ(received_messages(), c.activated ? std::vector<UINT>{WM_ACTIVATEAPP} : std::vector<UINT>{});
        if (c.activated) {
            EXPECT_EQ(received[0].wparam, 0u);
            EXPECT_EQ(harness::window_calls().back().delivery, harness::Delivery::sent);
        }
        harness::reset();
    }
}

// Backspace and Tab type characters too; keys without one (arrows, F-keys) do not.
TEST_F(Messages, TranslateMessageTypesTheKeysThatHaveCharacters) {
    struct Case {
        const char* key;
        WPARAM character;   // 0: none
    };
    for (const Case c : {Case{"backspace", 0x08}, Case{"tab", 0x09}, Case{"enter", 0x0D}, Case{"a", 'a'},
                         Case{"up", 0}, Case{"f5", 0}}) {
        SCOPED_TRACE(c.key);
        start(std::string("at 1 key ") + c.key + "\n");
        open_window();
        received.clear();
        const std::vector<UINT> taken = run_to_frame();
        if (c.character == 0) {
            EXPECT_EQ(taken, (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
        } else {
            ASSERT_EQ(taken, (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
            EXPECT_EQ(received[1].wparam, c.character);
        }
        harness::reset();
    }
}

// An active program that waits with nothing queued would stop drawing on Windows.
TEST_F(Messages, WaitMessageWhileActiveIsRecorded) {
    start("at 3 close\n");
    open_window();
    ASSERT_TRUE(harness::window_active());
    EXPECT_TRUE(WaitMessage());
    ASSERT_EQ(harness::violations().size(), 1u);
    EXPECT_EQ(harness::violations()[0], "WaitMessage with an empty queue while the window is active");
    // With something queued it returns at once, active or not.
    EXPECT_TRUE(WaitMessage());
    EXPECT_EQ(harness::violations().size(), 1u);
}

TEST_F(Messages, RegisterClassAndCreateWindowAreRecordedWithTheirFields) {
    start("");
    open_window();
    const auto lines = harness::record_lines_of("call");
    std::string all;
    for (const auto& line : lines) {
        all += line + "\n";
    }
    EXPECT_NE(all.find("RegisterClassA class=\"DD brenvald\" style=0x3 wndproc=set extra=0,0 instance=module icon=icon "
                       "cursor=arrow brush=0x6 menu=null -> 0xC001"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("CreateWindowExA ex=0x0 class=\"DD brenvald\" title=\"Test\" style=0x80000000 "
                       "default,default,default,default parent=null menu=null instance=module param=null -> window"),
              std::string::npos)
        << all;
    // A class of another name gives no window.
    EXPECT_EQ(CreateWindowExA(0, "other", "x", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(Messages, IconAndCursorOnlyForTheProgramsOwnResources) {
    start("");
    const HMODULE module = GetModuleHandleA(nullptr);
    EXPECT_NE(module, nullptr);
    EXPECT_NE(LoadIconA(module, MAKEINTRESOURCEA(500)), nullptr);
    EXPECT_EQ(LoadIconA(module, MAKEINTRESOURCEA(501)), nullptr);
    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(500)), nullptr);
    EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(32513)), nullptr);
}

TEST_F(Messages, OneMessagePerPeekThenTheFrameStarts) {
    start("at 1 key-down esc\nat 1 key-down down\nat 1 close\n");
    open_window();
    MSG message{};
    EXPECT_EQ(peek(&message), WM_KEYDOWN);
    EXPECT_EQ(message.wParam, 0x1Bu);
    EXPECT_EQ(harness::queued_messages(), 2u);
    EXPECT_EQ(peek(&message), WM_KEYDOWN);
    EXPECT_EQ(message.wParam, 0x28u);
    EXPECT_EQ(peek(), WM_CLOSE);
    EXPECT_EQ(harness::counters().frames_started, 0u);
    EXPECT_EQ(peek(), 0u);
    EXPECT_EQ(harness::counters().frames_started, 1u);
}

// A key from a system's keyboard (winapi::post_key, as the SDL and web drivers post them)
// is down for at least a frame: its key-up waits for the frame's moment when the key-down
// has not been through one; a key-up after a frame is not held, and neither is what else
// is posted.
TEST_F(Messages, AKeyUpBeforeAFrameHasSeenTheKeyDownWaitsForTheFrame) {
    start("");
    open_window();
    EXPECT_EQ(peek(), 0u);   // frame 1
    winapi::post_key(WM_KEYDOWN, VK_DOWN, winapi::key_lparam(WM_KEYDOWN, false));
    winapi::post_key(WM_KEYUP, VK_DOWN, winapi::key_lparam(WM_KEYUP, false));
    winapi::post(window_, WM_CLOSE, 0, 0);
    MSG message{};
    EXPECT_EQ(peek(&message), WM_KEYDOWN);
    EXPECT_EQ(peek(), WM_CLOSE);
    EXPECT_EQ(peek(), 0u);   // frame 2 sees the key down
    EXPECT_EQ(harness::counters().frames_started, 2u);
    EXPECT_EQ(peek(&message), WM_KEYUP);
    EXPECT_EQ(message.wParam, static_cast<WPARAM>(VK_DOWN));
    winapi::post_key(WM_KEYUP, VK_ESCAPE, winapi::key_lparam(WM_KEYUP, false));
    EXPECT_EQ(peek(&message), WM_KEYUP);
    EXPECT_EQ(message.wParam, static_cast<WPARAM>(VK_ESCAPE));
    EXPECT_EQ(peek(), 0u);   // frame 3
}

// Key messages that come together (a turned wheel, presses let go within a frame) reach
// the program one press a frame, in the order they came: every key message behind one that
// waits for the frame waits with it, and at the frame's moment they go in by the same rule.
// Other messages are not held behind them.
TEST_F(Messages, PressesThatComeTogetherComeOneAFrameInOrder) {
    struct Posted {
        UINT message;
        WPARAM wparam;
    };
    struct Case {
        const char* what;
        std::vector<Posted> posted;
        std::string frames;   // each frame's messages ("d" key-down, "u" key-up, "m" other), "|" after each
    };
    constexpr UINT USER = 0x0400;
    const Case cases[] = {
        {"three presses of Down",
         {{WM_KEYDOWN, VK_DOWN}, {WM_KEYUP, VK_DOWN}, {WM_KEYDOWN, VK_DOWN}, {WM_KEYUP, VK_DOWN},
          {WM_KEYDOWN, VK_DOWN}, {WM_KEYUP, VK_DOWN}},
         "d28 |u28 d28 |u28 d28 |u28 |"},
        {"Enter, then Esc",
         {{WM_KEYDOWN, VK_RETURN}, {WM_KEYUP, VK_RETURN}, {WM_KEYDOWN, VK_ESCAPE}, {WM_KEYUP, VK_ESCAPE}},
         "dD |uD d1B |u1B |"},
        {"two keys down together, then up together",
         {{WM_KEYDOWN, VK_DOWN}, {WM_KEYDOWN, VK_ESCAPE}, {WM_KEYUP, VK_DOWN}, {WM_KEYUP, VK_ESCAPE}},
         "d28 d1B |u28 u1B |"},
        {"Alt+F4 let go at once",
         {{WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, 0x73}, {WM_SYSKEYUP, 0x73}, {WM_SYSKEYUP, VK_MENU}},
         "d12 d73 |u73 u12 |"},
        {"a message posted behind a waiting key-up",
         {{WM_KEYDOWN, VK_DOWN}, {WM_KEYUP, VK_DOWN}, {USER, 0}, {WM_KEYDOWN, VK_UP}, {WM_KEYUP, VK_UP}},
         "d28 m0 |u28 d26 |u26 |"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start("");
        open_window();
        EXPECT_EQ(peek(), 0u);
        for (const Posted& p : c.posted) {
            if (p.message == USER) {
                winapi::post(window_, USER, 0, 0);
            } else {
                winapi::post_key(p.message, p.wparam, winapi::key_lparam(p.message, false));
            }
        }
        std::string frames;
        for (int frame = 0; frame < 5; ++frame) {
            MSG message{};
            for (UINT got = peek(&message); got != 0; got = peek(&message)) {
                const bool down = got == WM_KEYDOWN || got == WM_SYSKEYDOWN;
                const bool up = got == WM_KEYUP || got == WM_SYSKEYUP;
                char text[16];
                std::snprintf(text, sizeof text, "%s%lX ", down ? "d" : up ? "u" : "m",
                              static_cast<unsigned long>(message.wParam));
                frames += text;
            }
            frames += "|";
        }
        EXPECT_EQ(frames, c.frames + std::string(5 - std::count(c.frames.begin(), c.frames.end(), '|'), '|'));
        harness::reset();
    }
}

// A box that opens takes the keys that wait for a frame, as it takes the queue's.
TEST_F(Messages, ABoxTakesTheKeysThatWaitForAFrame) {
    start("box 1 answer yes\n");
    open_window();
    EXPECT_EQ(peek(), 0u);
    for (int i = 0; i < 3; ++i) {
        winapi::post_key(WM_KEYDOWN, VK_DOWN, winapi::key_lparam(WM_KEYDOWN, false));
        winapi::post_key(WM_KEYUP, VK_DOWN, winapi::key_lparam(WM_KEYUP, false));
    }
    received.clear();
    EXPECT_EQ(MessageBoxA(window_, "x", "t", MB_YESNO), IDYES);
    EXPECT_TRUE(received.empty());
    std::size_t taken = 0;
    for (const std::string& line : harness::record_lines_of("box")) taken += line.find(" takes WM_KEY") != std::string::npos;
    EXPECT_EQ(taken, 6u) << "the six key messages of the three presses";
    EXPECT_EQ(peek(), 0u);
    EXPECT_EQ(peek(), 0u) << "nothing waits after the box";
}

TEST_F(Messages, EventsArriveInTheIdleMomentBeforeTheirFrame) {
    start("at 3 key esc\n");
    open_window();
    EXPECT_EQ(peek(), 0u);   // frame 1
    EXPECT_EQ(peek(), 0u);   // frame 2
    EXPECT_EQ(harness::counters().frames_started, 2u);
    EXPECT_EQ(peek(), WM_KEYDOWN);
    EXPECT_EQ(peek(), WM_KEYUP);
    EXPECT_EQ(peek(), 0u);   // frame 3
    EXPECT_EQ(harness::counters().frames_started, 3u);
}

TEST_F(Messages, ScriptedEventsBecomeTheirMessages) {
    struct Case {
        const char* event;
        std::vector<UINT> messages;
        WPARAM wparam;
        std::uint32_t lparam;   // of the first message
    };
    const Case cases[] = {
        {"key-down esc", {WM_KEYDOWN}, 0x1B, 0x00010001u},
        {"key-up esc", {WM_KEYUP}, 0x1B, 0xC0010001u},
        {"key enter", {WM_KEYDOWN, WM_KEYUP}, 0x0D, 0x001C0001u},
        {"key down", {WM_KEYDOWN, WM_KEYUP}, 0x28, 0x01500001u},
        {"key 5", {WM_KEYDOWN, WM_KEYUP}, 0x35, 0x00060001u},
        {"key 0x41", {WM_KEYDOWN, WM_KEYUP}, 0x41, 0x00000001u},
        {"key f2", {WM_KEYDOWN, WM_KEYUP}, 0x71, 0x003C0001u},
        {"key f10", {WM_KEYDOWN, WM_KEYUP}, 0x79, 0x00440001u},
        {"key f11", {WM_KEYDOWN, WM_KEYUP}, 0x7A, 0x00570001u},
        {"key-down f12", {WM_KEYDOWN}, 0x7B, 0x00580001u},
        {"sys-key-down f4", {WM_SYSKEYDOWN}, 0x73, 0x203E0001u},
        {"sys-key-up alt", {WM_SYSKEYUP}, 0x12, 0xE0380001u},
        {"activate", {WM_ACTIVATEAPP}, 1, 0},
        {"deactivate", {WM_ACTIVATEAPP}, 0, 0},
        {"close", {WM_CLOSE}, 0, 0},
        {"message 0x0400 5 -7", {0x0400}, 5, 0xFFFFFFF9u},
        {"message WM_CHAR 65 1", {WM_CHAR}, 65, 1},
        {"notify 8", {MM_MCINOTIFY}, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        start(std::string("at 1 ") + c.event + "\n");
        open_window();
        std::vector<UINT> taken;
        MSG message{};
        MSG first{};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (taken.empty()) {
                first = message;
            }
            taken.push_back(message.message);
        }
        EXPECT_EQ(taken, c.messages);
        EXPECT_EQ(first.hwnd, window_);
        EXPECT_EQ(first.wParam, c.wparam);
        EXPECT_EQ(static_cast<std::uint32_t>(first.lParam), c.lparam);
        harness::reset();
    }
}

TEST_F(Messages, NoFrameStartsWhileInactive) {
    start("setup inactive\nat 1 key esc\n");
    open_window();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(peek(), 0u);
    }
    EXPECT_EQ(harness::counters().frames_started, 0u);
    EXPECT_EQ(harness::queued_messages(), 0u);
}

TEST_F(Messages, WaitMessageReleasesTheNextGroupWhateverItsFrame) {
    start("setup inactive\nat 7 activate\nat 7 key esc\nat 9 close\n");
    open_window();
    EXPECT_EQ(peek(), 0u);
    EXPECT_TRUE(WaitMessage());
    EXPECT_EQ(harness::queued_messages(), 3u);   // frame 7's group only
    // Esc types a character: translating its key-down posts WM_CHAR, which comes ahead of
    // the key-up already queued.
    EXPECT_EQ(run_to_frame(), (std::vector<UINT>{WM_ACTIVATEAPP, WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
    EXPECT_TRUE(harness::window_active());
    // Frames go on counting from where they were: frame 7's events are spent.
    EXPECT_EQ(harness::counters().frames_started, 1u);
    // A queued message makes WaitMessage return at once without releasing anything.
    PostQuitMessage(0);
    EXPECT_TRUE(WaitMessage());
    EXPECT_EQ(peek(), WM_QUIT);
}

TEST_F(Messages, QuitComesWhenTheQueueIsEmptyAheadOfTheIdleMoment) {
    start("at 1 key esc\n");
    open_window();
    PostQuitMessage(7);
    MSG message{};
    EXPECT_EQ(peek(&message), WM_QUIT);
    EXPECT_EQ(message.wParam, 7u);
    EXPECT_EQ(message.hwnd, nullptr);
    EXPECT_FALSE(harness::quit_pending());
    // Frame 1's events come only after the quit.
    EXPECT_EQ(peek(), WM_KEYDOWN);
}

TEST_F(Messages, QueuedMessagesComeBeforeTheQuit) {
    start("at 1 key esc\n");
    open_window();
    EXPECT_EQ(peek(), WM_KEYDOWN);   // frame 1's group is now queued: the key-up waits
    PostQuitMessage(0);
    EXPECT_EQ(peek(), WM_KEYUP);
    EXPECT_EQ(peek(), WM_QUIT);
    EXPECT_EQ(peek(), 0u);
    EXPECT_EQ(harness::counters().frames_started, 1u);
}

TEST_F(Messages, DestroyWindowDeliversDestroyBeforeItReturnsAndDropsLaterMessages) {
    start("at 1 key esc\nat 2 close\n");
    open_window();
    bool destroy_seen_inside = false;
    bool inside_destroy_call = false;
    on_message = [&](UINT message, WPARAM, LPARAM) {
        if (message == WM_DESTROY) {
            destroy_seen_inside = inside_destroy_call;
        }
    };
    MSG key_down{};
    EXPECT_EQ(peek(&key_down), WM_KEYDOWN);   // key-up still queued
    received.clear();
    inside_destroy_call = true;
    EXPECT_TRUE(DestroyWindow(window_));
    inside_destroy_call = false;
    EXPECT_TRUE(destroy_seen_inside);
    // The active window gives the activation away first, as a sent message.
    EXPECT_EQ(received_messages(), (std::vector<UINT>{WM_ACTIVATEAPP, WM_DESTROY}));
    EXPECT_EQ(received[0].wparam, 0u);
    EXPECT_FALSE(harness::window_active());
    EXPECT_TRUE(harness::window_destroyed());
    EXPECT_FALSE(DestroyWindow(window_));
    // The queued key-up went with the window; the quit posted in WM_DESTROY stays.
    EXPECT_EQ(peek(), WM_QUIT);
    EXPECT_EQ(peek(), 0u);
    // Inactive now: frame 1 never starts, so frame 2's close is not even delivered.
    EXPECT_EQ(harness::counters().frames_started, 0u);
    // What is posted to the window from now on is dropped.
    received.clear();
    TranslateMessage(&key_down);
    EXPECT_EQ(harness::queued_messages(), 0u);
    EXPECT_TRUE(received.empty());
    EXPECT_FALSE(harness::record_lines_of("drop").empty());
}

TEST_F(Messages, DefWindowProcTurnsCloseIntoDestroyAndIgnoresTheRest) {
    struct Case {
        const char* event;
        bool destroys;
    };
    for (const Case& c : {Case{"close", true}, Case{"key esc", false}, Case{"sys-key-down f4", true},
                          Case{"key-down f4", false}, Case{"message WM_SYSCOMMAND 0xF060 0", true},
                          Case{"message WM_SYSCOMMAND 0xF020 0", false}}) {
        SCOPED_TRACE(c.event);
        start(std::string("at 1 ") + c.event + "\n");
        open_window();
        const std::vector<UINT> taken = run_to_frame();
        EXPECT_EQ(harness::window_destroyed(), c.destroys);
        EXPECT_EQ(!taken.empty() && taken.back() == WM_QUIT, c.destroys);
        if (c.destroys) {
            EXPECT_EQ(received.back().message, WM_DESTROY);
        }
        harness::reset();
    }
}

TEST_F(Messages, DefWindowProcReturnsZero) {
    start("");
    open_window();
    EXPECT_EQ(DefWindowProcA(window_, WM_KEYDOWN, 0x1B, 1), 0);
    EXPECT_EQ(DefWindowProcA(window_, WM_CLOSE, 0, 0), 0);
    EXPECT_TRUE(harness::window_destroyed());
}

TEST_F(Messages, MessageBoxAnswers) {
    struct Case {
        const char* script;
        UINT style;
        int answer;
        bool impossible;   // the script's answer is no button of the box: its first is given
    };
    constexpr UINT MB_OKCANCEL_STYLE = 1, MB_ABORTRETRYIGNORE_STYLE = 2, MB_YESNOCANCEL_STYLE = 3,
                   MB_RETRYCANCEL_STYLE = 5;
    const Case cases[] = {
        {"", MB_YESNO | MB_ICONQUESTION, IDYES, false},
        {"", MB_OK | MB_ICONERROR, IDOK, false},
        {"", MB_RETRYCANCEL_STYLE, 4, false},        // IDRETRY
        {"", MB_ABORTRETRYIGNORE_STYLE, 3, false},   // IDABORT
        {"box 1 answer no\n", MB_YESNO | MB_ICONQUESTION, IDNO, false},
        {"box 1 answer cancel\n", MB_YESNOCANCEL_STYLE, 2, false},
        {"box 1 answer 5\n", MB_ABORTRETRYIGNORE_STYLE, 5, false},
        {"box 1 answer 0\n", MB_YESNO, 0, false},
        {"box 1 answer 0\n", MB_OK, 0, false},
        {"box 1 answer no\n", MB_OK, IDOK, true},
        {"box 1 answer cancel\n", MB_YESNO, IDYES, true},
        {"box 1 answer yes\n", MB_OKCANCEL_STYLE, IDOK, true},
        {"box 1 answer 1234\n", MB_OK, IDOK, true},
        {"box 2 answer no\n", MB_YESNO, IDYES, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " style " + std::to_string(c.style));
        start(c.script);
        open_window();
        EXPECT_EQ(MessageBoxA(window_, "Czy na pewno?", "Tytu\xB3", c.style), c.answer);
        ASSERT_EQ(harness::boxes().size(), 1u);
        const harness::Box& box = harness::boxes()[0];
        EXPECT_EQ(box.index, 1u);
        EXPECT_EQ(box.owner, window_);
        EXPECT_EQ(box.style, c.style);
        EXPECT_EQ(box.caption, "Tytu\xB3");
        EXPECT_EQ(box.answer, c.answer);
        EXPECT_EQ(harness::violations().size(), c.impossible ? 1u : 0u);
        harness::reset();
    }
}

TEST_F(Messages, MessageBoxTextIsRecordedWithEscapes) {
    start("");
    open_window();
    MessageBoxA(window_, "B\xB3\xB9" "d\r\n\"x\\y\"", "Cap", MB_OK | MB_ICONERROR);
    const auto lines = harness::record_lines_of("box");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "frame 0 box 1 owner=window style=0x10 caption=\"Cap\" text=\"B\\xB3\\xB9d\\x0D\\x0A\\\"x\\\\y\\\"\" -> 1");
    EXPECT_EQ(harness::unquote("\"B\\xB3\\xB9d\\x0D\\x0A\\\"x\\\\y\\\"\""), "B\xB3\xB9" "d\r\n\"x\\y\"");
}

TEST_F(Messages, MessagesWhileABoxIsOpenReachTheProcedureExceptKeys) {
    start("box 1 key esc\nbox 1 message 0x0400 1 2\nbox 2 close\n");
    open_window();
    received.clear();
    EXPECT_EQ(MessageBoxA(window_, "one", "t", MB_YESNO), IDYES);
    // The key went to the box; the other message was dispatched inside MessageBoxA.
    EXPECT_EQ(received_messages(), (std::vector<UINT>{0x0400}));
    EXPECT_EQ(harness::window_calls().back().delivery, harness::Delivery::in_box);
    EXPECT_FALSE(harness::window_destroyed());
    received.clear();
    EXPECT_EQ(MessageBoxA(window_, "two", "t", MB_YESNO), IDYES);
    // WM_CLOSE -> DefWindowProcA -> DestroyWindow -> WM_ACTIVATEAPP 0, WM_DESTROY, all
    // before the box returned.
    EXPECT_EQ(received_messages(), (std::vector<UINT>{WM_CLOSE, WM_ACTIVATEAPP, WM_DESTROY}));
    EXPECT_TRUE(harness::window_destroyed());
    EXPECT_TRUE(harness::quit_pending());
    EXPECT_EQ(harness::queued_messages(), 0u);
    // A box owned by the destroyed window cannot be shown.
    EXPECT_EQ(MessageBoxA(window_, "three", "t", MB_YESNO), 0);
}

TEST_F(Messages, ABoxThatCannotBeShownDeliversNothing) {
    start("box 1 answer 0\nbox 1 close\n");
    open_window();
    received.clear();
    EXPECT_EQ(MessageBoxA(window_, "x", "t", MB_YESNO), 0);
    EXPECT_TRUE(received.empty());
    EXPECT_FALSE(harness::window_destroyed());
}

TEST_F(Messages, ShowCursorCountsAndIsRecorded) {
    start("");
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_EQ(harness::counters().cursor, -1);
    const auto lines = harness::record_lines_of("call");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "frame 0 call ShowCursor 0 -> -1");
    EXPECT_EQ(lines[2], "frame 0 call ShowCursor 1 -> -1");
}

TEST_F(Messages, DeactivationIsSeenAsTheProcedureGetsIt) {
    start("at 2 deactivate\nat 2 activate\n");
    open_window();
    EXPECT_EQ(peek(), 0u);
    EXPECT_EQ(peek(), WM_ACTIVATEAPP);   // taken, not yet dispatched: still active
    EXPECT_TRUE(harness::window_active());
    MSG message{window_, WM_ACTIVATEAPP, 0, 0, 0, {0, 0}};
    DispatchMessageA(&message);
    EXPECT_FALSE(harness::window_active());
    MSG second{};
    EXPECT_EQ(peek(&second), WM_ACTIVATEAPP);
    EXPECT_EQ(second.wParam, 1u);
    EXPECT_EQ(peek(), 0u);   // inactive: no frame starts
    EXPECT_EQ(harness::counters().frames_started, 1u);
    DispatchMessageA(&second);
    EXPECT_EQ(peek(), 0u);
    EXPECT_EQ(harness::counters().frames_started, 2u);
}

}  // namespace
}  // namespace headless_test
