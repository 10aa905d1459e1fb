#!/usr/bin/python3
"""End-to-end tests of the real reader under Xvfb.

    e2e.py tour  --reader BRENVALD --headless BRENVALD_HEADLESS --source SOURCE_DIR
    e2e.py end   --reader BRENVALD --source SOURCE_DIR --how credits|close|sigint|sigterm|sighup|sigterm-in-box
    e2e.py desk  --reader BRENVALD --headless BRENVALD_HEADLESS --source SOURCE_DIR --case CASE
    e2e.py server --source SOURCE_DIR

tour: the reader is driven through the menu, an article scrolled with every key, F2 on
article 8, the exit question answered No and then Yes in the box's own window, and Esc on
the credits page.  After every step the first screen (turned back into RGB 5-6-5) that is not
the one before the step must equal the headless platform's frame of the same script; the
footer banner's rows, which move with the frame count, must equal the banner of a headless
frame at one of the wave's steps.  The files F2 writes must equal the headless run's, byte
for byte, and the reader must end with exit code 0.

end: the song files exist while the reader runs and are gone after it ends by Esc on the
credits page, by a close request (WM_DELETE_WINDOW), by SIGINT, by SIGTERM, by SIGHUP (the
terminal closed), or by SIGTERM while the exit question's box is open (the box goes too); exit
code 0.

desk: the reader as a new user meets it, one case each (see CASES): no display, the options,
--window and Alt+Enter, an X server without the fonts of SDL's box (English and Polish), links
planted where F2 writes, a full disk, a reader killed by SIGKILL or SIGQUIT, an XDG_RUNTIME_DIR
open to others, no sound card.

server: the tests' own X servers (a Session's, xvfb_session.sh's) do not reset when their last
client leaves: a root-window property set by one client is there for each of the next.

A wait for the reader's window that runs out says what became of the reader: alive or how it
ended, its stderr, the windows on the screen, and where its threads (and its children's) wait.

The reader is always killed; Xvfb is ended by SIGTERM and waited for, and a test whose server
left its socket or lock file in /tmp fails.  Every wait polls against a deadline.
"""

import argparse
import ctypes
import glob
import os
import resource
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xwd import read_xwd, to_rgb565  # noqa: E402

WIDTH, HEIGHT = 640, 480
FOOTER_ROWS = range(462, 476)
# A deadline for each awaited step, not a measure of speed: generous, so that a loaded
# machine (a sanitizer build, two cores shared with other tests) does not fail a step.
STEP_TIMEOUT = 20.0


class Failure(Exception):
    pass


class WaitTimeout(Failure):
    """A wait that ran out of time (and nothing else went wrong)."""


def wait_for(what, condition, timeout):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise WaitTimeout(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(0.05)


def process_threads(pid):
    """Each thread of process pid: its name, state and kernel wait (wchan, and the kernel's
    stack where it may be read), then the debugger's backtrace of every thread; and the same
    for the process's children."""
    lines = []
    for task in sorted(glob.glob(f"/proc/{pid}/task/*"), key=lambda path: int(os.path.basename(path))):
        def read(name):
            try:
                with open(os.path.join(task, name)) as f:
                    return f.read().strip()
            except OSError as error:
                return f"({error.strerror})"
        state = read("stat").rsplit(")", 1)[-1].split()[:1]
        lines.append(f"thread {os.path.basename(task)} {read('comm')!r}: state {' '.join(state)}, "
                     f"wchan {read('wchan')}, syscall {read('syscall').split()[:1]}")
        stack = read("stack")
        if stack and not stack.startswith("("):
            lines += ["    " + frame for frame in stack.splitlines()]
    if shutil.which("gdb"):
        try:
            done = subprocess.run(["gdb", "-p", str(pid), "-batch", "-nx", "-ex", "set pagination off",
                                   "-ex", "thread apply all bt"], capture_output=True, text=True, timeout=60)
            lines += [line for line in done.stdout.splitlines() if line.startswith(("Thread", "#"))]
        except subprocess.TimeoutExpired:
            lines.append("gdb did not answer within 60 s")
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            children = f.read().split()
    except OSError:
        children = []
    for child in children:
        lines.append(f"child {child}:")
        lines += ["  " + line for line in process_threads(int(child))]
    return lines


def account(session):
    """What became of a session's reader and its server, for a wait that ran out: alive or
    how it ended, its stderr (the last 4000 characters, where the session keeps it in a
    file), the windows on the screen and, while it lives, where each of its threads waits."""
    lines = []
    code = session.reader.poll()
    if code is None:
        lines.append(f"the reader (pid {session.reader.pid}) still runs")
    elif code < 0:
        lines.append(f"the reader (pid {session.reader.pid}) was ended by signal {signal.Signals(-code).name}")
    else:
        lines.append(f"the reader (pid {session.reader.pid}) ended with exit code {code}")
    xvfb = session.xvfb.poll() if session.xvfb is not None else None
    lines.append(f"the X server on {session.display} " + ("runs" if xvfb is None else f"ended with {xvfb}"))
    path = getattr(session, "stderr_path", None)
    if path is not None and os.path.exists(path):
        with open(path, "rb") as f:
            lines.append("the reader's stderr: " + repr(f.read().decode("utf-8", "replace")[-4000:]))
    try:
        lines.append("the windows: " + repr(session.windows(with_place=True)))
    except Failure as failure:
        lines.append(f"the windows cannot be listed: {failure}")
    if code is None:
        lines += process_threads(session.reader.pid)
    return "\n".join(lines)


class Session:
    """An Xvfb server and the reader on it, in folders of their own.

    args: the reader's options; screen: Xvfb's size; xvfb_args: more of Xvfb's options (for
    instance "-fp built-ins": only the server's own fonts, too few for SDL's message box);
    env: more environment; file_size: a limit on the size of every file the reader writes (a
    disk that is full beyond it); prepare(session): runs before the reader starts."""

    def __init__(self, reader, title, args=(), screen=(WIDTH, HEIGHT), xvfb_args=(), env=None, file_size=None,
                 prepare=None, runtime_mode=0o700):
        self.title = title
        self.xvfb = None
        self.reader = None
        self.reader_path = reader
        self.args = list(args)
        self.file_size = file_size
        self.root = tempfile.mkdtemp(prefix="bv-e2e-")
        try:
            self.work = os.path.join(self.root, "work")
            self.runtime = os.path.join(self.root, "runtime")
            self.tmp = os.path.join(self.root, "tmp")
            self.stderr_path = os.path.join(self.root, "stderr.txt")
            os.mkdir(self.work)
            os.mkdir(self.runtime)
            os.chmod(self.runtime, runtime_mode)
            os.mkdir(self.tmp, 0o700)
            self.display = self._start_xvfb(screen, xvfb_args)
            self.config = os.path.join(self.root, "config")
            self.env = dict(os.environ, DISPLAY=self.display, SDL_AUDIODRIVER="dummy", XDG_RUNTIME_DIR=self.runtime,
                            TMPDIR=self.tmp, XDG_CONFIG_HOME=self.config)
            self.env.pop("SDL_VIDEODRIVER", None)
            self.env.pop("WAYLAND_DISPLAY", None)
            # The sanitizers' leak report would count the X libraries' own allocations.
            self.env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
            self.env.update(env or {})
            if prepare is not None:
                prepare(self)
            self.start_reader()
        except BaseException:
            # Whatever did start goes again: no Xvfb is left behind.
            self.close()
            raise

    def start_reader(self):
        """The reader (again), its stderr added to the session's."""
        limit = self.file_size

        def limits():
            if limit is not None:
                resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

        with open(self.stderr_path, "ab") as err:
            self.reader = subprocess.Popen([self.reader_path, *self.args], cwd=self.work, env=self.env, stderr=err,
                                           preexec_fn=limits)

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8")

    def _start_xvfb(self, screen, xvfb_args=(), depth=24):
        read_end, write_end = os.pipe()
        try:
            # -noreset: an X server resets when its last client leaves, and closes every
            # connection that is still being set up while it does.  The waits here ask with
            # short-lived clients (xwininfo, xdotool) from the moment the reader starts, so
            # without it the reader's own connection is cut now and then (its SDL finds no
            # X server and it shows no window).
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{screen[0]}x{screen[1]}x{depth}", "-nolisten", "tcp",
                 "-noreset", *xvfb_args],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_end)
            write_end = None
            number = b""
            deadline = time.monotonic() + 10
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_end], [], [], left)[0]:
                    raise Failure("Xvfb did not start within 10 s")
                chunk = os.read(read_end, 16)
                if not chunk:
                    raise Failure("Xvfb ended before it named its display")
                number += chunk
            return ":" + number.decode().strip()
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)

    def close(self):
        if self.reader is not None and self.reader.poll() is None:
            self.reader.kill()
            self.reader.wait()
        end_xvfb(self.xvfb, getattr(self, "display", None))
        shutil.rmtree(self.root, ignore_errors=True)

    def x(self, *args):
        done = subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=15)
        if done.returncode != 0:
            raise Failure(f"{' '.join(args)} failed: {done.stderr.strip()}")
        return done.stdout

    def window_tree(self):
        """xwininfo's tree.  A window that goes away while it is being listed makes xwininfo
        fail with BadWindow or BadDrawable: the tree is then simply asked for again."""
        for attempt in range(20):
            try:
                return self.x("xwininfo", "-root", "-tree")
            except Failure as failure:
                if "Bad Window" not in str(failure) and "Bad Drawable" not in str(failure):
                    raise
                time.sleep(0.05)
        raise Failure("xwininfo kept finding windows that went away")

    def windows(self, with_place=False):
        """(id, title, width, height) of every top-level window; with_place adds x and y."""
        found = []
        for line in self.window_tree().splitlines():
            line = line.strip()
            if not line.startswith("0x") or '"' not in line:
                continue
            window_id = line.split()[0]
            title = line.split('"')[1]
            size = line.rsplit(")", 1)[-1].split()[0] if ")" in line else line.split()[-2]
            dimensions, x, y = size.split("+")[:3]
            width, height = dimensions.split("x")
            entry = (window_id, title, int(width), int(height))
            found.append(entry + (int(x), int(y)) if with_place else entry)
        return found

    def main_window(self, size=(WIDTH, HEIGHT)):
        def find():
            for window_id, title, width, height in self.windows():
                if title == self.title and (width, height) == size and self.viewable(window_id):
                    return window_id
            return None
        try:
            return wait_for(f"the reader's {size[0]} x {size[1]} window on screen", find, 20)
        except WaitTimeout as timeout:
            raise WaitTimeout(f"{timeout}\n{account(self)}") from None


    def viewable(self, window):
        try:
            return "Map State: IsViewable" in self.x("xwininfo", "-id", window)
        except Failure:
            return False   # gone since it was listed

    def box_window(self):
        # SDL's box is smaller than the reader's picture; the reader's own window is not.
        return [w for w, title, width, height in self.windows() if title == self.title and width < WIDTH and height < HEIGHT]

    def alive(self):
        return self.reader.poll() is None

    def screen(self, left=0, top=0, factor=1):
        """The 640 x 480 picture shown at (left, top) at `factor` times its size, in 5-6-5."""
        path = os.path.join(self.root, "screen.xwd")
        self.x("xwd", "-root", "-silent", "-out", path)
        width, height, rows = read_xwd(path)
        if left + WIDTH * factor > width or top + HEIGHT * factor > height:
            raise Failure(f"the screen is {width} x {height}")
        if (left, top, factor) != (0, 0, 1):
            rows = [[rows[top + y * factor][left + x * factor] for x in range(WIDTH)] for y in range(HEIGHT)]
        return to_rgb565(rows)

    def wait_drawn(self):
        """Until the reader has drawn a frame: it draws only while active, and a key pressed
        and let go before it is active is never seen."""
        wait_for("the reader's first frame", lambda: any(any(row) for row in self.screen()[:80]), STEP_TIMEOUT)

    def wait_presenting(self, what, place=(0, 0, 1)):
        """Until the footer banner moves: the reader is active and draws frames again (after
        Alt+Enter it is deactivated and activated as its window changes, and a key pressed
        and let go while it is inactive is never seen).  The banner may stay for a few frames
        at its wave's crests: this waits for it against the deadline."""
        first = [self.screen(*place)[y] for y in FOOTER_ROWS]
        wait_for(f"{what}: the reader drawing frames", lambda: [self.screen(*place)[y] for y in FOOTER_ROWS] != first,
                 STEP_TIMEOUT)

    def focused_window(self):
        """The window that has the keyboard focus (its id as a number), None when none has."""
        done = subprocess.run(["xdotool", "getwindowfocus"], env=self.env, capture_output=True, text=True, timeout=15)
        out = done.stdout.strip()
        return int(out) if done.returncode == 0 and out.isdigit() else None

    def wait_focus_back(self, window, what):
        """After a box: the reader's window must get the focus again by itself."""
        wait_for(f"{what}: the reader's window to have the focus again", lambda: self.focused_window() == int(window, 16),
                 STEP_TIMEOUT)

    def press(self, key, window, give_focus=True):
        """Down and up a little later, so that the reader sees the key in a frame.  The focus
        is given to the window first unless the reader must have taken it back itself."""
        if give_focus:
            self.x("xdotool", "windowfocus", "--sync", window)
        self.x("xdotool", "keydown", key)
        time.sleep(0.08)
        self.x("xdotool", "keyup", key)

    def song_files(self):
        return sorted(glob.glob(os.path.join(self.runtime, "bvwin.*", "TEMP", "VRAX*.mid")))

    def private_folders(self):
        return glob.glob(os.path.join(self.runtime, "bvwin.*"))

    def request_close(self, window):
        """WM_DELETE_WINDOW, as a window manager sends it for the close button."""
        x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 24)]

        display = x11.XOpenDisplay(self.display.encode())
        if not display:
            raise Failure(f"cannot open display {self.display}")
        event = ClientMessage()
        event.type = 33  # ClientMessage
        event.window = int(window, 16)
        event.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.format = 32
        event.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        x11.XSendEvent(display, event.window, 0, 0, ctypes.byref(event))
        x11.XFlush(display)
        x11.XCloseDisplay(display)

    def wait_exit(self, timeout=30):
        try:
            return self.reader.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the reader did not end within {timeout} s") from None


# What an Xvfb server left behind when it ended: its socket and its lock file.  A server
# killed by SIGKILL leaves both, and the next server of that number refuses to start; every
# test ends its server with SIGTERM, waits for it, and fails when either is still there.
LEFT_BY_XVFB = []


def xvfb_left(display, pid):
    """What the ended server pid of display left: its lock file (it names the pid) and a
    socket that nobody listens on.  Another server may take the number as soon as this one
    has gone: a socket it listens on, a lock under its pid, are not counted."""
    number = display.lstrip(":")
    lock, path = f"/tmp/.X{number}-lock", f"/tmp/.X11-unix/X{number}"
    left = []
    try:
        with open(lock) as f:
            if int(f.read().strip() or 0) == pid:
                left.append(lock)
    except (OSError, ValueError):
        pass
    if os.path.lexists(path):
        probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            probe.connect(path)
        except OSError:
            left.append(path)
        finally:
            probe.close()
    return left


def end_xvfb(xvfb, display):
    """SIGTERM, then the wait; what the server left is added to LEFT_BY_XVFB."""
    if xvfb is None:
        return
    if xvfb.poll() is None:
        xvfb.terminate()
        try:
            xvfb.wait(timeout=20)
        except subprocess.TimeoutExpired:
            xvfb.kill()
            xvfb.wait()
            LEFT_BY_XVFB.append(f"Xvfb {display} did not end within 20 s of SIGTERM")
    if display is not None:
        LEFT_BY_XVFB.extend(xvfb_left(display, xvfb.pid))


def check_xvfb_ended():
    """The test's verdict on its servers' ends: a Failure naming what was left."""
    if LEFT_BY_XVFB:
        raise Failure(f"Xvfb left behind {', '.join(LEFT_BY_XVFB)}")


def window_title(source):
    with open(os.path.join(source, "content", "texts", "title.txt"), "rb") as f:
        return f.read().decode("cp1250").strip()


# ---- the tour ---------------------------------------------------------------------------

# (key for the reader's window, or box answer, what the step shows)
TOUR = [
    ("Down", "menu, second entry"),
    ("Return", "article 1"),
    ("Down", "article 1 one line down"),
    ("Down", "article 1 two lines down"),
    ("Up", "article 1 one line up"),
    ("Next", "article 1 a page down"),
    ("Next", "article 1 two pages down"),
    ("Prior", "article 1 a page up"),
    ("End", "article 1 at its end"),
    ("Up", "article 1 a line above its end"),
    ("Home", "article 1 at its start"),
    ("Escape", "menu on article 1"),
] + [("Down", f"menu, entry {n}") for n in range(2, 9)] + [
    ("Return", "article 8"),
    ("F2", "article 8 saved"),
    ("Escape", "menu on article 8"),
    ("Escape", "box:no", "the exit question answered No"),
    ("Escape", "box:yes", "the exit question answered Yes: credits"),
]

HEADLESS_KEYS = {"Down": "down", "Up": "up", "Return": "enter", "Next": "pgdn", "Prior": "pgup", "End": "end",
                 "Home": "home", "Escape": "esc", "F2": "f2"}

FIRST_FRAME = 5
FRAMES_PER_STEP = 4


def headless_script(tour=TOUR):
    lines = ["# the e2e tour", f"capture {FIRST_FRAME - 1}"]
    boxes = 0
    for i, step in enumerate(tour):
        frame = FIRST_FRAME + FRAMES_PER_STEP * i
        key = HEADLESS_KEYS[step[0]]
        lines += [f"at {frame} key-down {key}", f"at {frame + 1} key-up {key}", f"capture {frame + 2}"]
        if len(step) == 3:
            boxes += 1
            lines.append(f"box {boxes} answer {step[1].split(':')[1]}")
    end = FIRST_FRAME + FRAMES_PER_STEP * len(tour)
    lines += [f"at {end} key-down esc", f"at {end + 1} key-up esc", f"limit {end + 20}"]
    return "\n".join(lines) + "\n", [FIRST_FRAME - 1] + [FIRST_FRAME + FRAMES_PER_STEP * i + 2 for i in range(len(tour))]


def headless_frames(headless, folder, tour):
    """The headless platform's frames of a tour: the start, then one after every step."""
    script, captures = headless_script(tour)
    script_path = os.path.join(folder, "tour.script")
    with open(script_path, "w") as f:
        f.write(script)
    record = os.path.join(folder, "tour.record")
    done = subprocess.run([headless, script_path, record], cwd=folder, capture_output=True,
                          timeout=60, env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
    if done.returncode != 0:
        raise Failure(f"the headless run ended with {done.returncode}: {done.stderr.decode(errors='replace')}")
    return [read_frame(f"{record}.frame{n}.raw") for n in captures]


def read_frame(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) != WIDTH * HEIGHT * 2:
        raise Failure(f"{path}: {len(data)} bytes, expected {WIDTH * HEIGHT * 2}")
    values = [data[i] | data[i + 1] << 8 for i in range(0, len(data), 2)]
    return [values[y * WIDTH:(y + 1) * WIDTH] for y in range(HEIGHT)]


BODY_ROWS = [y for y in range(HEIGHT) if y not in FOOTER_ROWS]
WAVE_PERIOD = 256   # the footer banner's wave has 256 steps, one a frame


def differences(screen, frame):
    """Pixels that differ outside the footer banner: (count, first (x, y, shown, expected))."""
    count, first = 0, None
    for y in BODY_ROWS:
        if screen[y] == frame[y]:
            continue
        for x in range(WIDTH):
            if screen[y][x] != frame[y][x]:
                count += 1
                if first is None:
                    first = (x, y, screen[y][x], frame[y][x])
    return count, first


_banners = {}
HEADLESS = None   # the headless runner whose banners every screen is held to (set by main)


def banners(headless):
    """The footer banner's rows as the headless platform draws them at each of the wave's
    256 steps: frames 4 to 259 of a run that only shows the menu.  The banner is the same on
    every page; which step a reader has reached depends on how many frames it drew, which
    the tests do not know, so a banner on the screen must equal one of these."""
    if headless in _banners:
        return _banners[headless]
    folder = tempfile.mkdtemp(prefix="bv-e2e-banners-")
    try:
        first = 4
        script = os.path.join(folder, "banners.script")
        with open(script, "w") as f:
            f.write("# the footer banner at every step of its wave\n")
            f.write("".join(f"capture {first + n}\n" for n in range(WAVE_PERIOD)))
            f.write(f"limit {first + WAVE_PERIOD}\n")
        record = os.path.join(folder, "banners.record")
        done = subprocess.run([headless, script, record], cwd=folder, capture_output=True, timeout=60,
                              env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
        if done.returncode != 4:   # 4: the run reached its limit, as it must
            raise Failure(f"the headless run of the banners ended with {done.returncode}: "
                          f"{done.stderr.decode(errors='replace')}")
        found = {}
        for n in range(WAVE_PERIOD):
            path = f"{record}.frame{first + n}.raw"
            with open(path, "rb") as f:
                f.seek(FOOTER_ROWS.start * WIDTH * 2)
                data = f.read(len(FOOTER_ROWS) * WIDTH * 2)
            os.remove(path)
            if len(data) != len(FOOTER_ROWS) * WIDTH * 2:
                raise Failure(f"{path}: cut short")
            rows = tuple(tuple(data[i] | data[i + 1] << 8 for i in range(y, y + WIDTH * 2, 2))
                         for y in range(0, len(data), WIDTH * 2))
            found.setdefault(rows, first + n)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    _banners[headless] = found
    return found


def banner_fault(screen, headless):
    """None when the screen's footer rows are the banner at one of its wave's steps, else
    what is wrong with them."""
    shown = tuple(tuple(screen[y]) for y in FOOTER_ROWS)
    known = banners(headless)
    if shown in known:
        return None
    # The nearest of the banners, to say where the shown one goes wrong.
    def wrong(rows):
        return sum(a != b for row, other in zip(shown, rows) for a, b in zip(row, other))
    nearest = min(known, key=wrong)
    first = next((x, FOOTER_ROWS.start + y) for y, (row, other) in enumerate(zip(shown, nearest))
                 for x in range(WIDTH) if row[x] != other[x])
    return (f"the footer banner (rows {FOOTER_ROWS.start} to {FOOTER_ROWS.stop - 1}) is none of its "
            f"{len(known)} positions in the headless frames: the nearest, frame {known[nearest]}'s, differs in "
            f"{wrong(nearest)} pixels, the first at {first}")


def inside(area, y, shown, frame):
    """Whether the pixels of row y where shown differs from frame all lie in area (left, top,
    width, height)."""
    left, top, width, height = area
    if not top <= y < top + height:
        return False
    return all(left <= x < left + width for x in range(WIDTH) if shown[y][x] != frame[y][x])


def expect_screen(session, frame, what, place=(0, 0, 1), before=None, areas=(), headless=None, grab=None):
    """The screen must come to show `frame` outside the footer banner's rows, and its banner
    must be one the headless frames show.  With `before` (the picture the step started
    from), every screen read on the way must be made of rows of `before` and of `frame`
    (before the reader has acted, or a present read half done) or differ only inside one of
    `areas` (the rectangles of a box the step opened and closed); any other picture fails at
    once.  The first screen that is not the one before must be the one after.  The deadline
    only bounds the wait for the reader to act."""
    grab = grab or (lambda: session.screen(*place))
    headless = headless or HEADLESS
    deadline = time.monotonic() + STEP_TIMEOUT
    looks = 0
    while True:
        if not session.alive():
            raise Failure(f"{what}: the reader ended (exit code {session.reader.returncode})")
        shown = grab()
        looks += 1
        wrong = [y for y in BODY_ROWS if shown[y] != frame[y]]
        if not wrong:
            fault = banner_fault(shown, headless) if headless else None
            if fault:
                raise Failure(f"{what}: {fault}")
            return
        if before is not None:
            # Where the box was, the window may show anything until the reader draws there
            # again; around it the row is the one before or the one after.
            stray = [y for y in wrong if shown[y] != before[y] and not any(inside(a, y, shown, before) or
                                                                          inside(a, y, shown, frame) for a in areas)]
            if stray:
                count, (x, y, value, expected) = differences(shown, frame)
                raise Failure(f"{what}: look {looks} shows a picture that is neither the one before the step nor "
                              f"the headless frame after it: {count} pixels differ from the latter, the first at "
                              f"({x}, {y}): 0x{value:04X} shown, 0x{expected:04X} expected")
        if time.monotonic() > deadline:
            count, (x, y, value, expected) = differences(shown, frame)
            raise Failure(f"{what}: after {STEP_TIMEOUT:.0f} s, {count} pixels differ from the headless frame, the "
                          f"first at ({x}, {y}): 0x{value:04X} shown, 0x{expected:04X} expected")
        time.sleep(0.02)


def answer_box(session, key, what):
    """Answers SDL's box; the box's rectangle on the screen (left, top, width, height)."""
    box = wait_for(f"{what}: the exit question's box", session.box_window, STEP_TIMEOUT)[0]
    area = box_area(session, box)
    session.x("xdotool", "windowfocus", "--sync", box)
    session.x("xdotool", "key", "--delay", "60", key)
    wait_for(f"{what}: the box to close", lambda: not session.box_window(), STEP_TIMEOUT)
    return area


def box_area(session, box):
    """A box window's rectangle, its border included (what it covered may show until the
    reader draws there again)."""
    info = session.x("xwininfo", "-id", box)

    def field(name):
        return int(next(line.split(":")[1] for line in info.splitlines() if line.strip().startswith(name)))
    border = field("Border width")
    return (field("Absolute upper-left X") - border, field("Absolute upper-left Y") - border,
            field("Width") + 2 * border, field("Height") + 2 * border)


def run_tour(args):
    headless_dir = tempfile.mkdtemp(prefix="bv-e2e-headless-")
    session = None
    try:
        frames = headless_frames(args.headless, headless_dir, TOUR)

        session = Session(args.reader, window_title(args.source))
        main = session.main_window()
        expect_screen(session, frames[0], "the menu at start")
        wait_for("the song files", lambda: len(session.song_files()) == 3, STEP_TIMEOUT)
        after_box = False
        for i, step in enumerate(TOUR):
            what = f"step {i + 1} ({step[0]}: {step[-1]})"
            if after_box:
                session.wait_focus_back(main, what)
            session.press(step[0], main, give_focus=not after_box)
            after_box = len(step) == 3
            areas = ()
            if after_box:
                areas = (answer_box(session, "Escape" if step[1] == "box:no" else "Return", what),)
            expect_screen(session, frames[i + 1], what, before=frames[i], areas=areas)
        session.wait_focus_back(main, "Esc on the credits page")
        session.press("Escape", main, give_focus=False)
        code = session.wait_exit()
        if code != 0:
            raise Failure(f"Esc on the credits page: exit code {code}")
        for name in ("procek.rar", "tut8.txt"):
            mine, theirs = os.path.join(session.work, name), os.path.join(headless_dir, f"tour.record.file.{name}")
            if not os.path.exists(mine):
                raise Failure(f"F2 on article 8 did not write {name}")
            with open(mine, "rb") as a, open(theirs, "rb") as b:
                if a.read() != b.read():
                    raise Failure(f"{name} differs from the headless run's")
        if session.private_folders():
            raise Failure(f"the private folder is still there: {session.private_folders()}")
        print(f"tour: {len(TOUR) + 1} screens equal the headless frames; F2 files equal; exit code 0")
    finally:
        signal.alarm(0)
        if session is not None:
            session.close()
        shutil.rmtree(headless_dir, ignore_errors=True)


def run_end(args):
    session = None
    try:
        session = Session(args.reader, window_title(args.source))
        main = session.main_window()
        files = wait_for("the song files", lambda: session.song_files() if len(session.song_files()) == 3 else None,
                         STEP_TIMEOUT)
        session.wait_drawn()
        if args.how == "credits":
            session.press("Escape", main)
            answer_box(session, "Return", "the exit question")
            session.wait_focus_back(main, "the credits page")
            time.sleep(0.2)
            session.press("Escape", main, give_focus=False)
        elif args.how == "close":
            session.request_close(main)
        elif args.how == "sigterm-in-box":
            session.press("Escape", main)
            wait_for("the exit question's box", session.box_window, STEP_TIMEOUT)
            session.reader.send_signal(signal.SIGTERM)
            wait_for("the box to close", lambda: not session.box_window(), STEP_TIMEOUT)
        elif args.how == "sigint":
            session.reader.send_signal(signal.SIGINT)
        elif args.how == "sighup":
            session.reader.send_signal(signal.SIGHUP)
        else:
            session.reader.send_signal(signal.SIGTERM)
        code = session.wait_exit()
        if code != 0:
            raise Failure(f"{args.how}: exit code {code}")
        left = [f for f in files if os.path.exists(f)] + session.private_folders()
        if left:
            raise Failure(f"{args.how}: left behind {left}")
        print(f"end by {args.how}: exit code 0, {len(files)} song files gone with the private folder")
    except Failure as failure:
        if session is None:
            raise
        raise Failure(f"{failure}; the reader's stderr: {session.stderr()!r}; windows: {session.windows()}") from None
    finally:
        signal.alarm(0)
        if session is not None:
            session.close()


# ---- the reader as a new user meets it ------------------------------------------------------

MENU_STEPS = [("Down", "menu, second entry"), ("Down", "menu, third entry"), ("Up", "menu, second entry again")]


def expect_in_stderr(session_or_text, *parts):
    text = session_or_text if isinstance(session_or_text, str) else session_or_text.stderr()
    for part in parts:
        if part not in text:
            raise Failure(f"stderr does not say {part!r}; it holds:\n{text}")
    return text


def end_by_credits(session, main, answer="Return"):
    """Esc, the question answered Yes in SDL's box, Esc on the credits: exit code 0."""
    session.press("Escape", main)
    answer_box(session, answer, "the exit question")
    session.wait_focus_back(main, "the credits page")
    time.sleep(0.2)
    session.press("Escape", main, give_focus=False)
    code = session.wait_exit()
    if code != 0:
        raise Failure(f"exit code {code}")


def case_no_display(args):
    """No X server, no compositor: the display set-up fails at once, stderr says why and
    what the error box said; exit code 0, nothing left behind."""
    for name, extra in (("no DISPLAY", {}), ("SDL_VIDEODRIVER=x11, no server", {"SDL_VIDEODRIVER": "x11", "DISPLAY": ":4747"}),
                        ("SDL_VIDEODRIVER=wayland", {"SDL_VIDEODRIVER": "wayland"})):
        root = tempfile.mkdtemp(prefix="bv-e2e-")
        try:
            runtime = os.path.join(root, "runtime")
            os.mkdir(runtime, 0o700)
            env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
            env.update(extra, XDG_RUNTIME_DIR=runtime, SDL_AUDIODRIVER="dummy", ASAN_OPTIONS="detect_leaks=0")
            started = time.monotonic()
            try:
                done = subprocess.run([args.reader], cwd=root, env=env, capture_output=True, timeout=20)
            except subprocess.TimeoutExpired:
                raise Failure(f"{name}: the reader still runs after 20 s") from None
            took = time.monotonic() - started
            err = done.stderr.decode("utf-8")
            if done.returncode != 0:
                raise Failure(f"{name}: exit code {done.returncode}")
            expect_in_stderr(err, "brenvald: no display", f"{window_title(args.source)}: DirectDraw init error!")
            if "ALSA lib" in err or "XDG_RUNTIME_DIR is invalid" in err:
                raise Failure(f"{name}: a library's own noise on stderr:\n{err}")
            if os.listdir(runtime):
                raise Failure(f"{name}: left behind {os.listdir(runtime)}")
            print(f"{name}: ended after {took:.1f} s, exit code 0; stderr: {err.strip().splitlines()}")
        finally:
            shutil.rmtree(root, ignore_errors=True)


def case_options(args):
    """--help, --version and an unknown option, all before any window (no display needed)."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    here = tempfile.mkdtemp(prefix="bv-e2e-")
    try:
        for option, code, out_parts, err_parts in (
                ("--help", 0, ["usage: brenvald", "--window", "Alt+Enter", "F2", "tut<N>.txt", f"(now {here})",
                               "BRENVALD_SOUND_FONT", "exit code 0"], []),
                ("--version", 0, ["brenvald 7."], []),
                ("--bogus", 2, [], ["brenvald: unknown option '--bogus'", "usage: brenvald"]),
                ("-x\x01", 2, [], ["unknown option '-x\\x01'"]),
                ("--scale=big", 2, [], ["brenvald: --scale takes fill or whole", "usage: brenvald"]),
                ("--renderer=vulkan", 2, [], ["brenvald: --renderer takes auto, gpu or software"])):
            done = subprocess.run([args.reader, option], cwd=here, env=env, capture_output=True, timeout=10)
            out, err = done.stdout.decode(), done.stderr.decode()
            if done.returncode != code:
                raise Failure(f"{option!r}: exit code {done.returncode}, expected {code}")
            for part in out_parts:
                if part not in out:
                    raise Failure(f"{option}: stdout does not say {part!r}:\n{out}")
            for part in err_parts:
                if part not in err:
                    raise Failure(f"{option!r}: stderr does not say {part!r}:\n{err}")
            if "no display" in err:
                raise Failure(f"{option!r}: the reader tried to open a display")
        print("options: --help, --version, unknown options as expected, no display asked for")
    finally:
        shutil.rmtree(here, ignore_errors=True)


def case_window(args):
    """--window: 640 x 480 scaled by the largest whole factor, centred; Alt+Enter to full
    screen and back; every picture the headless frame scaled, keys acting throughout."""
    headless_dir = tempfile.mkdtemp(prefix="bv-e2e-headless-")
    session = None
    try:
        # The headless tour ends on the credits, as the reader here does.
        frames = headless_frames(args.headless, headless_dir, MENU_STEPS + [("Escape", "box:yes", "the credits")])
        screen = (1500, 1000)
        factor = 2
        # Whole factors, so that full screen, too, shows the picture at exactly 2 x.
        session = Session(args.reader, window_title(args.source), args=["--window", "--scale=whole"], screen=screen)
        size = (WIDTH * factor, HEIGHT * factor)
        main = session.main_window(size)
        place = [w for w in session.windows(with_place=True) if w[0] == main][0]
        left, top = (screen[0] - size[0]) // 2, (screen[1] - size[1]) // 2
        if place[4:] != (left, top):
            raise Failure(f"the window is at {place[4:]}, not centred at {(left, top)}")
        expect_screen(session, frames[0], "the window at start", (left, top, factor))
        shapes = [(size, "in a window"), (screen, "full screen"), (size, "in a window again")]
        for i, (step, (shape, how)) in enumerate(zip(MENU_STEPS, shapes)):
            if i > 0:
                session.press("alt+Return", main)
                main = session.main_window(shape)
                session.x("xdotool", "windowfocus", "--sync", main)
                session.wait_presenting(how, (left, top, factor))
            session.press(step[0], main)
            expect_screen(session, frames[i + 1], f"{how}: {step[1]}", (left, top, factor), before=frames[i])
        end_by_credits(session, main)
        print(f"window: {size[0]} x {size[1]} centred, full screen and back by Alt+Enter, "
              f"{len(MENU_STEPS) + 1} pictures equal the headless frames")
    finally:
        if session is not None:
            session.close()
        shutil.rmtree(headless_dir, ignore_errors=True)


def case_box_fonts(args, polish):
    """An X server without the fonts SDL's box needs: the question is drawn in the reader's
    window and answered No, then Yes (Polish: with the key T of "Tak")."""
    headless_dir = tempfile.mkdtemp(prefix="bv-e2e-headless-")
    session = None
    try:
        menu, credits = headless_frames(args.headless, headless_dir, [("Escape", "box:yes", "credits")])
        env = {"LANG": "pl_PL.UTF-8", "LC_ALL": "", "LC_MESSAGES": ""} if polish else {"LANG": "C", "LC_ALL": "",
                                                                                          "LC_MESSAGES": ""}
        session = Session(args.reader, window_title(args.source), xvfb_args=["-fp", "built-ins"], env=env)
        main = session.main_window()
        expect_screen(session, menu, "the menu at start")
        for answer, frame, what in (("Escape", menu, "answered No: the menu"), ("t" if polish else "y", credits,
                                                                               "answered Yes: the credits")):
            session.press("Escape", main)
            wait_for("the question drawn over the menu",
                     lambda: session.alive() and differences(session.screen(), menu)[0] > 1000, STEP_TIMEOUT)
            if session.box_window():
                raise Failure("a box window of SDL's own appeared")
            question = session.screen()
            session.press(answer, main)
            expect_screen(session, frame, what, before=question)
        session.press("Escape", main)
        code = session.wait_exit()
        if code != 0:
            raise Failure(f"exit code {code}")
        expect_in_stderr(session, "brenvald: SDL cannot show a message box")
        if session.stderr().count("SDL cannot show") != 1:
            raise Failure(f"the failed box is told more than once:\n{session.stderr()}")
        print(f"box fonts ({'Polish' if polish else 'English'}): the drawn question answered No and Yes; exit code 0")
    finally:
        if session is not None:
            session.close()
        shutil.rmtree(headless_dir, ignore_errors=True)


TO_ARTICLE_8 = [("Down", f"menu, entry {n}") for n in range(1, 9)] + [("Return", "article 8")]


def open_article_8(session, main, headless):
    """Down to article 8 and open it, each step waited for on the screen."""
    folder = tempfile.mkdtemp(prefix="bv-e2e-headless-")
    try:
        frames = headless_frames(headless, folder, TO_ARTICLE_8 + [("Escape", "menu"), ("Escape", "box:yes", "credits")])
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    expect_screen(session, frames[0], "the menu at start")
    for i, (key, what) in enumerate(TO_ARTICLE_8):
        session.press(key, main)
        expect_screen(session, frames[i + 1], what, before=frames[i])


def case_planted_link(args):
    """tut8.txt as a link to a file elsewhere: F2 on article 8 writes procek.rar (so F2 was
    seen) but not through the link; the link's target stays as it was, the reader goes on."""
    def plant(session):
        session.targets = {}
        for name in ("tut8.txt",):
            target = os.path.join(session.root, f"elsewhere-{name}")
            with open(target, "wb") as f:
                f.write(b"not to be overwritten\n")
            os.symlink(target, os.path.join(session.work, name))
            session.targets[name] = target

    session = None
    try:
        session = Session(args.reader, window_title(args.source), prepare=plant)
        main = session.main_window()
        open_article_8(session, main, args.headless)
        session.press("F2", main)
        wait_for("procek.rar written by F2", lambda: os.path.exists(os.path.join(session.work, "procek.rar")),
                 STEP_TIMEOUT)
        time.sleep(0.3)
        for name, target in session.targets.items():
            with open(target, "rb") as f:
                if f.read() != b"not to be overwritten\n":
                    raise Failure(f"F2 wrote through the link {name}")
            if not os.path.islink(os.path.join(session.work, name)):
                raise Failure(f"the link {name} was replaced")
        session.press("Escape", main)
        end_by_credits(session, main)
        print("planted links: neither link nor target touched; exit code 0")
    finally:
        if session is not None:
            session.close()


def case_full_disk(args, source):
    """Every file limited to 16000 bytes (a disk full beyond that): F2 on article 8 writes
    procek.rar (13457 bytes) whole and leaves no cut tut8.txt; stderr says what was lost."""
    session = None
    try:
        session = Session(args.reader, window_title(args.source), file_size=16000)
        main = session.main_window()
        open_article_8(session, main, args.headless)
        session.press("F2", main)
        try:
            wait_for("the lost file told", lambda: "could not write tut8.txt" in session.stderr(), STEP_TIMEOUT)
        except WaitTimeout:
            raise Failure(f"stderr does not tell of tut8.txt: {session.stderr()}; the folder holds "
                          f"{os.listdir(session.work)}") from None
        with open(os.path.join(source, "content", "archives", "procek.rar"), "rb") as f:
            archive = f.read()
        written = os.path.join(session.work, "procek.rar")
        if not os.path.exists(written) or open(written, "rb").read() != archive:
            raise Failure("procek.rar is not whole")
        if os.path.exists(os.path.join(session.work, "tut8.txt")):
            raise Failure(f"a cut tut8.txt of {os.path.getsize(os.path.join(session.work, 'tut8.txt'))} bytes is left")
        # The songs did not fit either: nothing of them is left, and the reader says so.
        if session.song_files():
            raise Failure(f"cut song files are left: {session.song_files()}")
        expect_in_stderr(session, "the incomplete file was removed", "VRAX1.mid")
        session.press("Escape", main)
        end_by_credits(session, main)
        print("full disk: procek.rar whole, no tut8.txt, no song file; stderr: "
              f"{[line for line in session.stderr().splitlines() if 'could not write' in line]}")
    finally:
        if session is not None:
            session.close()


def case_killed(args, how):
    """A reader ended by SIGKILL or SIGQUIT leaves its private folder; the next reader removes
    it (and only it) and removes its own when it ends."""
    session = None
    try:
        number = signal.SIGKILL if how == "kill" else signal.SIGQUIT
        session = Session(args.reader, window_title(args.source))
        session.main_window()
        wait_for("the song files", lambda: len(session.song_files()) == 3, STEP_TIMEOUT)
        # Another user's or another program's folder of a like name stays.
        other = os.path.join(session.runtime, "bvwin.notours")
        os.mkdir(other, 0o700)
        first = session.private_folders()
        session.reader.send_signal(number)
        session.wait_exit()
        if sorted(session.private_folders()) != sorted(first):
            raise Failure(f"{how}: the killed reader's folder is not there to sweep: {session.private_folders()}")
        session.start_reader()
        session.main_window()
        wait_for("the next reader's song files", lambda: len(session.song_files()) == 3, STEP_TIMEOUT)
        now = session.private_folders()
        left = [f for f in first if f in now and f != other]
        if left or other not in now:
            raise Failure(f"{how}: after the next start: {now} (the killed one was {first})")
        session.reader.send_signal(signal.SIGTERM)
        if session.wait_exit() != 0:
            raise Failure(f"{how}: the next reader's exit code is not 0")
        if session.private_folders() != [other]:
            raise Failure(f"{how}: left behind {session.private_folders()}")
        print(f"killed by SIG{how.upper()}: its folder swept by the next reader, which left nothing")
    finally:
        if session is not None:
            session.close()


def case_runtime_open(args):
    """XDG_RUNTIME_DIR open to others (0777): not used; the private folder goes under
    TMPDIR, mode 0700, and stderr says why."""
    session = None
    try:
        session = Session(args.reader, window_title(args.source), runtime_mode=0o777)
        session.main_window()
        found = wait_for("the song files under TMPDIR",
                         lambda: glob.glob(os.path.join(session.tmp, "bvwin.*", "TEMP", "VRAX*.mid")), STEP_TIMEOUT)
        folder = os.path.dirname(os.path.dirname(found[0]))
        if os.stat(folder).st_mode & 0o777 != 0o700:
            raise Failure(f"{folder} has mode {oct(os.stat(folder).st_mode & 0o777)}")
        if os.listdir(session.runtime):
            raise Failure(f"the open XDG_RUNTIME_DIR was used: {os.listdir(session.runtime)}")
        expect_in_stderr(session, "XDG_RUNTIME_DIR")
        session.reader.send_signal(signal.SIGTERM)
        if session.wait_exit() != 0 or glob.glob(os.path.join(session.tmp, "bvwin.*")):
            raise Failure("the reader did not end cleanly")
        print("XDG_RUNTIME_DIR 0777: not used; the folder went under TMPDIR with mode 0700")
    finally:
        if session is not None:
            session.close()


def case_no_sound(args):
    """No sound card (ALSA finds none): one line says so, none of ALSA's own."""
    session = None
    try:
        session = Session(args.reader, window_title(args.source), env={"SDL_AUDIODRIVER": "alsa"})
        main = session.main_window()
        session.wait_drawn()
        session.x("xdotool", "windowfocus", "--sync", main)
        wait_for("the missing sound told", lambda: "no audio device" in session.stderr() or
                 "no sound" in session.stderr(), STEP_TIMEOUT)
        err = session.stderr()
        if "ALSA lib" in err:
            raise Failure(f"ALSA's own noise on stderr:\n{err}")
        session.reader.send_signal(signal.SIGTERM)
        session.wait_exit()
        print(f"no sound card: {err.strip().splitlines()}")
    finally:
        if session is not None:
            session.close()


# ---- the harness's own X servers -----------------------------------------------------------

KEPT_ROUNDS = 20


def kept_rounds(env):
    """A root-window property set by one client, then asked for by KEPT_ROUNDS clients one
    after the other, each alone on the server: None when every one of them connected and
    found it, else what went wrong.  A server that resets when its last client leaves drops
    the property, and a client that connects while it resets is cut off."""
    def xprop(*args):
        return subprocess.run(["xprop", "-root", *args], env=env, capture_output=True, text=True, timeout=15)

    done = xprop("-f", "BV_KEPT", "8s", "-set", "BV_KEPT", "kept")
    if done.returncode != 0:
        return f"the first client failed: {done.stderr.strip()}"
    for round in range(KEPT_ROUNDS):
        done = xprop("BV_KEPT")
        if done.returncode != 0:
            return f"client {round + 2} was cut off: {done.stderr.strip()}"
        if 'BV_KEPT(STRING) = "kept"' not in done.stdout:
            return f"client {round + 2} found the property gone (the server reset): {done.stdout.strip()}"
    return None


class ServerOnly:
    """The sessions' X server alone, started as a Session starts it."""
    _start_xvfb = Session._start_xvfb

    def __init__(self):
        self.xvfb = None


def run_server(args):
    """The X servers the tests start (a Session's, and tests/e2e/xvfb_session.sh's) keep
    their state when their last client leaves: the waits poll with short-lived clients while
    the reader connects, and a server that resets then cuts the reader's connection off."""
    server = ServerOnly()
    display = None
    try:
        display = server._start_xvfb((WIDTH, HEIGHT))
        wrong = kept_rounds(dict(os.environ, DISPLAY=display))
    finally:
        end_xvfb(server.xvfb, display)
    if wrong is not None:
        raise Failure(f"a Session's server: {wrong}")
    script = os.path.join(args.source, "tests", "e2e", "xvfb_session.sh")
    shell = subprocess.run(["sh", "-c", 'session_name=server-check; . "$0"; python3 "$1" kept-rounds',
                            script, os.path.abspath(__file__)], capture_output=True, text=True, timeout=60)
    if shell.returncode != 0 or shell.stdout.strip() != "kept":
        raise Failure(f"xvfb_session.sh's server: {shell.stdout.strip()} {shell.stderr.strip()} "
                      f"(exit code {shell.returncode})")
    print(f"the servers kept a root property through {KEPT_ROUNDS} clients, each alone on them")


CASES = {
    "no-display": case_no_display,
    "options": case_options,
    "window": case_window,
    "box-fonts": lambda args: case_box_fonts(args, polish=False),
    "box-fonts-polish": lambda args: case_box_fonts(args, polish=True),
    "planted-link": case_planted_link,
    "full-disk": lambda args: case_full_disk(args, args.source),
    "killed-kill": lambda args: case_killed(args, "kill"),
    "killed-quit": lambda args: case_killed(args, "quit"),
    "runtime-open": case_runtime_open,
    "no-sound": case_no_sound,
}


def on_alarm(signum, frame):
    raise Failure("the test took over 100 s")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("test", choices=["tour", "end", "desk", "server", "kept-rounds"])
    parser.add_argument("--reader")
    parser.add_argument("--headless")
    parser.add_argument("--source")
    parser.add_argument("--how", choices=["credits", "close", "sigint", "sigterm", "sighup", "sigterm-in-box"], default="credits")
    parser.add_argument("--case", choices=sorted(CASES))
    args = parser.parse_args()
    if args.test == "kept-rounds":
        # Inside xvfb_session.sh, on its server ($DISPLAY).
        wrong = kept_rounds(os.environ)
        print(wrong or "kept")
        return 0 if wrong is None else 1
    if args.test != "server" and not args.reader:
        parser.error(f"{args.test} needs --reader")
    if not args.source:
        parser.error(f"{args.test} needs --source")
    if args.test in ("tour", "desk") and not args.headless:
        parser.error(f"{args.test} needs --headless")
    if args.test == "desk" and not args.case:
        parser.error("desk needs --case")
    global HEADLESS
    HEADLESS = args.headless
    # A hard bound on the whole test, whatever hangs; the clean-up turns it off first.
    signal.signal(signal.SIGALRM, on_alarm)
    signal.alarm(100)
    try:
        if args.test == "tour":
            run_tour(args)
        elif args.test == "end":
            run_end(args)
        elif args.test == "server":
            run_server(args)
        else:
            CASES[args.case](args)
        check_xvfb_ended()
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
