#!/usr/bin/python3
"""End-to-end tests of how the real reader lives and ends, under Xvfb.

    lifetimes.py --reader BRENVALD --headless BRENVALD_HEADLESS --source SOURCE_DIR --case CASE

closed-streams: started with stderr (and stdout, and stdin) closed, as a launcher or a daemon
may start it, with a report line to write (no audio device): it draws, and SIGTERM ends it
with exit code 0.
broken-stderr: stderr a pipe nobody reads any more: the report line is dropped, the reader
runs on, and SIGTERM ends it with exit code 0.
box-killed / box-quit: SIGKILL or SIGQUIT while the exit question's box is open: the box's
process ends with the reader, its window goes, and a pipe on the reader's stdout sees its end.
alt-enter-box: Alt+Enter while the exit question's box has the focus, full screen and in a
window, and at the question drawn in the reader's window where SDL cannot show its box: the
question stays open (Alt+Enter is not its key) and is then answered No.
other-namespace: a second reader in a PID namespace of its own (unshare -p) beside a running
one, sharing XDG_RUNTIME_DIR: the first one's private folder and songs stay.
"""

import argparse
import os
import resource
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import (HEIGHT, STEP_TIMEOUT, WIDTH, Failure, Session, box_area, differences, expect_screen,  # noqa: E402
                 headless_frames, on_alarm, wait_for, window_title)

SKIPPED = 77


class StreamSession(Session):
    """A session whose reader gets the standard streams the case asks for: each of stdin,
    stdout and stderr is "closed", a file descriptor, or None for the session's own (stdin
    inherited, stderr into the session's file)."""

    def __init__(self, reader, title, streams, **options):
        self.streams = streams
        super().__init__(reader, title, **options)

    def start_reader(self):
        wanted = self.streams
        closed = [number for number, how in enumerate(wanted) if how == "closed"]

        def prepare():
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
            for number in closed:
                os.close(number)

        given = [how if isinstance(how, int) else None for how in wanted]
        with open(self.stderr_path, "ab") as err:
            self.reader = subprocess.Popen(
                [self.reader_path, *self.args], cwd=self.work, env=self.env,
                stdin=given[0], stdout=given[1], stderr=given[2] if wanted[2] is not None else err,
                preexec_fn=prepare)


def descriptor_target(pid, number):
    try:
        return os.readlink(f"/proc/{pid}/fd/{number}")
    except OSError:
        return None


def scaled_area(area, place):
    """A rectangle of the screen as pixels of the picture shown at place (left, top, factor)."""
    left, top, factor = place
    x, y, width, height = area
    x0, y0 = (x - left) // factor, (y - top) // factor
    x1, y1 = -(-(x + width - left) // factor), -(-(y + height - top) // factor)
    return (x0, y0, x1 - x0, y1 - y0)


def end_by_sigterm(session, what):
    session.reader.send_signal(signal.SIGTERM)
    try:
        code = session.reader.wait(timeout=STEP_TIMEOUT)
    except subprocess.TimeoutExpired:
        raise Failure(f"{what}: SIGTERM did not end the reader within {STEP_TIMEOUT:.0f} s") from None
    if code != 0:
        raise Failure(f"{what}: exit code {code} after SIGTERM")
    if session.private_folders():
        raise Failure(f"{what}: left behind {session.private_folders()}")


def case_closed_streams(args):
    title = window_title(args.source)
    for closed in ((2,), (1, 2), (0, 1, 2)):
        what = " ".join(f"{n}>&-" if n else "<&-" for n in closed)
        streams = ["closed" if n in closed else None for n in range(3)]
        session = None
        try:
            # No audio device: a report line at the first song, written while the X
            # connection is open.
            session = StreamSession(args.reader, title, streams, env={"SDL_AUDIODRIVER": "nonsense"})
            session.main_window()
            session.wait_drawn()
            for number in closed:
                target = descriptor_target(session.reader.pid, number)
                if target != "/dev/null":
                    raise Failure(f"{what}: the reader's descriptor {number} is {target}, not /dev/null")
            end_by_sigterm(session, what)
            print(f"{what}: drawn, descriptors {closed} on /dev/null, SIGTERM served, exit code 0")
        finally:
            if session is not None:
                session.close()


def case_broken_stderr(args):
    read_end, write_end = os.pipe()
    os.close(read_end)
    session = None
    try:
        session = StreamSession(args.reader, window_title(args.source), [None, None, write_end],
                                env={"SDL_AUDIODRIVER": "nonsense"})
        os.close(write_end)
        write_end = None
        session.main_window()
        # The first frame comes after the first song's open, which reports the missing
        # audio device into the broken pipe.
        session.wait_drawn()
        time.sleep(0.5)
        if not session.alive():
            raise Failure(f"the reader ended by itself (exit code {session.reader.returncode})")
        end_by_sigterm(session, "stderr a broken pipe")
        print("stderr a broken pipe: the report dropped, the reader ran on; SIGTERM: exit code 0")
    finally:
        if write_end is not None:
            os.close(write_end)
        if session is not None:
            session.close()


def children_of(pid):
    found = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as f:
                found += [int(child) for child in f.read().split()]
    except OSError:
        pass
    return found


def descendants(pid):
    found = []
    for child in children_of(pid):
        found += [child] + descendants(child)
    return found


def process_gone(pid):
    """Gone, or a zombie waiting for a parent (init) to reap it."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def case_box_killed(args, number):
    name = signal.Signals(number).name
    read_end, write_end = os.pipe()
    session = None
    boxes = []
    try:
        session = StreamSession(args.reader, window_title(args.source), [None, write_end, None])
        os.close(write_end)
        write_end = None
        main = session.main_window()
        session.wait_drawn()
        session.press("Escape", main)
        wait_for("the exit question's box", session.box_window, STEP_TIMEOUT)
        boxes += wait_for("the box's process", lambda: children_of(session.reader.pid), STEP_TIMEOUT)
        session.reader.send_signal(number)
        session.reader.wait(timeout=STEP_TIMEOUT)
        wait_for(f"{name}: the box's process {boxes} to end", lambda: all(process_gone(p) for p in boxes),
                 STEP_TIMEOUT)
        wait_for(f"{name}: the box's window to go", lambda: not session.box_window(), STEP_TIMEOUT)
        if not select.select([read_end], [], [], STEP_TIMEOUT)[0] or os.read(read_end, 4096) != b"":
            raise Failure(f"{name}: the reader's stdout did not come to its end")
        print(f"{name} with the box open: the box's process {boxes} and its window went; stdout ended")
    finally:
        os.close(read_end)
        if write_end is not None:
            os.close(write_end)
        if session is not None:
            session.close()
        for pid in boxes:   # a box's process that outlived its reader
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass


def case_alt_enter_box(args):
    headless_dir = tempfile.mkdtemp(prefix="bv-e2e-headless-")
    try:
        # The headless tour ends on the credits (its last Esc ends the run there).
        frames = headless_frames(args.headless, headless_dir,
                                 [("Escape", "box:no", "the menu after No"), ("Escape", "box:yes", "the credits")])
        for how, options, screen, factor in (("full screen", [], (WIDTH, HEIGHT), 1),
                                             ("in a window", ["--window"], (1500, 1000), 2)):
            session = None
            try:
                session = Session(args.reader, window_title(args.source), args=options, screen=screen)
                size = (WIDTH * factor, HEIGHT * factor)
                main = session.main_window(size)
                place = ((screen[0] - size[0]) // 2, (screen[1] - size[1]) // 2, factor)
                expect_screen(session, frames[0], f"{how}: the menu at start", place)
                session.press("Escape", main)
                box = wait_for(f"{how}: the exit question's box", session.box_window, STEP_TIMEOUT)[0]
                area = box_area(session, box)
                session.x("xdotool", "windowfocus", "--sync", box)
                session.x("xdotool", "key", "--delay", "60", "alt+Return", "alt+KP_Enter")
                # The box would close within a frame or two; it is given a second.
                time.sleep(1.0)
                if not session.box_window() or not session.alive():
                    raise Failure(f"{how}: Alt+Enter answered the exit question")
                session.x("xdotool", "windowfocus", "--sync", box)
                session.x("xdotool", "key", "--delay", "60", "Escape")
                wait_for(f"{how}: the box to close on Esc", lambda: not session.box_window(), STEP_TIMEOUT)
                expect_screen(session, frames[1], f"{how}: the menu after No", place, before=frames[0],
                              areas=(scaled_area(area, place),))
                end_by_sigterm(session, how)
                print(f"{how}: Alt+Enter left the box open; Esc answered No")
            finally:
                if session is not None:
                    session.close()
        # Where SDL cannot show its box (no fonts for it), the question drawn in the reader's
        # window: Alt+Enter swaps window and full screen there, and answers nothing either.
        session = None
        try:
            session = Session(args.reader, window_title(args.source), xvfb_args=["-fp", "built-ins"])
            main = session.main_window()
            expect_screen(session, frames[0], "drawn box: the menu at start")
            session.press("Escape", main)
            wait_for("the question drawn over the menu",
                     lambda: session.alive() and differences(session.screen(), frames[0])[0] > 1000, STEP_TIMEOUT)
            for key in ("alt+Return", "alt+KP_Enter"):
                main = session.main_window()
                session.x("xdotool", "windowfocus", "--sync", main)
                session.x("xdotool", "key", "--delay", "60", key)
                time.sleep(0.5)
            main = session.main_window()
            if not session.alive() or differences(session.screen(), frames[0])[0] <= 1000:
                raise Failure("drawn box: Alt+Enter answered the exit question")
            question = session.screen()
            session.press("Escape", main)
            expect_screen(session, frames[1], "drawn box: the menu after No", before=question)
            end_by_sigterm(session, "drawn box")
            print("drawn box: Alt+Enter and Alt+keypad Enter left the question open; Esc answered No")
        finally:
            if session is not None:
                session.close()
    finally:
        shutil.rmtree(headless_dir, ignore_errors=True)


def case_other_namespace(args):
    if subprocess.run(["unshare", "-p", "-f", "--mount-proc", "true"], capture_output=True).returncode != 0:
        print("SKIPPED: unshare -p is not allowed here (needs root or user namespaces)")
        return SKIPPED
    session = None
    other = None
    try:
        session = Session(args.reader, window_title(args.source))
        session.main_window()
        wait_for("the first reader's song files", lambda: len(session.song_files()) == 3, STEP_TIMEOUT)
        first = session.private_folders()
        songs = session.song_files()
        # A shell is the namespace's first process: the reader must not be, since that one
        # takes no signal from outside it that it has no handler for (the reader waits for
        # its signals with sigwait).
        with open(session.stderr_path, "ab") as err:
            other = subprocess.Popen(["unshare", "-p", "-f", "--mount-proc", "sh", "-c", '"$0"; exit $?', args.reader],
                                     cwd=session.work, env=session.env, stderr=err)
        wait_for("the second reader's folder with its songs", lambda: len(session.song_files()) == 6, STEP_TIMEOUT)
        gone = [path for path in first + songs if not os.path.exists(path)]
        if gone:
            raise Failure(f"the reader in another PID namespace removed the running one's {gone}")
        readers = wait_for("the second reader's process", lambda: [
            pid for pid in descendants(other.pid) if os.path.realpath(f"/proc/{pid}/exe") == os.path.realpath(args.reader)],
            STEP_TIMEOUT)
        os.kill(readers[0], signal.SIGTERM)
        if other.wait(timeout=STEP_TIMEOUT) != 0:
            raise Failure(f"the second reader's exit code is {other.returncode}")
        wait_for("the second reader's folder to go", lambda: session.private_folders() == first, STEP_TIMEOUT)
        end_by_sigterm(session, "the first reader")
        print("another PID namespace: the running reader's folder and songs stayed; both ended clean")
    finally:
        if other is not None and other.poll() is None:
            other.kill()
            other.wait()
        if session is not None:
            session.close()
    return 0


CASES = {
    "closed-streams": case_closed_streams,
    "broken-stderr": case_broken_stderr,
    "box-killed": lambda args: case_box_killed(args, signal.SIGKILL),
    "box-quit": lambda args: case_box_killed(args, signal.SIGQUIT),
    "alt-enter-box": case_alt_enter_box,
    "other-namespace": case_other_namespace,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--reader", required=True)
    parser.add_argument("--headless", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--case", choices=sorted(CASES), required=True)
    args = parser.parse_args()
    e2e.HEADLESS = args.headless
    signal.signal(signal.SIGALRM, on_alarm)
    signal.alarm(100)
    try:
        code = CASES[args.case](args) or 0
        e2e.check_xvfb_ended()
        return code
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    finally:
        signal.alarm(0)


if __name__ == "__main__":
    sys.exit(main())
