#!/usr/bin/python3
"""Check the reader's pictures against the figures the program relies on.

    check_pictures.py [ROOT]

ROOT is the project folder (default: the one holding this tools folder).
Reads content/pictures/{font,ball,strip,background,icon}.png,
platform/windows/icon500.ico and packaging/icons/*.png, converts every pixel to RGB 5-6-5 by top bits
(as the build does) and checks sizes, colours and counts.  Prints one line
per fault naming the picture, the figure, what was expected and what was
found; exits 1 if there is any.
"""
import os
import struct
import sys

from PIL import Image

RED, BLACK, WHITE, YELLOW = 0xF800, 0x0000, 0xFFFF, 0xFFE0
UNDEFINED = {0x81, 0x83, 0x88, 0x90, 0x98}
EMPTY_CODES = {32, 127, 160} | UNDEFINED

faults = []


def fault(item, figure, expected, actual):
    faults.append(f"{item}: {figure}: expected {expected}, got {actual}")


def to565(rgb):
    r, g, b = rgb
    return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)


def widen(v):
    r5, g6, b5 = v >> 11, (v >> 5) & 63, v & 31
    return ((r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2))


def load(root, name, size, mode="RGB"):
    """The picture as rows of 5-6-5 values, or None after reporting why not."""
    path = os.path.join(root, "content", "pictures", name)
    try:
        im = Image.open(path)
        im.load()
    except (OSError, SyntaxError) as e:
        fault(name, "readable PNG", "a PNG file", f"cannot read ({e})")
        return None
    if im.format != "PNG":
        fault(name, "format", "PNG", im.format)
        return None
    if im.mode != mode:
        fault(name, "pixel mode", f"8-bit {mode}", im.mode)
    if im.size != size:
        fault(name, "size", f"{size[0]}x{size[1]}", f"{im.size[0]}x{im.size[1]}")
        return None
    rgb = list(im.convert("RGB").getdata())
    odd = [i for i, p in enumerate(rgb) if widen(to565(p)) != p]
    if odd:
        i = odd[0]
        fault(name, "colours on the 5-6-5 grid (exact round trip)", "every pixel",
              f"{len(odd)} off the grid, first at ({i % size[0]},{i // size[0]}) = {rgb[i]}")
    w = size[0]
    return [[to565(p) for p in rgb[y * w:(y + 1) * w]] for y in range(size[1])]


def luminance(v):
    def lin(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = widen(v)
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b)


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def check_font(root):
    px = load(root, "font.png", (1568, 14))
    if px is None:
        return
    others = {v for row in px for v in row} - {WHITE, BLACK}
    if others:
        fault("font.png", "colours", "only white 0xFFFF and black 0x0000",
              "also " + ", ".join(f"0x{v:04X}" for v in sorted(others)[:5]))
    for code in range(32, 256):
        ink = sum(1 for y in range(14) for x in range(7) if px[y][7 * (code - 32) + x] == WHITE)
        if code in EMPTY_CODES and ink:
            fault("font.png", f"glyph of code 0x{code:02X}", "empty", f"{ink} white pixels")
        elif code not in EMPTY_CODES and not ink:
            fault("font.png", f"glyph of code 0x{code:02X} "
                  f"({bytes([code]).decode('cp1250')!r})", "some ink", "empty")


def check_ball(root):
    px = load(root, "ball.png", (8, 8))
    if px is None:
        return
    flat = [v for row in px for v in row]
    fault_if = [("red 0xF800 pixels", 36, flat.count(RED)),
                ("black pixels", 28, flat.count(BLACK)),
                ("other colours", 0, len(flat) - flat.count(RED) - flat.count(BLACK))]
    for figure, want, got in fault_if:
        if want != got:
            fault("ball.png", figure, want, got)
    for y in (0, 7):
        if any(v != BLACK for v in px[y]):
            fault("ball.png", f"row {y}", "all black", [f"0x{v:04X}" for v in px[y]])
    for x, y in ((0, 0), (7, 0), (0, 7), (7, 7)):
        if px[y][x] != BLACK:
            fault("ball.png", f"corner ({x},{y})", "black", f"0x{px[y][x]:04X}")
    # A disc: each row one centred run of red, the rows mirror top to bottom,
    # widening toward the middle.
    widths = []
    for y, row in enumerate(px):
        red = [x for x, v in enumerate(row) if v == RED]
        if red and (red != list(range(red[0], red[-1] + 1)) or red[0] != 7 - red[-1]):
            fault("ball.png", f"row {y}", "one centred run of red", f"red at columns {red}")
        widths.append(len(red))
    if widths != widths[::-1] or any(a > b for a, b in zip(widths[:4], widths[1:4])):
        fault("ball.png", "row widths", "symmetric, widest in the middle", widths)


def check_strip(root):
    px = load(root, "strip.png", (640, 2))
    if px is None:
        return
    bad = sum(1 for row in px for v in row if v != RED)
    if bad:
        fault("strip.png", "pixels not red 0xF800", 0, bad)


def check_background(root):
    px = load(root, "background.png", (640, 480))
    if px is None:
        return
    colours = len({v for row in px for v in row})
    if colours != 355:
        fault("background.png", "distinct 5-6-5 colours", 355, colours)
    whites = [(x, y) for y, row in enumerate(px) for x, v in enumerate(row) if v == WHITE]
    if len(whites) != 15:
        fault("background.png", "pure white 0xFFFF pixels", 15, len(whites))
    stray = [(x, y) for x, y in whites if not 31 <= y <= 51]
    if stray:
        fault("background.png", "pure white pixels outside rows 31..51", 0,
              f"{len(stray)}, first at {stray[0]}")
    # Text must stay readable: white and yellow over the reading area, yellow
    # over the footer band, at a contrast of at least 7:1 everywhere.
    for name, (x0, x1, y0, y1), inks in (
            ("reading area x 25..623, y 100..442", (25, 623, 100, 442), (WHITE, YELLOW)),
            ("footer band rows 460..479", (0, 639, 460, 479), (YELLOW,))):
        worst = min(((contrast(ink, px[y][x]), x, y, ink) for ink in inks
                     for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)))
        if worst[0] < 7:
            fault("background.png", f"text contrast in the {name}", "at least 7:1",
                  f"{worst[0]:.2f}:1 for 0x{worst[3]:04X} at ({worst[1]},{worst[2]})")


def check_icon(root):
    px = load(root, "icon.png", (32, 32), mode="RGBA")
    if px is None:
        return
    # Transparent pixels are black with alpha 0, all others opaque.
    alpha = [[a for (_, _, _, a) in list(Image.open(os.path.join(root, "content", "pictures", "icon.png"))
                                           .convert("RGBA").getdata())[y * 32:(y + 1) * 32]] for y in range(32)]
    bad_alpha = sum(1 for y in range(32) for x in range(32)
                    if alpha[y][x] not in (0, 255) or (alpha[y][x] == 0) != (px[y][x] == BLACK))
    if bad_alpha:
        fault("icon.png", "pixels neither opaque nor black and fully transparent", 0, bad_alpha)
    colours = {v for row in px for v in row}
    if len(colours) > 16:
        fault("icon.png", "distinct colours", "at most 16", len(colours))
    path = os.path.join(root, "platform", "windows", "icon500.ico")
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        fault("icon500.ico", "readable file", "present", e.strerror)
        return
    sizes = (32, 16, 48)   # 32 first: the window class's icon
    if len(data) < 6 + 16 * len(sizes):
        fault("icon500.ico", "file length", f"at least {6 + 16 * len(sizes)} bytes", len(data))
        return
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if (reserved, kind, count) != (0, 1, len(sizes)):
        fault("icon500.ico", "ICONDIR reserved/type/count", (0, 1, len(sizes)), (reserved, kind, count))
        return
    at = 6 + 16 * len(sizes)
    for n, size in enumerate(sizes):
        w, h, ncol, _, planes, bpp, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * n)
        bih = struct.unpack_from("<IiiHHIIiiII", data, offset) if offset + 40 <= len(data) else None
        row4, row1 = (size * 4 + 31) // 32 * 4, (size + 31) // 32 * 4
        for figure, want, got in (
                (f"entry {n + 1} width/height/colours/planes/bits", (size, size, 16, 1, 4), (w, h, ncol, planes, bpp)),
                (f"entry {n + 1} image offset (images back to back)", at, offset),
                (f"entry {n + 1} BITMAPINFOHEADER size/w/h/planes/bits/compression",
                 (40, size, 2 * size, 1, 4, 0), bih[:6] if bih else None),
                (f"entry {n + 1} image bytes (header + palette + 4-bit colours + 1-bit mask)",
                 40 + 64 + (row4 + row1) * size, length)):
            if want != got:
                fault("icon500.ico", figure, want, got)
        at = offset + length
    if at != len(data):
        fault("icon500.ico", "file length (the images and nothing after)", at, len(data))
    try:
        ico = Image.open(path)
        ico.load()
        images = {size: ico.ico.getimage((size, size)).convert("RGBA") for size in sizes}
    except (OSError, SyntaxError, KeyError) as e:
        fault("icon500.ico", "decodable icon at 32, 16 and 48 px", "PIL reads it", e)
        return
    diff = 0
    for y in range(32):
        for x in range(32):
            r, g, b, a = images[32].getpixel((x, y))
            want = px[y][x]
            if a == 255 and to565((r, g, b)) != want or a != alpha[y][x] or a not in (0, 255):
                diff += 1
    if diff:
        fault("icon500.ico", "32 px pixels differing from icon.png (transparent = black)", 0, diff)
    for size in (16, 48):
        used = {to565(p[:3]) for p in images[size].getdata() if p[3] == 255}
        if not used <= colours | {BLACK} or len(used) < 8:
            fault("icon500.ico", f"{size} px colours", "eight or more of the 32 px image's palette", sorted(used))


def check_launcher_icons(root):
    """The desktop's icons, one per size, drawn at that size (not scaled from another):
    RGBA, transparent corners, an opaque centre, and more than a scaled-up copy's colours."""
    for size in (16, 32, 48, 64, 128, 256):
        name = f"{size}x{size}.png"
        path = os.path.join(root, "packaging", "icons", name)
        try:
            im = Image.open(path)
            im.load()
        except (OSError, SyntaxError) as e:
            fault(f"packaging/icons/{name}", "readable PNG", "present", e)
            continue
        if im.size != (size, size) or im.mode != "RGBA":
            fault(f"packaging/icons/{name}", "size and mode", f"{size}x{size} RGBA", f"{im.size} {im.mode}")
            continue
        if im.getpixel((0, 0))[3] != 0 or im.getpixel((size // 2, size // 2))[3] != 255:
            fault(f"packaging/icons/{name}", "alpha at a corner and at the centre", "0 and 255",
                  (im.getpixel((0, 0))[3], im.getpixel((size // 2, size // 2))[3]))
        if size >= 64:
            # A copy of the 32 px picture scaled up by pixel repetition is made of blocks:
            # each block of size/32 pixels one colour.  The drawn picture's edges cross them.
            step = size // 32
            pixels = im.load()
            crossed = sum(1 for by in range(32) for bx in range(32)
                          if len({pixels[bx * step + i, by * step + j] for i in range(step) for j in range(step)}) > 1)
            if crossed < 32:
                fault(f"packaging/icons/{name}", "32 px cells holding more than one colour", "at least 32", crossed)


def main(argv):
    if len(argv) > 2:
        sys.stderr.write(__doc__)
        return 2
    root = argv[1] if len(argv) == 2 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..")
    for check in (check_font, check_ball, check_strip, check_background, check_icon, check_launcher_icons):
        check(root)
    for f in faults:
        sys.stderr.write(f"check_pictures: {f}\n")
    if faults:
        return 1
    print("check_pictures: font, ball, strip, background and icon are as required")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
