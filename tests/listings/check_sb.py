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


class CheckError(Exception):
    pass


def program(source_dir):
    path = os.path.join(source_dir, "content", "texts", "article05.txt")
    with open(path, "rb") as f:
        lines = f.read().decode("cp1250").split("\r\n")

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
    return "\n".join("\n".join(p) for p in parts) + "\n"


def places():
    """The fixed places and some more at the offsets a DOS allocator gives."""
    rng = random.Random(1998)
    more = [(f"random place {k}", f"{rng.randrange(0x0800, 0x8000):04X}:{rng.choice((0, 4, 8, 12)):04X}")
            for k in range(12)]
    return PLACES + more


def check(source_dir, work, cc):
    os.makedirs(work, exist_ok=True)
    here = os.path.dirname(os.path.abspath(__file__))
    c = os.path.join(work, "sb.c")
    exe = os.path.join(work, "sb")
    with open(c, "w", encoding="cp1250") as f:       # its comments are Polish
        f.write(program(source_dir))
    # The listing is a Turbo C program of its time: its warnings are not ours to fix.
    build = subprocess.run([cc, "-std=gnu89", "-w", "-I", os.path.join(here, "dos"), "-o", exe, c,
                            os.path.join(here, "dos", "sb.c")], capture_output=True, text=True)
    if build.returncode != 0:
        raise CheckError(f"the listing does not compile:\n{build.stderr}")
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


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        faults = check(argv[1], argv[2], argv[3] if len(argv) == 4 else "cc")
    except (CheckError, OSError, UnicodeDecodeError, subprocess.TimeoutExpired) as e:
        print(f"check_sb: {e}", file=sys.stderr)
        return 1
    for f in faults:
        print(f"article 05: {f}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
