#!/usr/bin/python3
"""Runs the plasma listing of article 13 on a simulated VGA and checks that it does what
the article says about it.

    check_plasma.py SOURCE_DIR WORK_DIR [CC]

The listing is built as printed with the stand-in headers of tests/listings/dos, its
sin() counted, and run for a few hundred palette loads; a second build computes every
sinus[] lookup of the picture with sin() itself, as the article advises against, to
count those calls and to show that the table gives the same picture.
"""
import colorsys
import os
import re
import subprocess
import sys

import article

ARTICLE = 13
LOADS = 300                          # palette loads looked at: past one full turn of 256
# The hue (degrees) of each colour name the article may use for the palette.
HUES = {"czerwien": 0, "zolc": 60, "zielen": 120, "blekit": 210, "fiolet": 285}
COUNTED = "#define sin(x) counted_sin(x)\ndouble counted_sin(double);"


def lookups_to_sin(expr, formula):
    """expr with every sinus[E] replaced by the table's own formula applied to E."""
    out, k = "", 0
    while True:
        j = expr.find("sinus[", k)
        if j < 0:
            return out + expr[k:]
        depth, m = 1, j + len("sinus[")
        while depth:
            if m == len(expr):
                raise article.CheckError("unbalanced [ in the picture's expression")
            depth += {"[": 1, "]": -1}.get(expr[m], 0)
            m += 1
        inner = lookups_to_sin(expr[j + len("sinus["):m - 1], formula)
        out += expr[k:j] + "((unsigned char)(" + re.sub(r"\bi\b", "(" + inner + ")", formula) + "))"
        k = m


def variants(program):
    """The listing with sin() counted, and the same with the picture computed by sin()."""
    at = program.index("#include <math.h>") + 1
    counted = program[:at] + COUNTED.split("\n") + program[at:]
    fill = next((l for l in counted if re.match(r"^\s+sinus\[i\] = .*sin\(", l)), None)
    if fill is None:
        raise article.CheckError("the listing has no line filling sinus[i] from sin()")
    formula = fill.split("=", 1)[1].strip().rstrip(";")
    start = next((k for k, l in enumerate(counted) if "vga[ofs++] =" in l), None)
    end = None if start is None else next((k for k in range(start, len(counted)) if counted[k].endswith(";")), None)
    if end is None:
        raise article.CheckError("the listing has no statement drawing vga[ofs++]")
    direct = counted[:start] + [lookups_to_sin(" ".join(counted[start:end + 1]), formula)] + counted[end + 1:]
    return counted, direct


def run(exe, work, name):
    dacs, screen = os.path.join(work, name + ".dacs"), os.path.join(work, name + ".screen")
    ran = subprocess.run([exe], capture_output=True, text=True, timeout=120,
                         env=dict(os.environ, VGA_LOADS=str(LOADS), VGA_DACS=dacs, VGA_SCREEN=screen))
    if ran.returncode != 0:
        raise article.CheckError(f"{name}: the program failed ({ran.returncode}): {ran.stderr.strip()}")
    calls = re.search(r"sin calls (\d+)", ran.stderr)
    with open(dacs, "rb") as f:
        d = f.read()
    with open(screen, "rb") as f:
        s = f.read()
    return ran.stdout.split(), int(calls.group(1)) if calls else 0, [d[k:k + 768] for k in range(0, len(d), 768)], s


def hue(dac, i):
    r, g, b = (dac[3 * i + c] / 63 for c in range(3))
    return colorsys.rgb_to_hsv(r, g, b)[0] * 360


def check(source_dir, work, cc):
    text = article.lines(source_dir, ARTICLE)
    joined = " ".join(text)
    program = article.cut(text, "/* plazma.c")
    counted, direct = variants(program)
    units = [os.path.join(article.DOS, "vga.c"), os.path.join(article.HERE, "sin_count.c")]
    faults = []

    modes, calls, dacs, screen = run(article.build(cc, work, "plazma", {"plazma.c": counted}, ["plazma.c"] + units),
                                     work, "plazma")
    if modes != ["mode", "13", "mode", "03"]:
        faults.append(f"the listing sets the modes {modes[1::2]}, not 13h and back to 03h")
    if len(dacs) != LOADS:
        raise article.CheckError(f"the palette was loaded {len(dacs)} times, not {LOADS}")

    said = re.search(r"na starcie, (\d+) razy", joined)
    if not said or calls != int(said.group(1)):
        faults.append(f"the listing calls sin() {calls} times, the article says "
                      f"{said.group(1) if said else '?'} at the start")
    _, calls_direct, _, screen_direct = run(article.build(cc, work, "plazma-sin", {"plazma-sin.c": direct},
                                                          ["plazma-sin.c"] + units), work, "plazma-sin")
    per_point = re.search(r"zly pomysl: (\d+) wywolan", joined)
    print(f"sin(): {calls} calls with the table, {calls_direct - calls} more without it")
    if not per_point or calls_direct - calls != int(per_point.group(1)):
        faults.append(f"sin() for every point takes {calls_direct - calls} calls, the article says "
                      f"{per_point.group(1) if per_point else '?'}")
    if screen_direct != screen:
        faults.append("the table of sines gives another picture than sin() itself")

    top = re.search(r"numer koloru 0\.\.(\d+)", joined)
    print(f"colours on the screen: {min(screen)}..{max(screen)}")
    if not top or max(screen) > int(top.group(1)):
        faults.append(f"the picture uses colour {max(screen)}, the article says 0..{top.group(1) if top else '?'}")

    # Rotation: load t holds colour (i + t) & 255 in entry i.
    first = dacs[0]
    for t, dac in enumerate(dacs):
        want = b"".join(first[3 * ((i + t) & 255):3 * ((i + t) & 255) + 3] for i in range(256))
        if dac != want:
            faults.append(f"palette load {t} is not the first one turned by {t}")
            break

    # The palette goes once round the colour circle, in the order the article names the
    # colours, with no seam between 255 and 0.
    turn = 0.0
    for i in range(256):
        turn += (hue(first, (i + 1) & 255) - hue(first, i) + 180) % 360 - 180
    print(f"the palette turns {turn:.0f} degrees round the colour circle")
    if abs(abs(turn) - 360) > 1:
        faults.append(f"the palette turns {turn:.0f} degrees, not once round the colour circle")
    listed = re.search(r"przechodza plynnie przez (.+?) i po", joined)
    names = re.split(r", | i ", listed.group(1)) if listed else []
    if not names or any(n not in HUES for n in names):
        raise article.CheckError(f"the article names the palette's colours as {names}")
    where = [min(range(256), key=lambda i: abs((hue(first, i) - HUES[n] + 180) % 360 - 180)) for n in names]
    steps = [(b - a) % 256 for a, b in zip(where, where[1:])]
    print("colours at " + ", ".join(f"{n} {i}" for n, i in zip(names, where)))
    if sum(steps) >= 256:
        faults.append(f"going up from colour {where[0]} the palette meets {names} in another order")
    jump = [max(abs(first[3 * ((i + 1) & 255) + c] - first[3 * i + c]) for c in range(3)) for i in range(256)]
    if jump[255] > max(jump[:255]):
        faults.append(f"colour 255 to colour 0 changes a component by {jump[255]}: a seam")
    return faults


if __name__ == "__main__":
    sys.exit(article.main(sys.argv, __doc__, ARTICLE, check))
