#!/usr/bin/python3
"""Checks what article 12 says about its game KULKI and its Makefiles.

    check_kulki.py SOURCE_DIR WORK_DIR [CC]

- kulki.c as printed is built on the host with kulki_start.c, which runs losuj() with
  the rand() of DJGPP 2.01 and records palety(): the gdb session must show the line and
  the value they give, and the balls and ramps must be what the comments say.
- Both Makefiles as printed are run by GNU make with a stand-in gcc that records its
  command lines and writes its outputs: what make runs must be what the article shows,
  and the make line the article gives for a gdb build must compile with -g and link
  without -s.
"""
import math
import os
import re
import shutil
import subprocess
import sys
import time

import article

ARTICLE = 12
SZER, WYS = 320, 200


def find(text, pred, what, start=0):
    k = next((k for k in range(start, len(text)) if pred(text[k])), None)
    if k is None:
        raise article.CheckError("the article has no " + what)
    return k


def game(text, work, cc):
    faults = []
    kulki = article.cut(text, "/* kulki.c", "  ")
    headers = {name: article.cut(text, "/* " + name, "  ", "#endif") for name in ("ekran.h", "klawisze.h")}
    exe = article.build(cc, work, "kulki_start", dict(headers, **{"kulki.c": kulki}),
                        [os.path.join(article.HERE, "kulki_start.c")])
    seed = re.search(r"srand\((\d+)\);", "\n".join(kulki))
    if not seed:
        raise article.CheckError("kulki.c no longer seeds rand() with a number")
    ran = subprocess.run([exe, seed.group(1)], capture_output=True, text=True, timeout=60)
    if ran.returncode != 0:
        raise article.CheckError("the start of KULKI failed: " + ran.stderr.strip())
    balls = [tuple(map(int, l.split()[1:])) for l in ran.stdout.splitlines() if l.startswith("ball ")]
    colours = [tuple(map(int, l.split()[1:])) for l in ran.stdout.splitlines() if l.startswith("colour ")]

    # The gdb session: the breakpoint on losuj() stops on its first statement, two
    # "next"s later k[0].r has been drawn.
    first = find(kulki, lambda l: l.startswith("static void losuj(void)"), "losuj() in kulki.c")
    body = first + 2
    while re.match(r"^\s+(int|double|long|unsigned|char|KULKA)\b[^(]*;", kulki[body]):
        body += 1
    session = text[find(text, lambda l: l.strip().startswith("C:\\KULKI> gdb"), "gdb session"):]
    session = session[:find(session, lambda l: "(gdb) quit" in l, "end of the gdb session") + 1]
    stop = next((re.search(r"losuj \(\) at kulki\.c:(\d+)", l) for l in session if "Breakpoint 1" in l), None)
    if not stop or int(stop.group(1)) != body + 1:
        faults.append(f"gdb stops in losuj() at kulki.c:{stop.group(1) if stop else '?'}, "
                      f"its first statement is line {body + 1}")
    nexts = 0
    shown = None
    for l in session:
        if "(gdb) next" in l:
            nexts += 1
        if "(gdb) print k[0].r" in l:
            shown = session[session.index(l) + 1].strip()
            break
    if nexts != 2 or "k[i].r =" not in kulki[body + 1]:
        faults.append("two \"next\"s from the breakpoint do not end after k[0].r is drawn")
    print(f"gdb: kulki.c:{body + 1}, k[0].r = {balls[0][1]}")
    if shown != f"$1 = {balls[0][1]}":
        faults.append(f"gdb prints {shown!r} for k[0].r; srand({seed.group(1)}) and DJGPP's rand() "
                      f"give {balls[0][1]}")

    for i, r, x, y, vx, vy in balls:
        speed = math.hypot(vx, vy) / 65536
        if not (6 <= r <= 19 and r <= x >> 16 <= SZER - 1 - r and r <= y >> 16 < r + 80
                and vy <= 0 and abs(speed - 2) < 0.01):
            faults.append(f"ball {i} starts with radius {r} at {x >> 16},{y >> 16} moving "
                          f"{vx / 65536:.2f},{vy / 65536:.2f}: not a radius of 6..19 inside the "
                          "screen, 2 pixels a frame upwards")
    if sorted(c[0] for c in colours) != list(range(32, 256)):
        faults.append("palety() does not set exactly the colours 32..255")
    if any(not 0 <= v <= 63 for c in colours for v in c[1:]):
        faults.append("palety() writes a DAC component above 63")
    ramps = [sorted((c for c in colours if 32 + 32 * i <= c[0] < 64 + 32 * i)) for i in range(7)]
    if any(sum(a[1:]) >= sum(b[1:]) for ramp in ramps for a, b in zip(ramp, ramp[1:])):
        faults.append("a ramp of palety() does not go from dark to bright")
    return faults


STAND_IN_GCC = '''import os, sys
args = sys.argv[1:]
with open(os.environ["GCC_LOG"], "a") as log:
    log.write(" ".join(["gcc"] + args) + "\\n")
out = args[args.index("-o") + 1] if "-o" in args else None
if out is None and "-c" in args:
    out = os.path.splitext([a for a in args if a.endswith(".c")][0])[0] + ".o"
open(out, "w").close()
'''


class Make:
    """A folder with the game's sources, a Makefile and a stand-in gcc first on PATH."""

    def __init__(self, work, makefile):
        self.dir = work
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(os.path.join(work, "bin"))
        gcc = os.path.join(work, "bin", "gcc")
        with open(gcc, "w") as f:
            f.write("#!" + sys.executable + "\n" + STAND_IN_GCC)
        os.chmod(gcc, 0o755)
        with open(os.path.join(work, "Makefile"), "w") as f:
            f.write("\n".join(makefile) + "\n")
        self.clock = time.time() - 100000
        for name in ("kulki.c", "ekran.c", "klawisze.c", "ekran.h", "klawisze.h"):
            self.touch(name)

    def touch(self, name):
        """Gives the file a time later than anything made so far."""
        path = os.path.join(self.dir, name)
        open(path, "a").close()
        self.clock += 10
        os.utime(path, (self.clock, self.clock))

    def run(self, *args):
        log = os.path.join(self.dir, "gcc.log")
        open(log, "w").close()
        env = dict(os.environ, PATH=os.path.join(self.dir, "bin") + os.pathsep + os.environ["PATH"],
                   GCC_LOG=log, MAKEFLAGS="")
        ran = subprocess.run(["make", "--no-print-directory"] + list(args), cwd=self.dir, capture_output=True, text=True, env=env, timeout=60)
        if ran.returncode != 0:
            raise article.CheckError(f"make {' '.join(args)} failed: {ran.stderr.strip()}")
        with open(log) as f:
            commands = [l.split() for l in f.read().splitlines()]
        # Make's clock is this folder's own: what a run makes is newer than what it was
        # made from and older than anything touched later.
        for c in commands:
            out = c[c.index("-o") + 1] if "-o" in c else os.path.splitext(c[-1])[0] + ".o"
            self.clock += 10
            os.utime(os.path.join(self.dir, out), (self.clock, self.clock))
        return commands, ran.stdout


def shown_runs(text, after):
    """The command blocks the article shows under "C:\\KULKI> make", from line `after` on."""
    blocks = []
    for k in range(after, len(text)):
        if text[k].strip() == "C:\\KULKI> make":
            block = []
            for l in text[k + 1:]:
                if not l.strip():
                    break
                block.append(l.split())
            blocks.append(block)
    return blocks


def makefiles(text, work):
    if shutil.which("make") is None:
        raise article.CheckError("GNU make is not installed (Debian package make)")
    faults = []
    naive_at = find(text, lambda l: l.startswith("kulki.exe: "), "first Makefile")
    naive = text[naive_at:text.index("", naive_at)]
    second_at = find(text, lambda l: l.startswith("# Makefile dla gry KULKI"), "second Makefile")
    second = text[second_at:find(text, lambda l: l.startswith("klawisze.o:"), "end of the second Makefile",
                                 second_at) + 1]
    shown = shown_runs(text, naive_at)
    if len(shown) != 3:
        raise article.CheckError(f"the article shows {len(shown)} runs of make after the first Makefile, not 3")

    m = Make(os.path.join(work, "naive"), naive)
    ran, _ = m.run()
    if ran != shown[0]:
        faults.append(f"the first Makefile runs {ran}, the article shows {shown[0]}")
    m.touch("ekran.c")
    ran, _ = m.run()
    if len([c for c in ran if "-c" in c]) != 3:
        faults.append(f"after a change in ekran.c the first Makefile compiles {ran}, not all three files")

    # The second one leans on make's built-in rules; make versions order the arguments
    # of those differently, so commands are compared as sets of words.
    m = Make(os.path.join(work, "second"), second)
    for label, shown_run in (("everything", shown[1]), ("after ekran.c changes", shown[2])):
        ran, _ = m.run()
        print(f"second Makefile, {label}: " + "; ".join(" ".join(c) for c in ran))
        if sorted(map(sorted, ran)) != sorted(map(sorted, shown_run)):
            faults.append(f"the second Makefile runs {ran} {label}, the article shows {shown_run}")
        m.touch("ekran.c")
    m.run()
    ran, said = m.run()
    if ran or "is up to date" not in said:
        faults.append(f"with nothing to do the second Makefile runs {ran} and says {said.strip()!r}")

    # The build for gdb, as the list of switches gives it.
    line = next((l for l in text if l.startswith("  make CFLAGS=")), None)
    if line is None:
        raise article.CheckError("the list of make switches has no line for a gdb build")
    args = line.strip().split("  ")[0].split()[1:]
    if "po del *.o" in line:
        for o in ("kulki.o", "ekran.o", "klawisze.o"):
            os.remove(os.path.join(m.dir, o))
    ran, _ = m.run(*args)
    print(f"make {' '.join(args)}: " + "; ".join(" ".join(c) for c in ran))
    compiled = [c for c in ran if "-c" in c]
    linked = [c for c in ran if "-c" not in c]
    if len(compiled) != 3 or any("-g" not in c for c in compiled) or len(linked) != 1 or "-s" in linked[0]:
        faults.append(f"{line.strip()!r} runs {ran}: not every file compiled with -g and linked without -s")
    return faults


def check(source_dir, work, cc):
    text = article.lines(source_dir, ARTICLE)
    return game(text, work, cc) + makefiles(text, os.path.join(work, "make"))


if __name__ == "__main__":
    sys.exit(article.main(sys.argv, __doc__, ARTICLE, check))
