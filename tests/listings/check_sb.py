#!/usr/bin/python3
"""Runs the DMA listing of article 05 on a simulated Sound Blaster and checks that it
plays what its article says: the whole sample, at the rate the article gives, from a
half of its buffer that crosses no 64 KB boundary wherever farmalloc put the buffer.

    check_sb.py SOURCE_DIR WORK_DIR [CC]

The program is put together from the stored text as the article says: the constants,
then the functions of the earlier sections, then main.  It is linked with
tests/listings/dos/sb.c, which also holds the DSP, DMA and interrupt-controller rules
the run must keep (see there), and run once for every place of the buffer below.
"""
import os
import random
import subprocess
import sys

import article
from article import CheckError

SAMPLE = 32000                      # DLUG
RATE = 10989                        # "1000000 / 91 = 10989 Hz"

# Where farmalloc puts the 64000-byte buffer (segment:offset), by what its first half does.
PLACES = [
    ("first half well inside a page", "4000:0004"),
    ("first half ends right at a boundary", "2830:0000"),
    ("first half one byte over a boundary", "2830:0001"),
    ("buffer starts on a boundary", "3000:0000"),
    ("first half crosses at its middle", "5C00:0008"),
    ("first byte is the last of a page", "1FFF:000F"),
]


def program(source_dir):
    lines = article.lines(source_dir, 5)

    def block(head, last=lambda l: l == "}", skip=0):
        start = next((k for k, l in enumerate(lines) if l.startswith(head)), None)
        if start is None:
            raise CheckError(f"article 05 has no line starting {head!r}")
        ends = [k for k in range(start, len(lines)) if last(lines[k])]
        if len(ends) <= skip:
            raise CheckError(f"the listing from {head!r} in article 05 does not end")
        return lines[start:ends[skip] + 1]

    parts = [block("#include <dos.h>", lambda l: l.startswith("#define DLUG")),
             block("int dsp_reset(void)"), block("void dsp_pisz("), block("void dma_ustaw("),
             block("volatile int koniec;"), block("int main(")]
    return [line for part in parts for line in part]


def places():
    """The fixed places and some more at the offsets a DOS allocator gives."""
    rng = random.Random(1998)
    more = [(f"random place {k}", f"{rng.randrange(0x0800, 0x8000):04X}:{rng.choice((0, 4, 8, 12)):04X}")
            for k in range(12)]
    return PLACES + more


def check(source_dir, work, cc):
    exe = article.build(cc, work, "sb", {"sb.c": program(source_dir)}, ["sb.c", os.path.join(article.DOS, "sb.c")],
                        encoding="cp1250")       # its comments are Polish
    sample = bytes(random.Random(5).randrange(256) for _ in range(SAMPLE))
    raw = os.path.join(work, "probka.raw")
    with open(raw, "wb") as f:
        f.write(sample)
    faults = []
    for name, place in places():
        played = os.path.join(work, "played.raw")
        env = dict(os.environ, SB_BLOCK=place, SB_OUT=played)
        ran = subprocess.run([exe, raw], capture_output=True, text=True, env=env, timeout=30)
        if ran.returncode != 0:
            faults.append(f"buffer at {place} ({name}): the program failed ({ran.returncode}): "
                          f"{ran.stderr.strip()}")
            continue
        report = dict(l.split(" ", 1) for l in ran.stdout.splitlines() if " " in l)
        with open(played, "rb") as f:
            heard = f.read()
        if heard != sample:
            faults.append(f"buffer at {place} ({name}): the DSP played {len(heard)} bytes that are "
                          "not the file")
        if report.get("rate") != str(RATE):
            faults.append(f"buffer at {place} ({name}): it plays at {report.get('rate')} Hz, not {RATE}")
    return faults


if __name__ == "__main__":
    sys.exit(article.main(sys.argv, __doc__, 5, check))
