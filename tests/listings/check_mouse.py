#!/usr/bin/python3
"""Runs the mouse listing of article 07 against a simulated mouse driver and checks that
mysz_reset returns what its comment says: the number of buttons, 0 for no mouse.

    check_mouse.py SOURCE_DIR WORK_DIR [CC]

mysz_reset is taken from the stored text as printed and linked with
tests/listings/dos/mouse.c, which answers function 0 of int 33h with the registers of
each case: the codes real drivers give in BX are FFFFh or 2 for two buttons, 3 for three
and 0 for "other than two".
"""
import os
import subprocess
import sys

# (driver, AX, BX) -> buttons mysz_reset must report
CASES = [
    ("no vector", None, None, 0),
    ("no driver answering", "0000", "0000", 0),
    ("two buttons, coded FFFFh", "FFFF", "FFFF", 2),
    ("two buttons, coded 2", "FFFF", "0002", 2),
    ("three buttons", "FFFF", "0003", 3),
    ("other than two: still a mouse", "FFFF", "0000", 2),
]


class CheckError(Exception):
    pass


def function(source_dir, head):
    """The listing's function from its head line to the first line "}"."""
    path = os.path.join(source_dir, "content", "texts", "article07.txt")
    with open(path, "rb") as f:
        lines = f.read().decode("cp1250").split("\r\n")
    start = next((k for k, l in enumerate(lines) if l.startswith(head)), None)
    end = next((k for k in range(start, len(lines)) if lines[k] == "}"), None) if start is not None else None
    if end is None:
        raise CheckError(f"article 07 has no function starting {head!r} closed by a \"}}\" line")
    return lines[start:end + 1]


def check(source_dir, work, cc):
    os.makedirs(work, exist_ok=True)
    here = os.path.dirname(os.path.abspath(__file__))
    c = os.path.join(work, "mysz.c")
    exe = os.path.join(work, "mysz")
    with open(c, "w", encoding="ascii") as f:
        f.write("#include <dos.h>\n" + "\n".join(function(source_dir, "int mysz_reset(void)")) + "\n")
    build = subprocess.run([cc, "-std=gnu89", "-w", "-I", os.path.join(here, "dos"), "-o", exe, c,
                            os.path.join(here, "dos", "mouse.c")], capture_output=True, text=True)
    if build.returncode != 0:
        raise CheckError(f"mysz_reset does not compile:\n{build.stderr}")
    faults = []
    for name, ax, bx, want in CASES:
        ran = subprocess.run([exe] + (["none"] if ax is None else [ax, bx]),
                             capture_output=True, text=True, timeout=30)
        if ran.returncode != 0:
            faults.append(f"{name}: the program failed ({ran.returncode}): {ran.stderr.strip()}")
        elif ran.stdout.strip() != str(want):
            faults.append(f"{name}: mysz_reset returns {ran.stdout.strip()}, not {want}")
    return faults


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        faults = check(argv[1], argv[2], argv[3] if len(argv) == 4 else "cc")
    except (CheckError, OSError, UnicodeDecodeError, subprocess.TimeoutExpired) as e:
        print(f"check_mouse: {e}", file=sys.stderr)
        return 1
    for f in faults:
        print(f"article 07: {f}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
