#!/usr/bin/python3
"""Draw the program icon: a 32 x 32, 16-colour floppy disk with a chrome "B".

    make_icon.py [ICON.ico ICON.png]

Defaults (beside this tools folder): platform/windows/icon500.ico and
content/pictures/icon.png.

The .ico holds one image: a BITMAPINFOHEADER, a 16-entry palette, the 4-bit
colour (XOR) bitmap and the 1-bit transparency (AND) mask, both stored bottom
row first with rows padded to 4 bytes.  Palette entry 0 is transparent.  The
.png is the same picture as 8-bit RGBA: the transparent pixels black with alpha
0 (the desktop shows through them), every other pixel opaque.  All colours
are 5-6-5 values widened by bit replication, so the PNG converts to 5-6-5
exactly.
"""
import os
import struct
import sys

from PIL import Image

SIZE = 32


def widen(v):
    r5, g6, b5 = v >> 11, (v >> 5) & 63, v & 31
    return ((r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2))


def rgb565(r, g, b):
    return widen(((r * 31 + 127) // 255 << 11) | ((g * 63 + 127) // 255 << 5)
                 | ((b * 31 + 127) // 255))


# Palette: name -> index; colour list in index order.  Index 0 is transparent.
PALETTE = [
    ("clear", (0, 0, 0)),
    ("edge", (16, 12, 40)),
    ("body", (40, 32, 110)),
    ("body_lit", (70, 60, 170)),
    ("body_rim", (120, 110, 220)),
    ("shutter_dark", (96, 100, 124)),
    ("shutter", (176, 182, 200)),
    ("shutter_lit", (226, 230, 240)),
    ("label", (234, 234, 244)),
    ("label_shade", (178, 178, 204)),
    ("chrome_top", (150, 180, 250)),
    ("chrome_mid", (70, 90, 200)),
    ("chrome_low", (110, 40, 150)),
    ("chrome_glow", (220, 110, 190)),
    ("slot", (8, 8, 20)),
    ("spark", (255, 255, 255)),
]
IDX = {name: i for i, (name, _) in enumerate(PALETTE)}
COLOURS = [rgb565(*c) for _, c in PALETTE]

# The letter, 14 x 13, drawn on the label; '#' ink.
LETTER_B = [
    "###########...",
    "############..",
    "###......####.",
    "###.......###.",
    "###......###..",
    "###########...",
    "############..",
    "###.......####",
    "###........###",
    "###........###",
    "###.......####",
    "#############.",
    "############..",
]


def draw():
    """The icon as 32 rows of 32 palette indices."""
    px = [[IDX["clear"]] * SIZE for _ in range(SIZE)]

    def fill(x0, y0, x1, y1, name):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                px[y][x] = IDX[name]

    # Disk body 28 x 28 with the write-protect corner cut off at the top right.
    left, top, right, bottom = 2, 2, 29, 29
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            cut = (x - (right - 3)) + (top + 3 - y)   # > 0 inside the cut corner
            if cut > 3:
                continue
            border = (x in (left, right) or y in (top, bottom) or cut == 3)
            if border:
                px[y][x] = IDX["edge"]
            elif x == left + 1 or y == top + 1:
                px[y][x] = IDX["body_rim"]
            elif x == right - 1 or y == bottom - 1:
                px[y][x] = IDX["body"]
            else:
                px[y][x] = IDX["body_lit"] if (x + y) < 26 else IDX["body"]

    # Metal shutter at the top with its slot.
    fill(9, 2, 22, 11, "shutter")
    fill(9, 2, 22, 2, "edge")
    fill(9, 3, 22, 3, "shutter_lit")
    fill(9, 3, 9, 11, "shutter_lit")
    fill(22, 3, 22, 11, "shutter_dark")
    fill(9, 11, 22, 11, "shutter_dark")
    fill(17, 5, 20, 9, "slot")

    # Paper label with a soft shadow edge.
    fill(5, 14, 26, 28, "label")
    fill(5, 14, 26, 14, "label_shade")
    fill(5, 14, 5, 28, "label_shade")

    # Chrome B on the label: a light rim on top, deep blue, then violet and
    # a pink glow at the foot; a dark shadow outside the letter (not in its
    # counters, which would close up).
    bx, by = 9, 15
    shades = (["chrome_top"] * 2 + ["chrome_mid"] * 5 + ["chrome_low"] * 4
              + ["chrome_glow"] * 2)
    ink = {(bx + x, by + y) for y, row in enumerate(LETTER_B)
           for x, ch in enumerate(row) if ch == "#"}
    for x, y in ink:
        px[y][x] = IDX[shades[y - by]]
    outside = set()
    todo = [(5, 28)]
    while todo:
        x, y = todo.pop()
        if (x, y) in outside or (x, y) in ink or not (5 <= x <= 26 and 14 <= y <= 28):
            continue
        outside.add((x, y))
        todo += [(x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)]
    for x, y in ink:
        for dx, dy in ((1, 0), (0, 1), (1, 1)):
            if (x + dx, y + dy) in outside:
                px[y + dy][x + dx] = IDX["edge"]

    # A sparkle on the B's top left corner.
    for x, y in ((10, 16), (9, 16), (11, 16), (10, 15), (10, 17)):
        px[y][x] = IDX["spark"]
    return px


def encode_ico(px):
    """One-image .ico bytes: 4-bit colour bitmap with a 1-bit mask."""
    xor_row = (SIZE * 4 + 31) // 32 * 4
    and_row = (SIZE + 31) // 32 * 4
    xor = bytearray()
    mask = bytearray()
    for row in reversed(px):
        line = bytearray(xor_row)
        bits = bytearray(and_row)
        for x, i in enumerate(row):
            line[x // 2] |= i << 4 if x % 2 == 0 else i
            if i == IDX["clear"]:
                bits[x // 8] |= 0x80 >> (x % 8)
        xor += line
        mask += bits
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in COLOURS)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 4, 0,
                         len(xor) + len(mask), 0, 0, 16, 0)
    image = header + palette + bytes(xor) + bytes(mask)
    icondir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return icondir + entry + image


def to_png(px):
    im = Image.new("RGBA", (SIZE, SIZE))
    im.putdata([COLOURS[i] + ((0,) if i == IDX["clear"] else (255,)) for row in px for i in row])
    return im


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    if len(argv) == 3:
        ico_path, png_path = argv[1], argv[2]
    elif len(argv) == 1:
        ico_path = os.path.join(here, "..", "platform", "windows", "icon500.ico")
        png_path = os.path.join(here, "..", "content", "pictures", "icon.png")
    else:
        sys.stderr.write(__doc__)
        return 2
    if len(set(COLOURS)) != len(COLOURS):
        sys.stderr.write("make_icon: two palette entries give the same colour\n")
        return 1
    px = draw()
    for path in (ico_path, png_path):
        folder = os.path.dirname(path) or "."
        if not os.path.isdir(folder):
            sys.stderr.write(f"make_icon: folder {folder} does not exist (for {path})\n")
            return 1
    try:
        with open(ico_path, "wb") as f:
            f.write(encode_ico(px))
        to_png(px).save(png_path, "PNG")
    except OSError as e:
        sys.stderr.write(f"make_icon: cannot write: {e}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
