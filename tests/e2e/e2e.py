#!/usr/bin/python3
"""End-to-end tests of the real reader under Xvfb.

    e2e.py tour  --reader BRENVALD --headless BRENVALD_HEADLESS --source SOURCE_DIR
    e2e.py end   --reader BRENVALD --source SOURCE_DIR --how credits|close|sigint|sigterm|sighup|sigterm-in-box

tour: the reader is driven through the menu, an article scrolled with every key, F2 on
article 8, the exit question answered No and then Yes in the box's own window, and Esc on
the credits page.  After every step the screen (turned back into RGB 5-6-5) must equal the
headless platform's frame of the same script, except the footer banner's rows, which move
with the frame count.  The files F2 writes must equal the headless run's, byte for byte,
and the reader must end with exit code 0.

end: the song files exist while the reader runs and are gone after it ends by Esc on the
credits page, by a close request (WM_DELETE_WINDOW), by SIGINT, by SIGTERM, by SIGHUP (the
terminal closed), or by SIGTERM while the exit question's box is open (the box goes too); exit
code 0.

Xvfb and the reader are always killed; every wait polls against a deadline.
"""

import argparse
import ctypes
import glob
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xwd import read_xwd, to_rgb565  # noqa: E402

WIDTH, HEIGHT = 640, 480
FOOTER_ROWS = range(462, 476)
STEP_TIMEOUT = 6.0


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


class Session:
    """An Xvfb server and the reader on it, in folders of their own."""

    def __init__(self, reader, title):
        self.title = title
        self.xvfb = None
        self.reader = None
        self.root = tempfile.mkdtemp(prefix="bv-e2e-")
        try:
            self.work = os.path.join(self.root, "work")
            self.runtime = os.path.join(self.root, "runtime")
            os.mkdir(self.work)
            os.mkdir(self.runtime, 0o700)
            self.display = self._start_xvfb()
            self.env = dict(os.environ, DISPLAY=self.display, SDL_AUDIODRIVER="dummy", XDG_RUNTIME_DIR=self.runtime)
            self.env.pop("SDL_VIDEODRIVER", None)
            self.env.pop("WAYLAND_DISPLAY", None)
            # The sanitizers' leak report would count the X libraries' own allocations.
            self.env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
            self.reader = subprocess.Popen([reader], cwd=self.work, env=self.env)
        except BaseException:
            # Whatever did start goes again: no Xvfb is left behind.
            self.close()
            raise

    def _start_xvfb(self, screen=f"{WIDTH}x{HEIGHT}x24"):
        read_end, write_end = os.pipe()
        try:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp"],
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
        for process in (self.reader, self.xvfb):
            if process is not None and process.poll() is None:
                process.kill()
                process.wait()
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

    def windows(self):
        """(id, title, width, height) of every top-level window."""
        found = []
        for line in self.window_tree().splitlines():
            line = line.strip()
            if not line.startswith("0x") or '"' not in line:
                continue
            window_id = line.split()[0]
            title = line.split('"')[1]
            size = line.rsplit(")", 1)[-1].split()[0] if ")" in line else line.split()[-2]
            width, height = size.split("+")[0].split("x")
            found.append((window_id, title, int(width), int(height)))
        return found

    def main_window(self):
        def find():
            for window_id, title, width, height in self.windows():
                if title == self.title and (width, height) == (WIDTH, HEIGHT) and self.viewable(window_id):
                    return window_id
            return None
        return wait_for("the reader's window on screen", find, 20)

    def viewable(self, window):
        try:
            return "Map State: IsViewable" in self.x("xwininfo", "-id", window)
        except Failure:
            return False   # gone since it was listed

    def box_window(self):
        return [w for w, title, width, height in self.windows() if title == self.title and (width, height) != (WIDTH, HEIGHT)]

    def alive(self):
        return self.reader.poll() is None

    def screen(self):
        path = os.path.join(self.root, "screen.xwd")
        self.x("xwd", "-root", "-silent", "-out", path)
        width, height, rows = read_xwd(path)
        if (width, height) != (WIDTH, HEIGHT):
            raise Failure(f"the screen is {width} x {height}")
        return to_rgb565(rows)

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

    def wait_exit(self, timeout=15):
        try:
            return self.reader.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the reader did not end within {timeout} s") from None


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


def headless_script():
    lines = ["# the e2e tour", f"capture {FIRST_FRAME - 1}"]
    boxes = 0
    for i, step in enumerate(TOUR):
        frame = FIRST_FRAME + FRAMES_PER_STEP * i
        key = HEADLESS_KEYS[step[0]]
        lines += [f"at {frame} key-down {key}", f"at {frame + 1} key-up {key}", f"capture {frame + 2}"]
        if len(step) == 3:
            boxes += 1
            lines.append(f"box {boxes} answer {step[1].split(':')[1]}")
    end = FIRST_FRAME + FRAMES_PER_STEP * len(TOUR)
    lines += [f"at {end} key-down esc", f"at {end + 1} key-up esc", f"limit {end + 20}"]
    return "\n".join(lines) + "\n", [FIRST_FRAME - 1] + [FIRST_FRAME + FRAMES_PER_STEP * i + 2 for i in range(len(TOUR))]


def read_frame(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) != WIDTH * HEIGHT * 2:
        raise Failure(f"{path}: {len(data)} bytes, expected {WIDTH * HEIGHT * 2}")
    values = [data[i] | data[i + 1] << 8 for i in range(0, len(data), 2)]
    return [values[y * WIDTH:(y + 1) * WIDTH] for y in range(HEIGHT)]


def differences(screen, frame):
    """Pixels that differ outside the footer banner: (count, first (x, y, shown, expected))."""
    count, first = 0, None
    for y in range(HEIGHT):
        if y in FOOTER_ROWS or screen[y] == frame[y]:
            continue
        for x in range(WIDTH):
            if screen[y][x] != frame[y][x]:
                count += 1
                if first is None:
                    first = (x, y, screen[y][x], frame[y][x])
    return count, first


def expect_screen(session, frame, what):
    last = [None]

    def matches():
        if not session.alive():
            raise Failure(f"{what}: the reader ended (exit code {session.reader.returncode})")
        last[0] = differences(session.screen(), frame)
        return last[0][0] == 0

    try:
        wait_for(what, matches, STEP_TIMEOUT)
    except WaitTimeout:
        count, (x, y, shown, expected) = last[0]
        raise Failure(f"{what}: {count} pixels differ from the headless frame, the first at ({x}, {y}): "
                      f"0x{shown:04X} shown, 0x{expected:04X} expected") from None


def answer_box(session, key, what):
    box = wait_for(f"{what}: the exit question's box", session.box_window, STEP_TIMEOUT)[0]
    session.x("xdotool", "windowfocus", "--sync", box)
    session.x("xdotool", "key", "--delay", "60", key)
    wait_for(f"{what}: the box to close", lambda: not session.box_window(), STEP_TIMEOUT)


def run_tour(args):
    headless_dir = tempfile.mkdtemp(prefix="bv-e2e-headless-")
    session = None
    try:
        script, captures = headless_script()
        script_path = os.path.join(headless_dir, "tour.script")
        with open(script_path, "w") as f:
            f.write(script)
        record = os.path.join(headless_dir, "tour.record")
        done = subprocess.run([args.headless, script_path, record], cwd=headless_dir, capture_output=True,
                              timeout=60, env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
        if done.returncode != 0:
            raise Failure(f"the headless run ended with {done.returncode}: {done.stderr.decode(errors='replace')}")
        frames = [read_frame(f"{record}.frame{n}.raw") for n in captures]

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
            if after_box:
                answer_box(session, "Escape" if step[1] == "box:no" else "Return", what)
            expect_screen(session, frames[i + 1], what)
        session.wait_focus_back(main, "Esc on the credits page")
        session.press("Escape", main, give_focus=False)
        code = session.wait_exit()
        if code != 0:
            raise Failure(f"Esc on the credits page: exit code {code}")
        for name in ("procek.rar", "tut8.txt"):
            mine, theirs = os.path.join(session.work, name), os.path.join(headless_dir, name)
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
    finally:
        signal.alarm(0)
        if session is not None:
            session.close()


def on_alarm(signum, frame):
    raise Failure("the test took over 100 s")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("test", choices=["tour", "end"])
    parser.add_argument("--reader", required=True)
    parser.add_argument("--headless")
    parser.add_argument("--source", required=True)
    parser.add_argument("--how", choices=["credits", "close", "sigint", "sigterm", "sighup", "sigterm-in-box"], default="credits")
    args = parser.parse_args()
    if args.test == "tour" and not args.headless:
        parser.error("tour needs --headless")
    # A hard bound on the whole test, whatever hangs; the clean-up turns it off first.
    signal.signal(signal.SIGALRM, on_alarm)
    signal.alarm(100)
    try:
        run_tour(args) if args.test == "tour" else run_end(args)
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
