#!/usr/bin/python3
"""Runs the fire listing of article 14 on a simulated VGA and checks that it does what
the article says about it.

    check_fire.py SOURCE_DIR WORK_DIR [CC]

The listing is taken from the stored text as printed, compiled with the stand-in DOS
headers of tests/listings/dos and run for a few hundred frames; the frames shown are
read back from the simulated screen.  Variants with the other cooling amounts of the
article's bullets and with the cooling table of "PRZYSPIESZAMY" are made from the same
listing by replacing its one cooling line.  WORK_DIR gets the programs, the dumps and a
picture of the last frame of each variant (fire-*.png) to look at.
"""
import os
import subprocess
import sys

import article
from article import CheckError

WIDTH, HEIGHT = 320, 200
FIRE_TOP = 100                      # the listing copies its buffer to screen rows 100..199
COOLING_LINE = "        *p = s ? s - 1 : 0;"
WARM_UP = 200                       # frames before the fire has settled


def table_fill(lines):
    """The two lines that fill chlodz[] in "PRZYSPIESZAMY"."""
    k = next((k for k, l in enumerate(lines) if l.strip().startswith("for (i = 0; i < 1024")), None)
    if k is None or "chlodz[i]" not in lines[k + 1]:
        raise CheckError("article 14 has no loop filling chlodz[1024]")
    return [lines[k].strip(), lines[k + 1].strip()]


def variant(program, cooling, table=None):
    if program.count(COOLING_LINE) != 1:
        raise CheckError(f"the listing no longer has exactly one line {COOLING_LINE.strip()!r}")
    out = [cooling if l == COOLING_LINE else l for l in program]
    if table:
        k = out.index("void klatka(void)")
        out[k:k] = ["unsigned char chlodz[1024];", ""]
        k = out.index("    paleta();")
        out[k + 1:k + 1] = ["    { int i; " + " ".join(table) + " }"]
    return "\n".join(out) + "\n"


def run(name, source, work, cc, frames):
    dump = os.path.join(work, name + ".vga")
    exe = article.build(cc, work, name, {name + ".c": source.splitlines()},
                        [name + ".c", os.path.join(article.DOS, "vga.c")])
    env = dict(os.environ, VGA_FRAMES=str(WARM_UP + frames), VGA_FROM=str(WARM_UP), VGA_DUMP=dump)
    ran = subprocess.run([exe], capture_output=True, text=True, env=env, timeout=120)
    if ran.returncode != 0:
        raise CheckError(f"{name}: the program failed ({ran.returncode}): {ran.stderr.strip()}")
    with open(dump, "rb") as f:
        data = f.read()
    if data[:4] != b"VGA1" or (len(data) - 772) != frames * WIDTH * HEIGHT:
        raise CheckError(f"{name}: the simulated screen shows {(len(data) - 772) // 64000} frames, not {frames}")
    shown = [data[772 + k * 64000:772 + (k + 1) * 64000] for k in range(frames)]
    return ran.stdout, data[4:772], shown


def row_means(frames):
    means = []
    for y in range(FIRE_TOP, HEIGHT):
        total = sum(sum(f[y * WIDTH:(y + 1) * WIDTH]) for f in frames)
        means.append(total / (WIDTH * len(frames)))
    return means


def flame_height(means):
    """Rows, counted up from the bottom, up to the highest one whose mean heat is 4 or more."""
    hot = [k for k, m in enumerate(means) if m >= 4]
    return len(means) - hot[0] if hot else 0


def picture(path, dac, frame):
    try:
        from PIL import Image
    except ImportError:
        return
    image = Image.new("P", (WIDTH, HEIGHT))
    image.putpalette([v * 255 // 63 for v in dac])
    image.putdata(frame)
    image.resize((WIDTH * 2, HEIGHT * 2), Image.NEAREST).save(path)


def expected_colour(i):
    """The palette table in "PALETA"."""
    if i < 64:
        return (i, 0, 0)
    if i < 128:
        return (63, i - 64, 0)
    if i < 192:
        return (63, 63, i - 128)
    return (63, 63, 63)


def check(source_dir, work, cc):
    os.makedirs(work, exist_ok=True)
    lines = article.lines(source_dir, 14)
    program = article.cut(lines, "/* ogien.c")
    faults = []

    modes, dac, printed = run("fire", "\n".join(program) + "\n", work, cc, 80)
    picture(os.path.join(work, "fire-printed.png"), dac, printed[-1])
    if modes.split() != ["mode", "13", "mode", "03"]:
        faults.append(f"the listing sets the modes {modes.split()[1::2]}, not 13h and back to 03h")
    wrong = [i for i in range(256) if tuple(dac[3 * i:3 * i + 3]) != expected_colour(i)]
    if wrong:
        faults.append(f"colour {wrong[0]} is {tuple(dac[3 * wrong[0]:3 * wrong[0] + 3])}, "
                      f"the palette table says {expected_colour(wrong[0])}")
    if any(any(f[:FIRE_TOP * WIDTH]) for f in printed):
        faults.append("the fire shows above screen row 100")
    # Flames flicker: no frame comes back within the 80 looked at.
    seen = {}
    for k, f in enumerate(printed):
        if f in seen:
            faults.append(f"frame {WARM_UP + k} repeats frame {WARM_UP + seen[f]}: the fire loops "
                          f"every {k - seen[f]} frames")
            break
        seen[f] = k
    means = row_means(printed)
    height = flame_height(means)
    print(f"printed (-1): top row heat {means[0]:.2f}, bottom {means[-1]:.1f}, flames {height} rows high")
    # "płomienie mają wierzchołki": they die out below the top of the buffer, with no
    # hard edge at screen row 100.
    if means[0] >= 1:
        faults.append(f"with -1 the flames reach the top of the buffer (mean heat {means[0]:.1f} "
                      "on screen row 100): a hard edge, not tips")
    if not 40 <= height <= 95:
        faults.append(f"with -1 the flames are {height} rows high of 100")

    _, _, tabled = run("fire-table", variant(program, "        *p = chlodz[p[SZER - 1] + p[SZER] + p[SZER + 1]"
                                             " + p[2 * SZER]];", table_fill(lines)), work, cc, 80)
    if tabled != printed:
        faults.append("the cooling table of PRZYSPIESZAMY gives other frames than the listing")

    # The bullets: without cooling a wall up to the top; with 2 or 3 a low fire.
    _, dac0, wall = run("fire-0", variant(program, "        *p = s;"), work, cc, 20)
    picture(os.path.join(work, "fire-0.png"), dac0, wall[-1])
    top0 = row_means(wall)[0]
    print(f"without cooling: top row heat {top0:.1f}")
    if top0 < 25:
        faults.append(f"without cooling the top of the fire has mean heat {top0:.1f}: it does not reach the top")
    for amount in (2, 3):
        _, dack, low = run(f"fire-{amount}", variant(program, f"        *p = s > {amount} ? s - {amount} : 0;"),
                           work, cc, 20)
        picture(os.path.join(work, f"fire-{amount}.png"), dack, low[-1])
        h = flame_height(row_means(low))
        print(f"-{amount}: flames {h} rows high")
        if h > 0.65 * height:
            faults.append(f"with -{amount} the flames are {h} rows high against {height} with -1: not a low fire")
    return faults


if __name__ == "__main__":
    sys.exit(article.main(sys.argv, __doc__, 14, check))
