#!/usr/bin/python3
"""What the Windows build leaves to Windows itself, under Wine: the exit question in another
language's Windows, and the screen mode after the reader ends.

    system_e2e.py TEST --exe BRENVALD_EXE --helper WINDOW_CONTROL_EXE --headless BRENVALD_HEADLESS
                  --source SOURCE_DIR --prefix WINEPREFIX --locale LOCPATH [--how HOW]

box-english   the exit question under Wine in English (ANSI code page 1252) and in Polish
              (1250): in both the box is given "Ejjjj...! Na pewno chcesz wyjść?" (Wine's
              +msgbox trace), and the box's text rows in English are the Polish box's, pixel
              for pixel: the same letters drawn by the same font.  Only the buttons differ
              (Yes/No, Tak/Nie).
screen-mode   on an X server that changes modes (Xorg with the dummy driver, 800 x 600 x 16,
              which also offers 640 x 480) the reader switches to 640 x 480 and, after it ends
              --how credits (Esc on the credits page, which ends without releasing the
              display) or alt-f4, the screen is 800 x 600 again; exit code 0.  Xorg runs as
              root here; a machine where it cannot start as this user skips the test (exit 77).
"""

import argparse
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
import wine_e2e  # noqa: E402
from e2e import Failure, wait_for  # noqa: E402

SKIP = 77
QUESTION = "Ejjjj...! Na pewno chcesz wyjść?"
DESKTOP = (800, 600)


class EnglishSession(wine_e2e.WineSession):
    LOCALE = "en_US.UTF-8"


class XorgUnavailable(Exception):
    pass


class ModeSession(wine_e2e.WineSession):
    """The reader on Xorg with the dummy driver: a server whose screen mode RandR changes."""

    def _start_xvfb(self, screen, xvfb_args=(), depth=24):
        conf = os.path.join(self.root, "xorg.conf")
        modes = " ".join(f'"{w}x{h}"' for w, h in (DESKTOP, (wine_e2e.WIDTH, wine_e2e.HEIGHT)))
        with open(conf, "w") as f:
            f.write(f"""Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 16384
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
  Modeline "800x600" 40.00 800 840 968 1056 600 601 605 628 +hsync +vsync
  Modeline "640x480" 25.18 640 656 752 800 480 490 492 525 -hsync -vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth {depth}
  SubSection "Display"
    Depth {depth}
    Modes {modes}
  EndSubSection
EndSection
""")
        os.mkdir(os.path.join(self.root, "xorg.conf.d"))
        read_end, write_end = os.pipe()
        log = os.path.join(self.root, "xorg.log")
        try:
            self.xvfb = subprocess.Popen(
                ["Xorg", "-displayfd", str(write_end), "-config", conf, "-configdir", os.path.join(self.root, "xorg.conf.d"),
                 "-noreset", "-nolisten", "tcp", "-novtswitch", "-sharevts", "-logfile", log],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_end)
            write_end = None
            number = b""
            deadline = time.monotonic() + 15
            while not number.endswith(b"\n"):
                if time.monotonic() > deadline or self.xvfb.poll() is not None:
                    raise XorgUnavailable(f"Xorg with the dummy driver did not start (its log: {log})")
                if select.select([read_end], [], [], 0.2)[0]:
                    chunk = os.read(read_end, 16)
                    if not chunk:
                        raise XorgUnavailable("Xorg ended before it named its display")
                    number += chunk
            return ":" + number.decode().strip()
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)

    def mode(self):
        found = re.search(r"current (\d+) x (\d+)", self.x("xrandr", "--current"))
        if not found:
            raise Failure("xrandr names no current mode")
        return int(found.group(1)), int(found.group(2))


def box_text_rows(session, what):
    """The exit question's box, its upper half (the icon and the text; the buttons are below)."""
    box = wait_for(f"{what}: the box on screen",
                   lambda: next((w for w in session.box_window() if session.viewable(w)), None), wine_e2e.STEP_TIMEOUT)
    info = session.x("xwininfo", "-id", box)
    x, y, width, height = (int(re.search(pattern, info).group(1)) for pattern in
                           (r"Absolute upper-left X:\s+(\d+)", r"Absolute upper-left Y:\s+(\d+)",
                            r"Width:\s+(\d+)", r"Height:\s+(\d+)"))
    time.sleep(0.5)   # drawn once it is mapped
    rows = session.screen()
    return (x, y, width, height), [row[x:x + width] for row in rows[y:y + height // 2]]


def ask_exit(session_class, args, root, what):
    session = session_class(args, root, trace_channels="+msgbox")
    try:
        main = session.main_window()
        session.press("Escape", main)
        place, rows = box_text_rows(session, what)
        texts = session.box_texts()
        if texts != [QUESTION]:
            raise Failure(f"{what}: the box was given {texts}, not {[QUESTION]}")
        wine_e2e.answer_box(session, "no", what)
        session.helper("close")
        session.expect_end(f"{what}: WM_CLOSE")
        return place, rows
    finally:
        session.close()


def run_box_english(args, root):
    os.mkdir(os.path.join(root, "pl"))
    os.mkdir(os.path.join(root, "en"))
    polish_place, polish = ask_exit(wine_e2e.WineSession, args, os.path.join(root, "pl"), "Polish")
    english_place, english = ask_exit(EnglishSession, args, os.path.join(root, "en"), "English")
    if english_place != polish_place:
        raise Failure(f"the box is at {english_place} in English, at {polish_place} in Polish")
    inked = sum(1 for row in polish for v in row if v == 0)
    if inked < 100:
        raise Failure(f"the Polish box's text rows hold {inked} black pixels: no text to compare")
    differing = sum(1 for a, b in zip(english, polish) for u, v in zip(a, b) if u != v)
    if differing:
        raise Failure(f"the box's text rows differ in {differing} pixels between English and Polish")
    print(f"box-english: {QUESTION!r} given to the box in both; its text rows ({len(polish)} x "
          f"{english_place[2]}, {inked} black pixels) equal in English and Polish")


def run_screen_mode(args, root):
    try:
        session = ModeSession(args, root, screen=f"{DESKTOP[0]}x{DESKTOP[1]}")
    except XorgUnavailable as e:
        if os.geteuid() != 0:
            print(f"SKIP: {e}; Xorg needs root here", file=sys.stderr)
            return SKIP
        raise Failure(str(e)) from None
    try:
        main = session.main_window()
        wait_for("the reader's mode, 640 x 480", lambda: session.mode() == (wine_e2e.WIDTH, wine_e2e.HEIGHT),
                 wine_e2e.STEP_TIMEOUT)
        # Keys count once frames run: the reader is active and drawing.
        wine_e2e.wait_footer_moves(session, "the reader's frames on screen")
        if args.how == "credits":
            session.press("Escape", main)
            wine_e2e.answer_box(session, "yes", "the exit question")
            wine_e2e.end_on_credits(session, main, "Esc on the credits page")
        else:
            session.x("xdotool", "windowfocus", "--sync", main)
            session.x("xdotool", "key", "--delay", "80", "alt+F4")
            session.expect_end("Alt+F4")
        # The mode is set back before the process goes; Wine's services may take a moment.
        wait_for(f"the desktop's mode, {DESKTOP[0]} x {DESKTOP[1]}, after the end by {args.how}",
                 lambda: session.mode() == DESKTOP, wine_e2e.STEP_TIMEOUT)
        print(f"screen-mode: 640 x 480 while the reader ran, {DESKTOP[0]} x {DESKTOP[1]} again after "
              f"the end by {args.how}; exit code 0")
    finally:
        session.close()
    return 0


def on_alarm(signum, frame):
    raise Failure("the test took over 200 s")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("test", choices=["box-english", "screen-mode"])
    for option in ("--exe", "--helper", "--headless", "--source", "--prefix", "--locale"):
        parser.add_argument(option, required=True)
    parser.add_argument("--how", choices=["credits", "alt-f4"], default="credits")
    args = parser.parse_args()
    if not os.path.isdir(os.path.join(args.prefix, "drive_c", "windows", "temp")):
        print(f"FAIL: {args.prefix} is no Wine prefix (the wine_prefix test makes it)", file=sys.stderr)
        return 1
    signal.signal(signal.SIGALRM, on_alarm)
    signal.alarm(200)
    root = tempfile.mkdtemp(prefix="bv-wine-system-")
    try:
        if args.test == "box-english":
            run_box_english(args, root)
            code = 0
        else:
            code = run_screen_mode(args, root)
        wine_e2e.e2e.check_xvfb_ended()
        return code
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    finally:
        signal.alarm(0)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
