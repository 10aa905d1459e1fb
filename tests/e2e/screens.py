#!/usr/bin/python3
"""End-to-end tests of the desktop reader's picture and mouse under Xvfb.

    screens.py rows  --reader BRENVALD --source SOURCE_DIR --screen WxH [--reader-arg ARG ...]
    screens.py mouse --reader BRENVALD --headless BRENVALD_HEADLESS --source SOURCE_DIR
    screens.py place --reader BRENVALD --source SOURCE_DIR
    screens.py renderers --reader BRENVALD --source SOURCE_DIR --screen WxH

rows: the reader sends the screen only the rows that changed.  After frames with partial
changes (the footer moving, the ball crossing rows, a scroll, a page change, the menu again,
an expose) the reader is left without the focus, so that it stops drawing, and the screen is
taken; then every window is covered black and uncovered again (xrefresh), which makes the
reader show its last frame whole.  Both pictures must be the same, pixel for pixel.  On a
screen that is not 640 x 480 the picture must fill it as far as 4:3 allows, centred on black.

mouse: the wheel (xdotool's buttons 4 and 5: three lines a notch), the left and right
buttons (Enter, Esc) and the keypad with Num Lock off (arrows, Page Down, Home, End), and on
with Num Lock on (its digits do nothing); after each step the screen must equal the headless
platform's frame of the same keys.  Then the pointer must show while it moves and hide again.

place: a window (--window) moved and resized keeps its size and place across Alt+Enter (to full
screen and back) and into the next run ($XDG_CONFIG_HOME/brenvald/window); what the next run
finds there is checked: a file of another shape, a link, a pipe, an oversized file or a place on
no display gives the first window's default place (centred, 640 x 480 times the largest whole
factor), is said on stderr where it is not a window place, and never holds the reader up.

renderers: the table of contents as the window surface shows it (the sharp scaler on the
processor) and as an accelerated renderer shows it (the GPU's two passes) differ by at most one
step of 256 in any channel, above the footer banner (which moves).
"""

import argparse
import ctypes
import os
import random
import shutil
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e import (STEP_TIMEOUT, Failure, Session, expect_screen, headless_frames, on_alarm,  # noqa: E402
                 wait_for, window_title)
from xwd import read_xwd  # noqa: E402


def raw_screen(session):
    path = os.path.join(session.root, "raw.xwd")
    session.x("xwd", "-root", "-silent", "-out", path)
    return read_xwd(path)


def settled_screen(session):
    """The screen once two looks 0.3 s apart agree (the reader has stopped drawing)."""
    last = [raw_screen(session)]

    def same():
        time.sleep(0.3)
        now = raw_screen(session)
        agreed = now == last[0]
        last[0] = now
        return agreed
    wait_for("the screen to stop changing", same, STEP_TIMEOUT)
    return last[0]


def first_difference(a, b):
    for y, (row_a, row_b) in enumerate(zip(a[2], b[2])):
        if row_a != row_b:
            for x, (p, q) in enumerate(zip(row_a, row_b)):
                if p != q:
                    return x, y, p, q
    return None


def end(session):
    """SIGTERM: the reader must end with exit code 0."""
    session.reader.send_signal(signal.SIGTERM)
    if session.wait_exit() != 0:
        raise Failure("the reader did not end with exit code 0")


def unfocus(session):
    root = session.x("xwininfo", "-root").split("Window id:")[1].split()[0]
    session.x("xdotool", "windowfocus", "--sync", root)


def check_place(picture, width, height, what):
    """The picture fills the screen at 4:3, centred: black beside it, not black at its edges."""
    _, _, rows = picture
    if width * 3 <= height * 4:
        place_width, place_height = width, width * 3 // 4
    else:
        place_width, place_height = height * 4 // 3, height
    left, top = (width - place_width) // 2, (height - place_height) // 2

    def column_lit(x):
        return any(rows[y][x] != (0, 0, 0) for y in range(top, top + place_height))
    if not column_lit(left) or not column_lit(left + place_width - 1):
        raise Failure(f"{what}: the picture does not reach x = {left} and {left + place_width - 1}")
    for x in (left - 1, left + place_width):
        if 0 <= x < width and column_lit(x):
            raise Failure(f"{what}: column {x}, beside the {place_width} x {place_height} picture, is not black")


def run_rows(args):
    width, height = (int(n) for n in args.screen.split("x"))
    session = None
    try:
        session = Session(args.reader, window_title(args.source), args=args.reader_arg, screen=(width, height))
        main = session.main_window((width, height))
        session.x("xdotool", "windowfocus", "--sync", main)
        steps = [(None, "the footer moving"), ("Return", "article 1"), ("0", "the ball on"),
                 (None, "the ball crossing rows"), ("Down", "a scroll"), ("Next", "a page further"),
                 ("Escape", "the menu again"), ("expose", "after an expose")]
        pace = random.Random(20)
        for key, what in steps:
            session.x("xdotool", "windowfocus", "--sync", main)
            if key == "expose":
                session.x("xrefresh", "-black")
            elif key is not None:
                session.press(key, main)
            # Frames with partial changes go by: the footer, the ball.
            time.sleep(pace.uniform(0.4, 1.2))
            unfocus(session)
            shown = settled_screen(session)
            session.x("xrefresh", "-black")
            whole = settled_screen(session)
            if not session.alive():
                raise Failure(f"{what}: the reader ended")
            difference = first_difference(shown, whole)
            if difference is not None:
                x, y, p, q = difference
                raise Failure(f"{what}: the screen after the changed rows differs from the frame shown whole, first "
                              f"at ({x}, {y}): {p} shown, {q} whole")
            if all(pixel == (0, 0, 0) for pixel in whole[2][height // 2]):
                raise Failure(f"{what}: the picture is black")
            if (width, height) != (640, 480):
                check_place(whole, width, height, what)
        end(session)
        print(f"rows at {width} x {height} {' '.join(args.reader_arg)}: {len(steps)} screens after partial presents "
              f"equal the frames shown whole")
    finally:
        if session is not None:
            session.close()


# (what is done, the headless steps it stands for, what the screen then shows)
MOUSE = [
    ("wheel 5", [("Down", "")] * 3, "a notch down: the menu three entries on"),
    ("click 1", [("Return", "")], "a left click: article 3"),
    ("wheel 5 5", [("Down", "")] * 6, "two notches down: six lines"),
    ("wheel 4", [("Up", "")] * 3, "a notch up: three lines back"),
    ("key KP_Next", [("Next", "")], "keypad 3 without Num Lock: a page down"),
    ("key KP_Down", [("Down", "")], "keypad 2 without Num Lock: a line down"),
    ("key KP_Home", [("Home", "")], "keypad 7 without Num Lock: the start"),
    ("key KP_End", [("End", "")], "keypad 1 without Num Lock: the end"),
    ("key KP_Up", [("Up", "")], "keypad 8 without Num Lock: a line up"),
    ("numlock 80", [], "keypad 8 with Num Lock on: nothing"),
    ("click 3", [("Escape", "")], "a right click: the menu"),
]


def pointer_visible(session):
    """Whether the X server's pointer now shows any pixel (XFixes' cursor image)."""
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    xfixes = ctypes.cdll.LoadLibrary("libXfixes.so.3")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]

    class CursorImage(ctypes.Structure):
        _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                    ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                    ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                    ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(session.display.encode())
    if not display:
        raise Failure(f"cannot open display {session.display}")
    try:
        image = xfixes.XFixesGetCursorImage(display)
        if not image:
            raise Failure("XFixes gives no cursor image")
        cursor = image.contents
        lit = any(cursor.pixels[i] >> 24 for i in range(cursor.width * cursor.height))
        x11.XFree(image)
        return lit
    finally:
        x11.XCloseDisplay(display)


def run_mouse(args):
    headless_dir = tempfile.mkdtemp(prefix="bv-e2e-headless-")
    session = None
    try:
        # The headless run ends as a tour does: the question answered Yes, Esc on the credits.
        tour = [step for _, steps, _ in MOUSE for step in steps] + [("Escape", "box:yes", "the credits")]
        frames = headless_frames(args.headless, headless_dir, tour)
        session = Session(args.reader, window_title(args.source))
        main = session.main_window()
        expect_screen(session, frames[0], "the menu at start")
        done = 0
        for action, steps, what in MOUSE:
            session.x("xdotool", "windowfocus", "--sync", main)
            session.x("xdotool", "mousemove", "--window", main, "320", "240")
            kind, *rest = action.split()
            if kind == "wheel":
                for button in rest:
                    session.x("xdotool", "click", button)
            elif kind == "click":
                session.x("xdotool", "click", rest[0])
            elif kind == "numlock":
                # Num Lock switched on while another window has the focus: the reader takes the
                # lock's state when it gets the focus back.  The key goes by its key code, 80:
                # by its name xdotool would switch Num Lock off around it.
                unfocus(session)
                session.x("xdotool", "key", "Num_Lock")
                session.x("xdotool", "windowfocus", "--sync", main)
                time.sleep(0.2)
                session.x("xdotool", "keydown", rest[0])
                time.sleep(0.08)
                session.x("xdotool", "keyup", rest[0])
                time.sleep(0.3)
            else:
                session.press(rest[0], main)
            done += len(steps)
            expect_screen(session, frames[done], what)
        # The pointer: hidden by the program, shown while it moves, hidden again after a moment.
        wait_for("the pointer hidden while it rests", lambda: not pointer_visible(session), STEP_TIMEOUT)
        session.x("xdotool", "mousemove", "--window", main, "100", "100")
        wait_for("the pointer shown as it moves", lambda: pointer_visible(session), STEP_TIMEOUT)
        wait_for("the pointer hidden again", lambda: not pointer_visible(session), STEP_TIMEOUT)
        end(session)
        print(f"mouse and keypad: {len(MOUSE)} steps, every screen equals the headless frame; the pointer shown "
              f"while it moves")
    finally:
        if session is not None:
            session.close()
        shutil.rmtree(headless_dir, ignore_errors=True)


def run_renderers(args):
    width, height = (int(n) for n in args.screen.split("x"))
    shots = {}
    for renderer in ("software", "gpu"):
        session = None
        try:
            session = Session(args.reader, window_title(args.source), args=[f"--renderer={renderer}"],
                              screen=(width, height))
            main = session.main_window((width, height))
            session.x("xdotool", "windowfocus", "--sync", main)
            time.sleep(1.0)
            unfocus(session)
            shots[renderer] = settled_screen(session)[2]
            end(session)
        finally:
            if session is not None:
                session.close()
    worst, place = 0, None
    # Above the footer banner, rows 462-475 of the picture, which is as high as the screen here.
    for y in range(height * 460 // 480):
        for x, (p, q) in enumerate(zip(shots["software"][y], shots["gpu"][y])):
            step = max(abs(a - b) for a, b in zip(p, q))
            if step > worst:
                worst, place = step, (x, y, p, q)
    if worst > 1:
        raise Failure(f"the two renderers' pictures differ by {worst} steps, first at {place}")
    if all(pixel == (0, 0, 0) for pixel in shots["gpu"][height // 3]):
        raise Failure("the accelerated renderer's picture is black")
    print(f"renderers at {width} x {height}: the window surface and the GPU's picture differ by at most {worst} step")


SCREEN = (1500, 1000)
DEFAULT_PLACE = (1280, 960, 110, 20)


def window_place(session, size=None):
    """(width, height, x, y) of the reader's window once it is on screen."""
    main = session.main_window(size) if size else wait_for(
        "the reader's window", lambda: [w for w in session.windows() if w[1] == session.title and w[2] >= 640], 20)[0][0]
    return main, [w for w in session.windows(with_place=True) if w[0] == main][0][2:]


def run_place(args):
    session = None
    try:
        session = Session(args.reader, window_title(args.source), args=["--window"], screen=SCREEN)
        kept = os.path.join(session.config, "brenvald", "window")
        main, place = window_place(session, DEFAULT_PLACE[:2])
        if place != DEFAULT_PLACE:
            raise Failure(f"the first window is at {place}, not {DEFAULT_PLACE}")
        session.x("xdotool", "windowsize", main, "1000", "750")
        session.x("xdotool", "windowmove", main, "50", "60")
        moved = (1000, 750, 50, 60)
        wait_for("the window moved", lambda: window_place(session, moved[:2])[1] == moved, STEP_TIMEOUT)
        session.press("alt+Return", main)
        full = session.main_window(SCREEN)
        session.press("alt+Return", full)
        main, place = window_place(session, moved[:2])
        if place != moved:
            raise Failure(f"after Alt+Enter twice the window is at {place}, not {moved}")
        end(session)
        with open(kept) as f:
            if f.read() != "window 50 60 1000 750\n":
                raise Failure(f"{kept} does not hold the place")
        if os.stat(os.path.dirname(kept)).st_mode & 0o077:
            raise Failure("the configuration folder is open to others")
        session.start_reader()
        _, place = window_place(session, moved[:2])
        if place != moved:
            raise Failure(f"the next run's window is at {place}, not {moved}")
        end(session)

        elsewhere = os.path.join(session.root, "elsewhere")
        with open(elsewhere, "w") as f:
            f.write("window 50 60 1000 750\n")
        hostile = [
            ("another shape", lambda: open(kept, "w").write("window 50 60 big 750\n"), True),
            ("a link", lambda: os.symlink(elsewhere, kept), True),
            ("a pipe", lambda: os.mkfifo(kept), True),
            ("an oversized file", lambda: open(kept, "w").write("window 50 60 1000 750\n" + " " * 5000), True),
            ("a place on no display", lambda: open(kept, "w").write("window 9000 9000 1000 750\n"), False),
        ]
        for what, make, told in hostile:
            os.unlink(kept)
            make()
            before = session.stderr()
            session.start_reader()
            _, place = window_place(session)
            if place != DEFAULT_PLACE:
                raise Failure(f"{what}: the window is at {place}, not {DEFAULT_PLACE}")
            said = session.stderr()[len(before):]
            if told != ("ignoring " + kept in said):
                raise Failure(f"{what}: stderr says {said!r}")
            end(session)
            if os.path.islink(kept) or not os.path.isfile(kept):
                raise Failure(f"{what}: not replaced by a file of the reader's own")
            with open(elsewhere) as f:
                if f.read() != "window 50 60 1000 750\n":
                    raise Failure(f"{what}: the file a link led to was changed")
        print(f"place: kept across Alt+Enter and into the next run; {len(hostile)} hostile files ignored")
    finally:
        if session is not None:
            session.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("test", choices=["rows", "mouse", "place", "renderers"])
    parser.add_argument("--reader", required=True)
    parser.add_argument("--headless")
    parser.add_argument("--source", required=True)
    parser.add_argument("--screen", default="640x480")
    parser.add_argument("--reader-arg", action="append", default=[])
    args = parser.parse_args()
    if args.test == "mouse" and not args.headless:
        parser.error("mouse needs --headless")
    signal.signal(signal.SIGALRM, on_alarm)
    signal.alarm(100)
    try:
        {"rows": run_rows, "mouse": run_mouse, "place": run_place, "renderers": run_renderers}[args.test](args)
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    finally:
        signal.alarm(0)
    return 0


if __name__ == "__main__":
    sys.exit(main())
