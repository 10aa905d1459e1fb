#!/usr/bin/python3
"""End-to-end tests of the Windows build under Wine, on Xvfb at 640 x 480 x 16.

    wine_e2e.py TEST --exe BRENVALD_EXE --helper WINDOW_CONTROL_EXE --headless BRENVALD_HEADLESS
                --source SOURCE_DIR --prefix WINEPREFIX --locale LOCPATH [--how HOW]

tour      the Linux end-to-end tour (tests/e2e) on the Windows build: after each step the
          first screen that is not the one before equal to the headless frame of the same
          script, the footer banner one of the headless frames' (e2e.expect_screen), the exit
          question answered No and then Yes in its own box, whose text Wine shows in Polish;
          F2 on article 8 writes the headless run's files byte for byte; Esc on the credits
          page ends with exit code 0; the MCI command strings the reader sent (Wine's +mci
          trace) equal the headless record's.
exports   F2 on every article, one after another: the files written are exactly the headless
          run's (tut<N>.txt for articles 1 to 14, the attachments, nothing for the editorial).
end       the song files are in the prefix's C:\\windows\\TEMP while the reader runs, byte for
          byte the songs, and gone after it ends --how credits (Esc on the credits page),
          alt-f4 or wm-close (WM_CLOSE posted by the helper program); exit code 0.
focus     the X focus moved to another window deactivates the reader: the song is paused,
          no frame is presented and its main thread sleeps; the helper program restores it as a task bar would
          (ShowWindow(SW_RESTORE), SetForegroundWindow), the song goes on and the next
          screens equal the headless frames of the same script with deactivate/activate;
          the MCI command strings equal the headless record's.
setup-failure  on a screen that cannot give 640 x 480 (Xvfb at 800 x 600) the display mode
          fails: the reader shows "DirectDraw init error!" (Wine's +msgbox trace), and once
          that box is answered it ends with exit code 0 and no song file left.

The prefix is made once per test run (prefix.sh).  The reader and every Wine process of the
prefix are ended when a test ends, and Xvfb by SIGTERM (a test whose server left its socket
fails); every wait polls against a deadline.
"""

import argparse
import filecmp
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
import e2e  # noqa: E402
from e2e import Failure, WaitTimeout, wait_for, WIDTH, HEIGHT  # noqa: E402
from xwd import read_rgb565  # noqa: E402

STEP_TIMEOUT = 8.0
DEPTH = 16
SWITCHES_ASLEEP = 20   # the most a sleeping main thread may leave the processor in 3 s
BOX_KEYS = {"no": "n", "yes": "Return"}   # the box's buttons: Yes (the default) and No (&N)


# ---- the headless reference -------------------------------------------------------------

def headless_script(steps):
    """The headless script of a list of steps, and the frame captured after each key step
    (None for the focus steps, which present nothing).  Steps are those of e2e.TOUR, plus
    ("@unfocus", what) and ("@restore", what)."""
    lines = ["# a Wine end-to-end test", f"capture {e2e.FIRST_FRAME - 1}"]
    captures = [e2e.FIRST_FRAME - 1]
    boxes = 0
    for i, step in enumerate(steps):
        frame = e2e.FIRST_FRAME + e2e.FRAMES_PER_STEP * i
        if step[0] == "@unfocus":
            lines.append(f"at {frame} deactivate")
            captures.append(None)
            continue
        if step[0] == "@restore":
            lines.append(f"at {frame} activate")
            captures.append(None)
            continue
        key = e2e.HEADLESS_KEYS[step[0]]
        lines += [f"at {frame} key-down {key}", f"at {frame + 1} key-up {key}", f"capture {frame + 2}"]
        captures.append(frame + 2)
        if len(step) == 3:
            boxes += 1
            lines.append(f"box {boxes} answer {step[1].split(':')[1]}")
    end = e2e.FIRST_FRAME + e2e.FRAMES_PER_STEP * len(steps)
    lines += [f"at {end} key-down esc", f"at {end + 1} key-up esc", f"limit {end + 20}"]
    return "\n".join(lines) + "\n", captures


class Headless:
    """The headless run of a script: its frames, the files it wrote, its record."""

    def __init__(self, headless, steps, root):
        self.files = os.path.join(root, "files")
        os.mkdir(self.files)
        script, captures = headless_script(steps)
        script_path = os.path.join(root, "steps.script")
        with open(script_path, "w") as f:
            f.write(script)
        record = os.path.join(root, "steps.record")
        done = subprocess.run([headless, script_path, record], cwd=self.files, capture_output=True, timeout=60,
                              env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
        if done.returncode != 0:
            raise Failure(f"the headless run ended with {done.returncode}: {done.stderr.decode(errors='replace')}")
        self.frames = [None if n is None else e2e.read_frame(f"{record}.frame{n}.raw") for n in captures]
        # The files the run left in its current folder, under their own names.
        prefix = "steps.record.file."
        for name in os.listdir(root):
            if name.startswith(prefix):
                os.rename(os.path.join(root, name), os.path.join(self.files, name[len(prefix):]))
        with open(record, encoding="latin-1") as f:
            self.record = f.read().splitlines()

    def mci_commands(self):
        """The command strings in the record, with the Windows directory as Wine names it."""
        commands = []
        for line in self.record:
            found = re.match(r'frame \d+ mci "(.*)" -> ', line)
            if found:
                commands.append(unescape_record(found.group(1)).replace("%WINDIR%", "C:\\windows"))
        return commands

    def box_texts(self):
        """The exit question's text as the reader passes it (Windows-1250), box by box."""
        texts = []
        for line in self.record:
            found = re.match(r'frame \d+ box \d+ owner=\S+ style=\S+ caption=".*" text="(.*)" -> ', line)
            if found:
                texts.append(unescape_record(found.group(1)).encode("latin-1").decode("cp1250"))
        return texts


def unescape_record(text):
    """A quoted string of the headless record: \\\\, \\" and \\xNN (a byte) as they were."""
    return re.sub(r'\\(x[0-9A-Fa-f]{2}|.)', lambda m: chr(int(m.group(1)[1:], 16)) if len(m.group(1)) == 3
                  else m.group(1), text)


def unescape_wine(text):
    """A string of Wine's trace: \\\\ and \\" as they were, \\NNNN a UTF-16 unit in hex."""
    return re.sub(r'\\([0-9a-fA-F]{4}|x[0-9a-fA-F]{2}|.)',
                  lambda m: chr(int(m.group(1).lstrip("x"), 16)) if len(m.group(1)) > 1 else m.group(1), text)


# ---- Wine on Xvfb -----------------------------------------------------------------------

class WineSession:
    """Xvfb at 640 x 480 x 16 (or another size), and the Windows reader on it under Wine."""

    # The X side is the same as the Linux end-to-end test's.
    x = e2e.Session.x
    window_tree = e2e.Session.window_tree
    windows = e2e.Session.windows
    main_window = e2e.Session.main_window
    viewable = e2e.Session.viewable
    box_window = e2e.Session.box_window
    focused_window = e2e.Session.focused_window
    press = e2e.Session.press
    _start_xvfb = e2e.Session._start_xvfb

    LOCALE = "pl_PL.UTF-8"   # Wine's language and ANSI code page (1250) follow it

    def __init__(self, args, root, trace_channels="-all", screen=f"{WIDTH}x{HEIGHT}"):
        self.args = args
        self.title = e2e.window_title(args.source)
        self.root = root
        self.xvfb = None
        self.reader = None
        self.other = None
        self.temp = os.path.join(args.prefix, "drive_c", "windows", "temp")
        self.work = os.path.join(root, "work")
        os.mkdir(self.work)
        self.trace_path = os.path.join(root, "wine.trace")
        self.wine_env = dict(os.environ, WINEPREFIX=args.prefix, WINEDEBUG="-all", LOCPATH=args.locale,
                             LANG=self.LOCALE, LC_ALL=self.LOCALE)
        for name in ("WAYLAND_DISPLAY", "LANGUAGE"):
            self.wine_env.pop(name, None)
        # A song file left by an earlier test that failed would pass for this run's.
        for name in self.song_names():
            os.remove(os.path.join(self.temp, name))
        try:
            self.display = self._start_xvfb(tuple(int(n) for n in screen.split("x")), (), DEPTH)
            self.wine_env["DISPLAY"] = self.display
            self.env = dict(self.wine_env)
            trace_env = dict(self.wine_env, WINEDEBUG=trace_channels)
            with open(self.trace_path, "wb") as trace:
                self.reader = subprocess.Popen(["wine", args.exe], cwd=self.work, env=trace_env,
                                               stdout=subprocess.DEVNULL, stderr=trace)
        except BaseException:
            self.close()
            raise

    def close(self):
        if self.reader is not None and self.reader.poll() is None:
            self.reader.kill()
            self.reader.wait()
        if self.other is not None and self.other.poll() is None:
            self.other.kill()
            self.other.wait()
        # Every process of the prefix (the reader, Wine's own services) goes with the test.
        subprocess.run(["wineserver", "-k"], env=self.wine_env, capture_output=True, timeout=30)
        subprocess.run(["wineserver", "-w"], env=self.wine_env, capture_output=True, timeout=30)
        e2e.end_xvfb(self.xvfb, getattr(self, "display", None))

    def alive(self):
        return self.reader.poll() is None

    def screen(self):
        path = os.path.join(self.root, "screen.xwd")
        self.x("xwd", "-root", "-silent", "-out", path)
        width, height, rows = read_rgb565(path)
        if (width, height) != (WIDTH, HEIGHT):
            raise Failure(f"the screen is {width} x {height}")
        return rows

    def helper(self, command):
        done = subprocess.run(["wine", self.args.helper, command], env=self.wine_env, capture_output=True, text=True,
                              timeout=30)
        if done.returncode != 0:
            raise Failure(f"window_control {command}: exit code {done.returncode}: {done.stderr.strip()}")
        return done.stdout.strip()

    def trace(self):
        with open(self.trace_path, "rb") as f:
            return f.read().decode("utf-8", errors="replace").splitlines()

    def mci_commands(self):
        """The command strings the reader sent: mciSendString calls with no answer buffer
        (Wine's own calls inside the MCI library ask for an answer)."""
        commands = []
        for line in self.trace():
            found = re.search(r'trace:mci:mciSendStringW \(L"(.*)", 00000000, 0, [0-9A-Fa-f]{8}\)$', line)
            if found:
                commands.append(unescape_wine(found.group(1)))
        return commands

    def box_texts(self):
        texts = []
        for line in self.trace():
            found = re.search(r'trace:msgbox:MSGBOX_OnInit L"(.*)"$', line)
            if found:
                texts.append(unescape_wine(found.group(1)))
        return texts

    def song_names(self):
        return sorted(name for name in os.listdir(self.temp) if re.fullmatch(r"(?i)vrax\d\.mid", name))

    def expect_songs(self):
        """The three song files in C:\\windows\\TEMP, byte for byte the issue's songs."""
        wait_for("the song files in C:\\windows\\TEMP", lambda: len(self.song_names()) == 3, STEP_TIMEOUT)
        for n, name in enumerate(self.song_names(), start=1):
            song = os.path.join(self.args.source, "content", "songs", f"song{n}.mid")
            if name.upper() != f"VRAX{n}.MID" or not filecmp.cmp(os.path.join(self.temp, name), song, shallow=False):
                raise Failure(f"C:\\windows\\TEMP\\{name} is not the issue's song {n}")

    def expect_end(self, how):
        try:
            code = self.reader.wait(timeout=20)
        except subprocess.TimeoutExpired:
            raise Failure(f"{how}: the reader did not end within 20 s") from None
        if code != 0:
            raise Failure(f"{how}: exit code {code}")
        left = self.song_names()
        if left:
            raise Failure(f"{how}: song files left in C:\\windows\\TEMP: {left}")

    def main_thread_switches(self):
        """How often the main thread has left the processor so far, to sleep or because it was
        preempted.  A reader that draws frames does one or the other all the time: on an idle
        machine it waits for the X server, on a loaded one it is preempted instead (and may
        not wait at all); a sleeping one does neither."""
        with open(f"/proc/{self.reader.pid}/task/{self.reader.pid}/status") as f:
            return sum(int(line.split()[1]) for line in f
                       if line.split(":")[0] in ("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches"))

    def watch_main_thread(self):
        """Six looks half a second apart at the main thread: the states seen, and how often it
        left the processor."""
        first, states = self.main_thread_switches(), ""
        for _ in range(6):
            time.sleep(0.5)
            with open(f"/proc/{self.reader.pid}/task/{self.reader.pid}/stat") as f:
                states += f.read().rsplit(")", 1)[1].split()[0]
        return states, self.main_thread_switches() - first

    def cpu_ticks(self):
        with open(f"/proc/{self.reader.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])


# ---- the screen -------------------------------------------------------------------------

def expect_screen(session, frame, what, before=None, areas=()):
    """The Linux end-to-end test's check (e2e.expect_screen) on this 16-bit screen."""
    e2e.expect_screen(session, frame, what, before=before, areas=areas, grab=session.screen)


def footer(session):
    return [session.screen()[y] for y in e2e.FOOTER_ROWS]


def wait_footer_moves(session, what):
    """Until the footer banner has moved: the reader is presenting frames.  The banner
    stays where it is for up to seven frames at the crests of its wave, so a reader that
    presents a few frames a second (a loaded machine) may show one banner for a second or
    more; the wait is bounded by the step's deadline, not by a guess at the frame rate."""
    first = footer(session)
    wait_for(f"{what}: the footer banner to move", lambda: footer(session) != first, STEP_TIMEOUT)


def wait_footer_still(session, what):
    """Once the banner has stopped, it must stay for a second: no frame is presented.  A
    frame the reader presented before it was deactivated may still be on its way to the
    screen: the wait for the first still pair is bounded by the deadline."""
    last = [footer(session)]

    def still():
        now = footer(session)
        same = now == last[0]
        last[0] = now
        return same
    wait_for(f"{what}: the footer banner to stop", still, STEP_TIMEOUT)
    time.sleep(1.0)
    if footer(session) != last[0]:
        raise Failure(f"{what}: the screen still changes: the deactivated reader presents frames")


def focus_box(session, what):
    """The box's window, once it is on screen (an unmapped window cannot take the focus),
    focused; its rectangle on the screen."""
    box = wait_for(f"{what}: the box on screen",
                   lambda: next((w for w in session.box_window() if session.viewable(w)), None), STEP_TIMEOUT)
    area = e2e.box_area(session, box)
    session.x("xdotool", "windowfocus", "--sync", box)
    return area


def answer_box(session, answer, what):
    area = focus_box(session, what)
    session.x("xdotool", "key", "--delay", "60", BOX_KEYS[answer])
    wait_for(f"{what}: the box to close", lambda: not session.box_window(), STEP_TIMEOUT)
    return area


def ico_image(path):
    """The first image of a .ico file of 4 or 8 bits per pixel as rows of 0xAARRGGBB values
    (the AND mask's set bits transparent)."""
    with open(path, "rb") as f:
        data = f.read()
    width, height, _, _, _, _, _, at = struct.unpack_from("<BBBBHHII", data, 6)
    width, height = width or 256, height or 256
    header_size, _, _, _, bits, _, _, _, _, colours, _ = struct.unpack_from("<IiiHHIIiiII", data, at)
    if bits not in (4, 8):
        raise Failure(f"{path}: {bits} bits per pixel, this reads 4 or 8")
    colours = colours or 1 << bits
    palette = [struct.unpack_from("<BBBB", data, at + header_size + 4 * i) for i in range(colours)]
    pixels_at = at + header_size + 4 * colours
    row_bytes = (width * bits + 31) // 32 * 4
    mask_at = pixels_at + row_bytes * height
    mask_bytes = (width + 31) // 32 * 4
    rows = []
    for y in range(height - 1, -1, -1):   # bottom-up
        row = []
        for x in range(width):
            byte = data[pixels_at + y * row_bytes + x * bits // 8]
            index = byte >> 4 if bits == 4 and x % 2 == 0 else byte & 0x0F if bits == 4 else byte
            blue, green, red, _ = palette[index]
            transparent = data[mask_at + y * mask_bytes + x // 8] >> (7 - x % 8) & 1
            row.append(0 if transparent else 0xFF000000 | red << 16 | green << 8 | blue)
        rows.append(row)
    return width, height, rows


def expect_icon(session, main, what):
    """Wine gives X the window class's icon as _NET_WM_ICON: it must be icon 500's image."""
    out = session.x("xprop", "-id", main, "-notype", "32c", "_NET_WM_ICON")
    values = [int(v) & 0xFFFFFFFF for v in re.findall(r"-?\d+", out.split("=", 1)[-1])] if "=" in out else []
    width, height, rows = ico_image(os.path.join(session.args.source, "platform", "windows", "icon500.ico"))
    at = 0
    while at + 2 <= len(values):
        w, h = values[at], values[at + 1]
        if (w, h) == (width, height):
            shown = values[at + 2: at + 2 + w * h]
            expected = [v for row in rows for v in row]
            # On a 16-bit screen Wine keeps five bits of each channel; the colour of a
            # transparent pixel is anything, its alpha 0.
            if len(shown) == len(expected) and all(
                    (a & 0xFFF8F8F8) == (b & 0xFFF8F8F8) if b else a >> 24 == 0 for a, b in zip(shown, expected)):
                return
            raise Failure(f"{what}: the window's {w} x {h} icon is not icon 500's image")
        at += 2 + w * h
    raise Failure(f"{what}: the window has no {width} x {height} icon ({out.strip()[:80]!r})")


def run_steps(session, steps, frames, main):
    """Every step's keys or focus change, then the screen against the headless frame."""
    expect_screen(session, frames[0], "the menu at start")
    shown = frames[0]   # the last headless frame the screen was found equal to
    for i, step in enumerate(steps):
        what = f"step {i + 1} ({step[0]}: {step[-1]})"
        if step[0] == "@unfocus":
            unfocus(session, main, what)
            continue
        if step[0] == "@restore":
            restore(session, what)
            # The other client's window has gone: where it was, the reader's picture again.
            expect_screen(session, shown, f"{what}: the other window gone")
            continue
        session.press(step[0], main)
        areas = ()
        if len(step) == 3:
            areas = (answer_box(session, step[1].split(":")[1], what),)
        expect_screen(session, frames[i + 1], what, before=shown, areas=areas)
        shown = frames[i + 1]


def unfocus(session, main, what):
    """The X focus to another X client's window: the reader pauses its song, presents nothing
    and sleeps.  Sleeping is told by the main thread's state and by how often it left the
    processor (its context switches, voluntary or not), as in tests/e2e/idle_cpu.sh: a
    count, not a time.  First the focused reader is seen to present frames and to switch
    more often than the sleeping one may, each awaited against the deadline: how soon
    depends on the machine's load."""
    wait_footer_moves(session, f"{what}: the focused reader")
    first = session.main_thread_switches()
    wait_for(f"{what}: the focused reader's main thread to switch {SWITCHES_ASLEEP + 1} times",
             lambda: session.main_thread_switches() - first > SWITCHES_ASLEEP, STEP_TIMEOUT)
    focused_switches = session.main_thread_switches() - first
    pauses = session.mci_commands().count("pause bvsong")
    session.other = subprocess.Popen(["xlogo", "-geometry", "100x100+0+0"], env=session.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    other = wait_for(f"{what}: another X client's window",
                     lambda: next((w for w, title, _, _ in session.windows() if title == "xlogo" and session.viewable(w)), None),
                     STEP_TIMEOUT)
    session.x("xdotool", "windowfocus", "--sync", other)
    wait_for(f"{what}: the song paused", lambda: session.mci_commands().count("pause bvsong") > pauses, STEP_TIMEOUT)
    wait_footer_still(session, what)
    ticks = session.cpu_ticks()
    states, switches = session.watch_main_thread()
    used = session.cpu_ticks() - ticks
    print(f"{what}: window state {session.helper('state')}; the main thread switched {focused_switches} times "
          f"focused (awaited), {switches} times unfocused in 3 s (states {states}); processor time unfocused over "
          f"3 s: {used} ticks of 1/{os.sysconf('SC_CLK_TCK')} s")
    if states != "SSSSSS":
        raise Failure(f"{what}: the deactivated reader's main thread was not asleep at every look ({states})")
    if switches > SWITCHES_ASLEEP:
        raise Failure(f"{what}: the deactivated reader's main thread switched {switches} times in 3 s")


def restore(session, what):
    plays = session.mci_commands().count("play bvsong notify")
    session.helper("restore")
    wait_for(f"{what}: the song going on", lambda: session.mci_commands().count("play bvsong notify") > plays,
             STEP_TIMEOUT)
    wait_footer_moves(session, f"{what}: the restored reader")
    # With no window manager nothing restacks X windows: the other client's window stays
    # above the reader's, so it goes now, before the screens are compared again.
    session.other.kill()
    session.other.wait()


def end_on_credits(session, main, what):
    session.x("xdotool", "windowfocus", "--sync", main)
    time.sleep(0.2)
    session.press("Escape", main)
    session.expect_end(what)


def expect_files(session, headless, what):
    mine, theirs = sorted(os.listdir(session.work)), sorted(os.listdir(headless.files))
    if mine != theirs:
        raise Failure(f"{what}: the reader wrote {mine}, the headless run {theirs}")
    for name in mine:
        if not filecmp.cmp(os.path.join(session.work, name), os.path.join(headless.files, name), shallow=False):
            raise Failure(f"{what}: {name} differs from the headless run's")


def expect_same_mci(session, headless, what):
    mine, theirs = session.mci_commands(), headless.mci_commands()
    if mine != theirs:
        for i, (a, b) in enumerate(zip(mine + [None] * len(theirs), theirs + [None] * len(mine))):
            if a != b:
                raise Failure(f"{what}: MCI command {i + 1} is {a!r} under Wine, {b!r} in the headless record "
                              f"({len(mine)} and {len(theirs)} commands)")
    print(f"{what}: {len(mine)} MCI commands equal the headless record's")


# ---- the tests ----------------------------------------------------------------------------

EXPORT_STEPS = []
for n in range(15):
    EXPORT_STEPS += [("Return", f"article {n}"), ("F2", f"article {n} saved"), ("Escape", f"menu on article {n}")]
    if n < 14:
        EXPORT_STEPS.append(("Down", f"menu, entry {n + 1}"))
EXPORT_STEPS.append(("Escape", "box:yes", "the exit question answered Yes: credits"))

FOCUS_STEPS = [
    ("Down", "menu, second entry"),
    ("@unfocus", "the X focus on another window"),
    ("@restore", "the reader restored by the helper"),
    ("Down", "menu, third entry"),
    ("Return", "article 2"),
    ("Escape", "menu on article 2"),
    ("Escape", "box:yes", "the exit question answered Yes: credits"),
]


def run_script_test(args, root, steps, name):
    os.mkdir(os.path.join(root, "headless"))
    headless = Headless(args.headless, steps, os.path.join(root, "headless"))
    session = WineSession(args, root, trace_channels="+mci,+msgbox")
    try:
        main = session.main_window()
        session.expect_songs()
        # The window of class "DD brenvald" the reader made: a pop-up whose class has icon 500.
        state = session.helper("state").split()
        if "popup=1" not in state:
            raise Failure(f"{name}: the reader's window is {state}: not a pop-up")
        expect_icon(session, main, name)
        run_steps(session, steps, headless.frames, main)
        end_on_credits(session, main, "Esc on the credits page")
        expect_files(session, headless, name)
        expect_same_mci(session, headless, name)
        boxes = session.box_texts()
        if boxes != headless.box_texts():
            raise Failure(f"{name}: the boxes showed {boxes}, the reader asked {headless.box_texts()} (in Windows-1250)")
        print(f"{name}: {len(steps) + 1} steps, every screen equal to the headless frame; "
              f"files {sorted(os.listdir(session.work))} equal; {len(boxes)} boxes in Polish; exit code 0")
    finally:
        session.close()


def run_end(args, root):
    session = WineSession(args, root)
    try:
        main = session.main_window()
        session.expect_songs()
        if args.how == "credits":
            session.press("Escape", main)
            answer_box(session, "yes", "the exit question")
            end_on_credits(session, main, "Esc on the credits page")
        elif args.how == "alt-f4":
            session.x("xdotool", "windowfocus", "--sync", main)
            session.x("xdotool", "key", "--delay", "80", "alt+F4")
            session.expect_end("Alt+F4")
        else:
            session.helper("close")
            session.expect_end("WM_CLOSE")
        print(f"end by {args.how}: exit code 0, the three song files were there and are gone")
    finally:
        session.close()


def run_setup_failure(args, root):
    session = WineSession(args, root, trace_channels="+msgbox", screen="800x600")
    try:
        wait_for("the set-up failure's box", lambda: session.box_texts(), STEP_TIMEOUT * 2)
        if session.box_texts() != ["DirectDraw init error!"]:
            raise Failure(f"the boxes showed {session.box_texts()}")
        focus_box(session, "the set-up failure")
        session.x("xdotool", "key", "--delay", "60", "Return")
        session.expect_end("the set-up failure")
        print("set-up failure: \"DirectDraw init error!\" shown; exit code 0, no song file left")
    finally:
        session.close()


def on_alarm(signum, frame):
    raise Failure("the test took over 200 s")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("test", choices=["tour", "exports", "end", "focus", "setup-failure"])
    for option in ("--exe", "--helper", "--headless", "--source", "--prefix", "--locale"):
        parser.add_argument(option, required=True)
    parser.add_argument("--how", choices=["credits", "alt-f4", "wm-close"], default="credits")
    args = parser.parse_args()
    if not os.path.isdir(os.path.join(args.prefix, "drive_c", "windows", "temp")):
        print(f"FAIL: {args.prefix} is no Wine prefix (the wine_prefix test makes it)", file=sys.stderr)
        return 1
    e2e.HEADLESS = args.headless
    signal.signal(signal.SIGALRM, on_alarm)
    signal.alarm(200)
    root = tempfile.mkdtemp(prefix="bv-wine-")
    try:
        if args.test == "tour":
            run_script_test(args, root, e2e.TOUR, "tour")
        elif args.test == "exports":
            run_script_test(args, root, EXPORT_STEPS, "F2 on every article")
        elif args.test == "focus":
            run_script_test(args, root, FOCUS_STEPS, "focus")
        elif args.test == "end":
            run_end(args, root)
        else:
            run_setup_failure(args, root)
        e2e.check_xvfb_ended()
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    finally:
        signal.alarm(0)
        shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
