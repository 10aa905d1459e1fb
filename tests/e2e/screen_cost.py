#!/usr/bin/python3
"""What the desktop reader's picture costs, under Xvfb: a measurement, not a test.

    screen_cost.py --reader BRENVALD --counter LIBPRESENT_COUNTER --source SOURCE_DIR
                   [--runs 3] [--seconds 3] [--screens 640x480,1366x768,1920x1080]
                   [--renderers software,gpu]    (also: default, SDL_RENDER_DRIVER=NAME)
                   [--music-off]

For every screen size and renderer the reader starts full screen (paced, as it ships, the
first song playing on SDL's dummy audio driver), Enter opens the first article, and over
SECONDS the presents (counted by the present_counter library loaded with LD_PRELOAD), the
bytes they hand to the screen, and the processor time of the reader (all its threads, and its
main thread alone) and of the X server are taken from /proc.  Then the root window takes the
focus and the presents are counted for two seconds more.  With --music-off, key 4 stops the
song after Enter, so that the figures leave out the synthesiser.  Each figure is the median of RUNS
runs, with the smallest and largest in brackets.  The rows are printed for BENCHMARKS.md.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e import Failure, Session, wait_for, window_title  # noqa: E402

HZ = os.sysconf("SC_CLK_TCK")


def ticks(path):
    with open(path) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])   # utime + stime


def counts(path):
    with open(path) as f:
        presents, stamp, sent = f.read().split()[:3]
    return int(presents), int(stamp), int(sent)


def one_run(args, screen, renderer):
    session = None
    try:
        count_file = None
        # "default": no option (the reader's own choice); "SDL_RENDER_DRIVER=NAME": that environment, no
        # option (for readers older than --renderer); else --renderer=NAME.
        options, env = [], {"LD_PRELOAD": args.counter, "ASAN_OPTIONS": "detect_leaks=0:verify_asan_link_order=0"}
        if renderer.startswith("SDL_RENDER_DRIVER="):
            env["SDL_RENDER_DRIVER"] = renderer.split("=", 1)[1]
        elif renderer != "default":
            options = [f"--renderer={renderer}"]
        session = Session(args.reader, window_title(args.source), args=options, screen=screen, env=env,
                          prepare=lambda s: s.env.update(PRESENT_COUNT_FILE=os.path.join(s.root, "count")))
        count_file = os.path.join(session.root, "count")
        main = session.main_window(screen)
        time.sleep(1.0)   # the first song opens during the first frame
        session.press("Return", main)
        if args.music_off:
            session.press("4", main)
        time.sleep(0.7)
        wait_for("presents counted", lambda: os.path.exists(count_file) and os.path.getsize(count_file) > 0, 10)
        pid, server = session.reader.pid, session.xvfb.pid
        before = (counts(count_file), ticks(f"/proc/{pid}/stat"), ticks(f"/proc/{pid}/task/{pid}/stat"),
                  ticks(f"/proc/{server}/stat"), time.monotonic())
        time.sleep(args.seconds)
        after = (counts(count_file), ticks(f"/proc/{pid}/stat"), ticks(f"/proc/{pid}/task/{pid}/stat"),
                 ticks(f"/proc/{server}/stat"), time.monotonic())
        if not session.alive():
            raise Failure("the reader ended")
        presents = after[0][0] - before[0][0]
        span = (after[0][1] - before[0][1]) / 1e9
        wall = after[4] - before[4]
        result = {
            "fps": presents / span if span > 0 else 0.0,
            "reader": 100.0 * (after[1] - before[1]) / HZ / wall,
            "main": 100.0 * (after[2] - before[2]) / HZ / wall,
            "xvfb": 100.0 * (after[3] - before[3]) / HZ / wall,
            "bytes": (after[0][2] - before[0][2]) / presents if presents else 0.0,
        }
        root = session.x("xwininfo", "-root").split("Window id:")[1].split()[0]
        session.x("xdotool", "windowfocus", "--sync", root)
        time.sleep(0.5)
        start = counts(count_file)[0]
        time.sleep(2.0)
        result["unfocused"] = counts(count_file)[0] - start
        return result
    finally:
        if session is not None:
            session.close()


def spread(values, digits):
    values = sorted(values)
    middle = statistics.median(values)
    return f"{middle:.{digits}f} ({values[0]:.{digits}f}–{values[-1]:.{digits}f})"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--reader", required=True)
    parser.add_argument("--counter", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=3.0)
    parser.add_argument("--screens", default="640x480,1366x768,1920x1080")
    parser.add_argument("--renderers", default="software,gpu")
    parser.add_argument("--music-off", action="store_true", help="key 4 after Enter: no song synthesised")
    args = parser.parse_args()
    args.reader, args.counter, args.source = (os.path.abspath(p) for p in (args.reader, args.counter, args.source))
    print("| screen | renderer | frames a second | reader, % of a core (main thread) | Xvfb, % of a core "
          "| bytes a present | presents unfocused, 2 s |")
    print("|---|---|---|---|---|---|---|")
    try:
        for shape in args.screens.split(","):
            screen = tuple(int(n) for n in shape.split("x"))
            for renderer in args.renderers.split(","):
                runs = [one_run(args, screen, renderer) for _ in range(args.runs)]
                print(f"| {shape} | {renderer} | {spread([r['fps'] for r in runs], 1)} "
                      f"| {spread([r['reader'] for r in runs], 1)} ({spread([r['main'] for r in runs], 1)}) "
                      f"| {spread([r['xvfb'] for r in runs], 1)} | {spread([r['bytes'] for r in runs], 0)} "
                      f"| {max(r['unfocused'] for r in runs)} |", flush=True)
    except (Failure, subprocess.SubprocessError, OSError) as failure:
        print(f"screen_cost: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
