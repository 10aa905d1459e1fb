#!/usr/bin/python3
"""Draw the program icon at every size it is shown: a floppy disk with a metal
shutter and a paper label that carries a chrome "B" with a sparkle.

    make_icon.py [ICON.ico ICON.png [ICONS_DIR]]

Defaults (beside this tools folder): platform/windows/icon500.ico,
content/pictures/icon.png and packaging/icons.

The picture is described once, as shapes on a 32 x 32 design grid (below),
and drawn at each size by sampling every pixel 16 x 16 times (4 x 4 from 128 px
on); nothing is scaled from another size.  Two kinds of result come from the same drawing:

* palette images (16 colours, entry 0 transparent): each pixel takes the
  colour that covers most of its samples.  On the design grid itself (32 px)
  every shape edge falls on a pixel edge, so the 32 px image is the hand-set
  pixel picture.  The .ico holds them at 32, 16 and 48 px (32 first: the
  window class's icon, which the program loads at the system's icon size),
  each a BITMAPINFOHEADER, the palette, the 4-bit colour bitmap and the 1-bit
  AND mask, both bottom row first.  icon.png is the 32 px one as RGBA
  (transparent pixels black with alpha 0), compiled into the Linux reader.
* smooth images for desktop launchers (ICONS_DIR/NNxNN.png at 16, 32, 48, 64,
  128 and 256): each pixel the mean of its samples, alpha from coverage.

All palette colours are 5-6-5 values widened by bit replication, so the
palette images convert to 5-6-5 exactly.
"""
import os
import struct
import sys

import numpy as np
from PIL import Image

DESIGN = 32
ICO_SIZES = (32, 16, 48)
LAUNCHER_SIZES = (16, 32, 48, 64, 128, 256)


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


# ---- the design: shapes on the 32 x 32 grid, painted in this order ------------------------
# A shape is a test inside(x, y) on arrays of design coordinates (y down),
# giving an array of booleans.

def rect(x0, y0, x1, y1):
    return lambda x, y: (x0 <= x) & (x < x1) & (y0 <= y) & (y < y1)


def polygon(points):
    """Even-odd fill of a closed polygon."""
    def inside(x, y):
        hit = np.zeros(np.broadcast(x, y).shape, dtype=bool)
        for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
            if ay == by:
                continue
            crosses = (ay > y) != (by > y)
            hit ^= crosses & (x < ax + (y - ay) * (bx - ax) / (by - ay))
        return hit
    return inside


def either(*shapes):
    def inside(x, y):
        hit = shapes[0](x, y)
        for shape in shapes[1:]:
            hit = hit | shape(x, y)
        return hit
    return inside


def shifted(shape, dx, dy):
    return lambda x, y: shape(x - dx, y - dy)


def both(a, b):
    return lambda x, y: a(x, y) & b(x, y)


def but_not(a, b):
    return lambda x, y: a(x, y) & ~b(x, y)


# The disk: 28 x 28 with the write-protect corner cut at the top right.
DISK = polygon([(2, 2), (26.5, 2), (30, 5.5), (30, 30), (2, 30)])
DISK_INNER = polygon([(3, 3), (26.5, 3), (29, 5.5), (29, 29), (3, 29)])
LABEL = rect(5, 14, 27, 29)

# The letter, at (9, 15) on the label: the outline with its chamfered corners
# and its two counters, in design units.
BX, BY = 9, 15
B_OUTLINE = polygon([(BX + x, BY + y) for x, y in
                     [(0, 0), (10.5, 0), (13, 2.5), (13, 3.5), (11, 5.5), (12.5, 7), (14, 7), (14, 10.5),
                      (11.5, 13), (0, 13)]])
B_COUNTERS = [polygon([(BX + x, BY + y) for x, y in pts]) for pts in
              ([(3, 2), (8.5, 2), (10, 3.5), (8.5, 5), (3, 5)],
               [(3, 7), (9.5, 7), (11, 8.5), (11, 9.5), (9.5, 11), (3, 11)])]


b_ink = but_not(B_OUTLINE, either(*B_COUNTERS))


def chrome_band(y0, y1):
    return both(b_ink, rect(BX, BY + y0, BX + 14, BY + y1))


# Layers, back to front.  The letter's shadow (one unit down and right) lies on
# the label outside the letter, never in its counters (they would close up).
LAYERS = [
    ("edge", DISK),
    ("body", DISK_INNER),
    ("body_lit", both(polygon([(3, 3), (23.5, 3), (3, 23.5)]),
                      but_not(DISK_INNER, lambda x, y: (x >= 28) | (y >= 28)))),
    ("body_rim", both(DISK_INNER, lambda x, y: ((x < 4) | (y < 4)) & (x < 29) & (y < 29))),
    ("edge", but_not(DISK, DISK_INNER)),
    ("shutter", rect(9, 2, 23, 12)),
    ("edge", rect(9, 2, 23, 3)),
    ("shutter_lit", rect(9, 3, 23, 4)),
    ("shutter_lit", rect(9, 3, 10, 12)),
    ("shutter_dark", rect(22, 3, 23, 12)),
    ("shutter_dark", rect(9, 11, 23, 12)),
    ("slot", rect(17, 5, 21, 10)),
    ("label", LABEL),
    ("label_shade", rect(5, 14, 27, 15)),
    ("label_shade", rect(5, 14, 6, 29)),
    ("edge", both(LABEL, but_not(either(shifted(B_OUTLINE, 1, 0), shifted(B_OUTLINE, 0, 1),
                                        shifted(B_OUTLINE, 1, 1)), B_OUTLINE))),
    ("chrome_top", chrome_band(0, 2)),
    ("chrome_mid", chrome_band(2, 7)),
    ("chrome_low", chrome_band(7, 11)),
    ("chrome_glow", chrome_band(11, 13)),
    ("spark", either(rect(9, 16, 12, 17), rect(10, 15, 11, 18))),
]


def samples_per_side(size):
    """Samples along each side of a pixel: 16 at the design size and below, so
    that a shape's edge never ties two colours there, at least 4 above it."""
    return max(4, 16 * DESIGN // max(size, DESIGN))


def sample(size):
    """A size x size x 16 array: for each pixel, how many of its samples each
    palette entry covers (the topmost layer at each sample)."""
    n = samples_per_side(size)
    steps = (np.arange(size * n) + 0.5) / n * (DESIGN / size)
    x, y = np.meshgrid(steps, steps)
    colour = np.zeros(x.shape, dtype=np.int64)
    for name, shape in LAYERS:
        colour[shape(x, y)] = IDX[name]
    blocks = colour.reshape(size, n, size, n).transpose(0, 2, 1, 3).reshape(size, size, n * n)
    return np.stack([(blocks == i).sum(axis=2) for i in range(len(PALETTE))], axis=2)


def palette_image(counts):
    """Rows of palette indices: the entry covering most of each pixel (on a tie
    the lower index)."""
    return [[int(i) for i in row] for row in counts.argmax(axis=2)]


def smooth_image(counts):
    """An RGBA image: each pixel the mean colour of its opaque samples, alpha the
    share of them."""
    size = len(counts)
    im = Image.new("RGBA", (size, size))
    total = int(counts[0][0].sum())
    data = []
    for row in counts.tolist():
        for tally in row:
            opaque = total - tally[IDX["clear"]]
            if opaque == 0:
                data.append((0, 0, 0, 0))
                continue
            mix = [sum(tally[i] * COLOURS[i][c] for i in range(1, len(PALETTE))) for c in range(3)]
            data.append(tuple((v + opaque // 2) // opaque for v in mix) + ((opaque * 255 + total // 2) // total,))
    im.putdata(data)
    return im


def encode_ico(images):
    """An .ico of 4-bit colour bitmaps with 1-bit masks, one per image (rows of
    palette indices)."""
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in COLOURS)
    bodies = []
    for px in images:
        size = len(px)
        xor_row = (size * 4 + 31) // 32 * 4
        and_row = (size + 31) // 32 * 4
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
        header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 4, 0,
                             len(xor) + len(mask), 0, 0, 16, 0)
        bodies.append(header + palette + bytes(xor) + bytes(mask))
    out = struct.pack("<HHH", 0, 1, len(images))
    at = 6 + 16 * len(images)
    for px, body in zip(images, bodies):
        size = len(px)
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 16, 0, 1, 4, len(body), at)
        at += len(body)
    return out + b"".join(bodies)


def to_png(px):
    size = len(px)
    im = Image.new("RGBA", (size, size))
    im.putdata([COLOURS[i] + ((0,) if i == IDX["clear"] else (255,)) for row in px for i in row])
    return im


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    top = os.path.join(here, "..")
    if len(argv) in (3, 4):
        ico_path, png_path = argv[1], argv[2]
        icons_dir = argv[3] if len(argv) == 4 else None
    elif len(argv) == 1:
        ico_path = os.path.join(top, "platform", "windows", "icon500.ico")
        png_path = os.path.join(top, "content", "pictures", "icon.png")
        icons_dir = os.path.join(top, "packaging", "icons")
    else:
        sys.stderr.write(__doc__)
        return 2
    if len(set(COLOURS)) != len(COLOURS):
        sys.stderr.write("make_icon: two palette entries give the same colour\n")
        return 1
    for folder in [os.path.dirname(p) or "." for p in (ico_path, png_path)] + ([icons_dir] if icons_dir else []):
        if not os.path.isdir(folder):
            sys.stderr.write(f"make_icon: folder {folder} does not exist\n")
            return 1
    counts = {size: sample(size) for size in sorted(set(ICO_SIZES) | (set(LAUNCHER_SIZES) if icons_dir else set()))}
    palette_images = [palette_image(counts[size]) for size in ICO_SIZES]
    try:
        with open(ico_path, "wb") as f:
            f.write(encode_ico(palette_images))
        to_png(palette_images[0]).save(png_path, "PNG")
        if icons_dir:
            for size in LAUNCHER_SIZES:
                smooth_image(counts[size]).save(os.path.join(icons_dir, f"{size}x{size}.png"), "PNG")
    except OSError as e:
        sys.stderr.write(f"make_icon: cannot write: {e}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
