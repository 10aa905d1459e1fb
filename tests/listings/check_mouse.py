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

import article

# (driver, AX, BX) -> buttons mysz_reset must report
CASES = [
    ("no vector", None, None, 0),
    ("no driver answering", "0000", "0000", 0),
    ("two buttons, coded FFFFh", "FFFF", "FFFF", 2),
    ("two buttons, coded 2", "FFFF", "0002", 2),
    ("three buttons", "FFFF", "0003", 3),
    ("other than two: still a mouse", "FFFF", "0000", 2),
]


def check(source_dir, work, cc):
    mysz_reset = article.cut(article.lines(source_dir, 7), "int mysz_reset(void)", last="}")
    exe = article.build(cc, work, "mysz", {"mysz.c": ["#include <dos.h>"] + mysz_reset},
                        ["mysz.c", os.path.join(article.DOS, "mouse.c")])
    faults = []
    for name, ax, bx, want in CASES:
        ran = subprocess.run([exe] + (["none"] if ax is None else [ax, bx]),
                             capture_output=True, text=True, timeout=30)
        if ran.returncode != 0:
            faults.append(f"{name}: the program failed ({ran.returncode}): {ran.stderr.strip()}")
        elif ran.stdout.strip() != str(want):
            faults.append(f"{name}: mysz_reset returns {ran.stdout.strip()}, not {want}")
    return faults


if __name__ == "__main__":
    sys.exit(article.main(sys.argv, __doc__, 7, check))
