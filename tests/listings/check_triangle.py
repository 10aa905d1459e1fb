#!/usr/bin/python3
"""Runs the flat triangle of article 06 on the host and checks what the article says of
it: the worked edge gives the article's table, and with the top-left rule every pixel
of a mesh of triangles is drawn exactly once, also where the mesh reaches off screen.

    check_triangle.py SOURCE_DIR WORK_DIR [CC]

The code of sections 3 and 4 is taken from the stored text as printed (the article
indents it by four blanks) and compiled with tests/listings/tri_mesh.c, which draws the
worked edge and the meshes.
"""
import os
import re
import subprocess
import sys

import article
from article import CheckError

INDENT = "    "
MESHES = 40                                     # tri_mesh.c draws this many


def code(lines, head, through):
    """The indented listing from the line head to the end of the function whose head
    is the line through."""
    start = next((k for k, l in enumerate(lines) if l == INDENT + head), None)
    last = next((k for k in range(start, len(lines)) if lines[k] == INDENT + through), None) \
        if start is not None else None
    end = next((k for k in range(last, len(lines)) if lines[k] == INDENT + "}"), None) \
        if last is not None else None
    if end is None:
        raise CheckError(f"article 06 has no listing from {head!r} through {through!r}")
    return [l[len(INDENT):] for l in lines[start:end + 1]]


def table(lines):
    """The worked example's rows: scan line -> x in 16.16, as printed."""
    rows = {}
    for l in lines:
        m = re.fullmatch(r"\s+(\d+)\s+([0-9A-F]{4}) ([0-9A-F]{4})h\s+(\d+\.\d+)", l)
        if m:
            x = int(m.group(2) + m.group(3), 16)
            if abs(x / 65536 - float(m.group(4))) > 1e-9:
                raise CheckError(f"the example row {l.strip()!r} disagrees with itself")
            rows[int(m.group(1))] = x
    if not rows:
        raise CheckError("article 06 has no table of the worked edge")
    return rows


def check(source_dir, work, cc):
    lines = article.lines(source_dir, 6)
    flat = "void flat_tri(const point *p0, const point *p1, const point *p2,"
    source = code(lines, "#include <string.h>", "static int edge_init(edge *e, const point *a, const point *b)") \
        + code(lines, flat, flat)
    exe = article.build(cc, work, "tri", {"tri.c": source + ['#include "tri_mesh.c"']}, ["tri.c"], std="gnu99",
                        encoding="cp1250")       # its comments are Polish
    faults = []

    ran = subprocess.run([exe, "example"], capture_output=True, text=True, timeout=30)
    got = {int(y): int(x, 16) for y, x in (l.split() for l in ran.stdout.splitlines())}
    want = table(lines)
    if ran.returncode != 0 or got != want:
        faults.append("the worked edge gives " + ", ".join(f"{y}: {x:08X}h" for y, x in sorted(got.items()))
                      + " where the table says " + ", ".join(f"{y}: {x:08X}h" for y, x in sorted(want.items())))

    ran = subprocess.run([exe, "mesh"], capture_output=True, text=True, timeout=120)
    meshes = re.findall(r"mesh (\d+) holes (\d+) doubles (\d+)", ran.stdout)
    if ran.returncode != 0 or len(meshes) != MESHES:
        faults.append(f"the meshes did not all run ({ran.returncode}): {ran.stderr.strip()}")
    for k, holes, doubles in meshes:
        if holes != "0" or doubles != "0":
            faults.append(f"mesh {k}: {holes} pixels never drawn, {doubles} drawn more than once")
    return faults


if __name__ == "__main__":
    sys.exit(article.main(sys.argv, __doc__, 6, check))
