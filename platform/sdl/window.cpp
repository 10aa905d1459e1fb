// The SDL driver's window side: SDL's events into the model's queue (keys, the mouse, focus,
// close requests, signals), the icon, the reports on stderr and the way out.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "content/sdl_icon_data.h"
#include "platform/winapi/codes.h"
#include "platform/winapi/cp1250.h"
#include "platform/winapi/model.h"
#include "platform/sdl/keys.h"
#include "platform/sdl/pointer.h"
#include "platform/sdl/sdl_platform.h"

namespace {

struct WindowState {
    std::string title;     // UTF-8
    SDL_Window* sdl_window = nullptr;

    std::atomic<unsigned> signals_received{0};
    unsigned signals_handled = 0;
    bool started = false;
    long main_thread = 0;   // the thread that runs the program (and forks SDL's box)
};

WindowState window_state;

// What the signal watcher shares with the main thread, under its lock.
struct SignalShare {
    std::mutex lock;
    bool accepting = false;   // SDL's event queue is up and may take the watcher's wake-up
    bool box_open = false;    // the main thread is inside SDL's message box
    std::vector<long> children_before_box;   // the main thread's children when it opened
};

SignalShare signal_share;

// SDL's numbers for the platform's own events, taken once (SDL hands them out without being
// started); safe from any thread.
struct EventTypes {
    Uint32 message = 0;   // carries a posted message from another thread
    Uint32 wake = 0;      // only wakes the waiting message loop
};

const EventTypes& event_types() {
    static const EventTypes types = [] {
        const Uint32 first = SDL_RegisterEvents(2);
        return first == static_cast<Uint32>(-1) ? EventTypes{} : EventTypes{first, first + 1};
    }();
    return types;
}

// SDL's event queue, started when it is not running yet; from then on the watcher may wake
// the message loop through it.
bool start_event_queue() {
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0 && SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) return false;
    const std::lock_guard<std::mutex> guard(signal_share.lock);
    signal_share.accepting = true;
    return true;
}

void post(UINT message, WPARAM wparam, LPARAM lparam) {
    winapi::window_model.time = SDL_GetTicks();
    winapi::post(winapi::window(), message, wparam, lparam);
}

bool from_window(Uint32 window_id) {
    return window_state.sdl_window != nullptr && window_id == SDL_GetWindowID(window_state.sdl_window);
}

void handle_key(const SDL_KeyboardEvent& key) {
    if (!from_window(key.windowID)) return;
    const int code = sdl_platform::virtual_key(key.keysym.scancode, key.keysym.sym, key.keysym.mod);
    if (code == 0) return;
    const bool pressed = key.type == SDL_KEYDOWN;
    // Alt+Enter swaps window and full screen, as full-screen programs do; the program itself
    // acts on no key that Alt holds (it gets a WM_SYSKEYDOWN it passes on).
    if (pressed && key.repeat == 0 && code == VK_RETURN && (key.keysym.mod & KMOD_ALT) != 0 &&
        (key.keysym.mod & KMOD_CTRL) == 0)
        sdl_platform::swap_full_screen();
    const UINT message =
        winapi::key_message(code, (key.keysym.mod & KMOD_ALT) != 0, (key.keysym.mod & KMOD_CTRL) != 0, pressed);
    winapi::window_model.time = SDL_GetTicks();
    winapi::post_key(message, static_cast<WPARAM>(code), winapi::key_lparam(message, key.repeat != 0));
}

void handle_window_event(const SDL_Event& event) {
    if (!from_window(event.window.windowID)) return;
    switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            winapi::activate(true);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            winapi::activate(false);
            break;
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED:
            winapi::lose_surfaces("hidden");
            break;
        case SDL_WINDOWEVENT_CLOSE:
            post(WM_CLOSE, 0, 0);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
            sdl_platform::display_event(event);
            break;
        default:
            break;
    }
}

void handle_event(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            handle_key(event.key);
            return;
        case SDL_WINDOWEVENT:
            handle_window_event(event);
            return;
        case SDL_MOUSEMOTION:
            if (from_window(event.motion.windowID)) sdl_platform::pointer_event(event);
            return;
        case SDL_MOUSEWHEEL:
            if (from_window(event.wheel.windowID)) sdl_platform::pointer_event(event);
            return;
        case SDL_MOUSEBUTTONDOWN:
            if (from_window(event.button.windowID)) sdl_platform::pointer_event(event);
            return;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            sdl_platform::display_event(event);
            return;
        case SDL_QUIT:
            post(WM_CLOSE, 0, 0);
            return;
        default:
            break;
    }
    if (event_types().message != 0 && event.type == event_types().message)
        post(static_cast<UINT>(event.user.code), reinterpret_cast<WPARAM>(event.user.data1),
             reinterpret_cast<LPARAM>(event.user.data2));
}

// A signal is a close request, served once the window exists.
void take_signals() {
    const unsigned received = window_state.signals_received.load();
    if (received == window_state.signals_handled || !winapi::window_live()) return;
    window_state.signals_handled = received;
    post(WM_CLOSE, 0, 0);
}

void show_sdl_window() {
    if (window_state.sdl_window == nullptr) return;
    SDL_ShowWindow(window_state.sdl_window);
    SDL_RaiseWindow(window_state.sdl_window);
    SDL_SetWindowInputFocus(window_state.sdl_window);
}

void apply_icon() {
    // The class's icon is the program's one icon resource (500), compiled in here.
    if (window_state.sdl_window == nullptr || winapi::window_model.window_class.hIcon == nullptr) return;
    // The icon's pixels are RGB 5-6-5; black is its transparent colour.
    const auto* record = &icon_image_record;
    SDL_Surface* surface = SDL_CreateRGBSurfaceFrom(const_cast<std::uint16_t*>(record->pixels),
                                                    static_cast<int>(record->width), static_cast<int>(record->height),
                                                    16, static_cast<int>(record->width * 2), 0xF800, 0x07E0, 0x001F, 0);
    if (surface == nullptr) return;
    SDL_SetColorKey(surface, SDL_TRUE, 0);
    SDL_SetWindowIcon(window_state.sdl_window, surface);
    SDL_FreeSurface(surface);
}

// The children the main thread has forked (/proc/self/task/TID/children); where the kernel
// does not list them, the children of the whole process.
std::vector<long> main_thread_children() {
    std::vector<long> found;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%ld/children", window_state.main_thread);
    if (std::FILE* file = std::fopen(path, "r"); file != nullptr) {
        long pid = 0;
        while (std::fscanf(file, "%ld", &pid) == 1) found.push_back(pid);
        std::fclose(file);
        return found;
    }
    DIR* processes = opendir("/proc");
    if (processes == nullptr) return found;
    const pid_t self = getpid();
    while (const dirent* entry = readdir(processes)) {
        const long pid = std::strtol(entry->d_name, nullptr, 10);
        if (pid <= 0) continue;
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        std::FILE* file = std::fopen(path, "r");
        if (file == nullptr) continue;
        char line[512] = {};
        const bool read = std::fgets(line, sizeof line, file) != nullptr;
        std::fclose(file);
        const char* after_name = read ? std::strrchr(line, ')') : nullptr;
        long parent = 0;
        if (after_name != nullptr && std::sscanf(after_name + 1, " %*c %ld", &parent) == 1 && parent == self)
            found.push_back(pid);
    }
    closedir(processes);
    return found;
}

// SDL shows its box on X in a child process that the main thread forks while the box opens:
// ending that child closes the box.  Children that were there before the box are not its.
void end_box_process() {
    std::vector<long> before;
    {
        const std::lock_guard<std::mutex> guard(signal_share.lock);
        if (!signal_share.box_open) return;
        before = signal_share.children_before_box;
    }
    for (const long pid : main_thread_children())
        if (std::find(before.begin(), before.end(), pid) == before.end()) kill(static_cast<pid_t>(pid), SIGKILL);
}

bool box_is_open() {
    const std::lock_guard<std::mutex> guard(signal_share.lock);
    return signal_share.box_open;
}

// The main thread waits inside a message box: close the box (it then answers 0) so that
// the close request is served the usual way.  The box's process may not be there yet when
// the signal comes just as the box opens: every look tries again.
void close_open_box() {
    for (int waited = 0; waited < 200; ++waited) {
        if (!box_is_open()) return;
        end_box_process();
        usleep(10000);
    }
    const std::lock_guard<std::mutex> guard(signal_share.lock);
    if (!signal_share.box_open) return;
    // A box that would not close: leave now, without the song files.  The main thread cannot
    // come out of the box while the lock is held, so nothing else touches the private folder.
    sdl_platform::remove_private_folder();
    _exit(0);
}

void watch_signals(sigset_t signals) {
    for (;;) {
        int number = 0;
        if (sigwait(&signals, &number) != 0) continue;
        window_state.signals_received.fetch_add(1);
        close_open_box();
        const std::lock_guard<std::mutex> guard(signal_share.lock);
        if (signal_share.accepting && event_types().wake != 0) {
            SDL_Event event{};
            event.type = event_types().wake;
            SDL_PushEvent(&event);
        }
    }
}

// Every child the reader forks (SDL's box on X, a helper SDL starts) ends with the thread
// that forked it: SDL's box keeps the reader's X connection, its full-screen window and the
// caller's stdout and stderr, and must not stay on screen after a SIGKILL or a SIGQUIT.
// The kernel sends SIGKILL, which nothing can block (the child keeps the parent's blocked
// signals).  A parent already gone before the child asked (it has another parent now) ends
// the child at once.
std::atomic<pid_t> forking_process{0};

void before_fork() { forking_process.store(getpid()); }

void in_forked_child() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != forking_process.load()) _exit(0);
}

}  // namespace

namespace sdl_platform {

void open_standard_streams() {
    // A launcher or a daemon may start the reader with stdin, stdout or stderr closed: the
    // next file opened (the X connection) would take that number, and a report line would
    // go into it.  A closed one is opened on /dev/null before anything else opens a file.
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != descriptor) {
            // Lower numbers are open, so /dev/null took this one; anything else is closed again.
            ::close(opened);
        }
    }
    // A stderr that is a closed pipe: a report that cannot be written is dropped (write
    // fails with EPIPE) instead of ending the reader.
    signal(SIGPIPE, SIG_IGN);
}

void start() {
    if (window_state.started) return;
    window_state.started = true;
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // Blocked in this thread and so in every thread started later (SDL's, the audio
    // driver's): only the watcher takes them.  One that comes before the watcher runs waits.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A file-size limit makes a write fail (and the file layer say so) instead of ending
    // the reader.
    signal(SIGXFSZ, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    pthread_atfork(before_fork, nullptr, in_forked_child);
    window_state.main_thread = static_cast<long>(syscall(SYS_gettid));
    // SDL's own handlers stay off: the hint counts when the event queue starts.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    event_types();
    start_event_queue();
    std::thread(watch_signals, signals).detach();
}

HWND live_window() { return winapi::window_live() ? winapi::window() : nullptr; }

std::string window_title() { return window_state.title; }

void attach_sdl_window(SDL_Window* window) {
    window_state.sdl_window = window;
    apply_icon();
    sdl_platform::pointer_program_shows(winapi::window_model.cursor >= 0);
    // A display opened again under a window that is shown already shows at once.
    if (winapi::window_model.shown && winapi::window_live()) show_sdl_window();
}

void detach_sdl_window() { window_state.sdl_window = nullptr; }

SDL_Window* sdl_window() { return window_state.sdl_window; }

bool post_from_any_thread(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (window != winapi::window() || event_types().message == 0) return false;
    SDL_Event event{};
    event.type = event_types().message;
    event.user.code = static_cast<Sint32>(message);
    event.user.data1 = reinterpret_cast<void*>(wparam);
    event.user.data2 = reinterpret_cast<void*>(lparam);
    return SDL_PushEvent(&event) == 1;
}

void set_box_open(bool open) {
    std::vector<long> children = open ? main_thread_children() : std::vector<long>{};
    const std::lock_guard<std::mutex> guard(signal_share.lock);
    signal_share.box_open = open;
    signal_share.children_before_box = std::move(children);
}

bool signal_waiting() { return window_state.signals_received.load() != window_state.signals_handled; }

void take_event(const SDL_Event& event) { handle_event(event); }

void report(const std::string& line) {
    const std::string text = "brenvald: " + line + "\n";
    // One write: the line stays whole beside other writers.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t step = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (step <= 0) {
            if (step < 0 && errno == EINTR) continue;
            return;
        }
        done += static_cast<std::size_t>(step);
    }
}

}  // namespace sdl_platform

// ---- the driver's calls -----------------------------------------------------------------

namespace driver {

void pump() {
    if (SDL_WasInit(SDL_INIT_EVENTS) != 0) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) handle_event(event);
    }
    sdl_platform::pointer_tick(SDL_GetTicks());
    take_signals();
}

bool nothing_queued(bool) { return false; }

// Sleeps until SDL has an event (a key, a focus change, a posted message, a signal's
// wake-up), or until the pointer shown by a motion is to hide; takes it and handles it as
// the pump does.  The event is taken, not only looked at: SDL_WaitEvent(nullptr) on a
// driver without a wait of its own (the dummy driver) polls every millisecond and leaves an
// end-of-poll marker in the queue each time, which fills it (65535 events) after a minute or
// so; a full queue then refuses the signal watcher's wake-up.
bool wait() {
    if (!start_event_queue()) return false;
    SDL_Event event;
    const int wait = sdl_platform::pointer_wait_ms(SDL_GetTicks());
    if ((wait < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, wait)) != 0) handle_event(event);
    return true;
}

void window_created(const char* title) { window_state.title = winapi::utf8_from_cp1250(title); }

// The activation comes with SDL's focus event.
bool window_shown(bool) {
    show_sdl_window();
    return false;
}

void window_destroyed() {
    if (window_state.sdl_window != nullptr) SDL_HideWindow(window_state.sdl_window);
}

void show_cursor(bool shown) { sdl_platform::pointer_program_shows(shown); }

void exit_process(UINT exit_code) {
    sdl_platform::shut_down_music();
    sdl_platform::shut_down_display();
    {
        // From now on a signal no longer reaches SDL's queue, which goes now.
        const std::lock_guard<std::mutex> guard(signal_share.lock);
        signal_share.accepting = false;
    }
    SDL_Quit();
    sdl_platform::remove_private_folder();
    std::fflush(nullptr);
    // Without the static objects' destructors: the signal watcher still runs and reads them.
    std::_Exit(static_cast<int>(exit_code));
}

}  // namespace driver
