#include "shell/app.h"

#include "display/display.h"
#include "music/player.h"
#include "reader/content.h"
#include "reader/keys.h"
#include "render/compose.h"
#include "render/frame_buffer.h"
#include "render/text.h"
#include "shell/window_procedure.h"

namespace {

constexpr const char* WINDOW_CLASS_NAME = "DD brenvald";
constexpr WORD ICON_RESOURCE = 500;

WNDCLASSA window_class;
MSG message;

}  // namespace

void create_main_window() {
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = window_procedure;
    window_class.cbClsExtra = 0;
    window_class.cbWndExtra = 0;
    window_class.hInstance = ModuleHandle;
    window_class.hIcon = LoadIconA(ModuleHandle, MAKEINTRESOURCEA(ICON_RESOURCE));
    window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1));
    window_class.lpszMenuName = nullptr;
    window_class.lpszClassName = WINDOW_CLASS_NAME;
    RegisterClassA(&window_class);

    // A pop-up window takes CW_USEDEFAULT as position 0, 0 and size 0 x 0; the display's
    // exclusive mode owns the screen, so the window is never moved or sized.
    MainWindow = CreateWindowExA(0, WINDOW_CLASS_NAME, WindowTitle, WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, ModuleHandle, nullptr);
    UpdateWindow(MainWindow);
}

void show_fatal_error(const char* text) {
    MessageBoxA(MainWindow, text, WindowTitle, MB_ICONERROR);
    DestroyWindow(MainWindow);
}

void run_frame() {
    // 1. A song chosen by a key or by the end of the last one starts now.
    if (song_pending != 0) {
        open_song(SongPath);
        song_pending = 0;
    }
    // 2. Take the screen back if the system took it while we were away.
    restore_if_lost();
    // 3. Act on the keys pressed since the last frame; may end the program.
    dispatch_keys();
    // The window may have been destroyed while the exit question was open: the display is
    // gone then, and the main loop ends at the quit request waiting in the queue.
    if (display.device == nullptr) return;
    // 4. Lock the back buffer; a frame whose lock failed draws nothing.
    if (lock_frame() == 0) return;
    // 5. The row table comes from the first frame's pitch and is never rebuilt.
    if (frame_buffer.row_offsets_built != 1) build_row_offsets(display.lock_desc.lPitch, display.lock_desc.dwWidth);
    // 6. Draw the whole frame.
    compose_frame();
    // 7. Unlock.
    unlock_frame();
    // 8. Copy the back buffer onto the screen.
    present_frame();
}

void run_message_loop() {
    for (;;) {
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE) != 0) {
            if (message.message == WM_QUIT) break;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        } else if (AppActive != 0) {
            run_frame();
        } else {
            WaitMessage();
        }
    }
    ShowCursor(TRUE);
}

void program_entry() {
    ModuleHandle = GetModuleHandleA(nullptr);
    count_article_lines();
    prepare_text_tables();
    build_wave_table();
    write_song_files();
    create_main_window();
    if (open_display(MainWindow, FRAME_WIDTH, FRAME_HEIGHT, 16) == 0) {
        show_fatal_error("DirectDraw init error!");
    } else {
        ShowWindow(MainWindow, SW_SHOWDEFAULT);
        ShowCursor(FALSE);
        run_message_loop();
    }
    quit_now();
}
