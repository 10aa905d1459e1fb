#!/usr/bin/python3
"""Draw the reader's 640 x 480 background picture.

    make_background.py [OUT.png]

OUT defaults to content/pictures/background.png beside this tools folder.

The picture is built pixel by pixel in RGB 5-6-5 and stored as 8-bit RGB with
each channel widened by bit replication, so converting it back to 5-6-5 by top
bits gives exactly the values drawn here.  Nothing is random: every run writes
the same bytes.

    rows   0..79   title band: the chrome "BRENVALD" logo on black, with three
                   star sparkles and a light-beam line under it
    rows  80..459  the body behind the reading area: a deep indigo-to-purple
                   gradient, a faint graph-paper grid and a soft vignette,
                   smoothed by ordered dithering
    rows 460..479  a near-black footer band behind the yellow footer text

Before writing, the generator checks its own figures: 355 distinct 5-6-5
colours and exactly 15 pure white pixels (0xFFFF), all of them the sparkle
centres in rows 31..51, so none anywhere else (not behind the text, not on
the progress row 459).  If a figure is off it writes nothing and exits 1.
"""
import os
import sys

from PIL import Image, ImageDraw

W, H = 640, 480
HEADER_END = 80          # first body row
FOOTER_START = 460       # first footer row
WHITE = 0xFFFF

WANT_COLOURS = 355
WANT_WHITE = 15
WHITE_ROWS = (31, 51)

# Logo geometry
LETTER_W, LETTER_H = 58, 42
LETTER_GAP = 9
LOGO_TOP = 19
STEM = 13                # vertical stroke width
BAR = 10                 # horizontal stroke height
CHAMFER = 9
BEVEL = 3
SHADOW_OFFSET = (4, 4)

# The light-beam line under the logo: colour steps from its bright centre to
# its faded ends.  Each step is a colour of its own, so the number of steps
# also settles the picture's colour count (355 with 83 steps; change it with
# the rest of the design and the check below says by how much it is off).
BEAM_ROW = 70
BEAM_STEPS = 83
BEAM_BRIGHT = (25, 54, 31)    # 5-6-5 levels
BEAM_DARK = (3, 1, 6)


def pack(r5, g6, b5):
    return (r5 << 11) | (g6 << 5) | b5


def to565(rgb):
    """Nearest 5-6-5 value of an 8-bit RGB colour (floats allowed)."""
    r, g, b = (min(255.0, max(0.0, c)) for c in rgb)
    return pack(int(r * 31 / 255 + 0.5), int(g * 63 / 255 + 0.5), int(b * 31 / 255 + 0.5))


def expand(v):
    r5, g6, b5 = v >> 11, (v >> 5) & 63, v & 31
    return ((r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2))


def lerp(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def staircase(a, b):
    """5-6-5 colours from levels a to levels b, one channel moving one level
    per step (so every step is a new colour), the channels kept in pace."""
    cur = list(a)
    span = [abs(y - x) for x, y in zip(a, b)]
    out = [pack(*cur)]
    while cur != list(b):
        # move the channel that is furthest behind its share of the way
        lag = [(abs(cur[i] - a[i]) / span[i]) if span[i] else 2.0 for i in range(3)]
        i = min(range(3), key=lambda k: lag[k])
        cur[i] += 1 if b[i] > a[i] else -1
        out.append(pack(*cur))
    return out


def ramp(stops, t):
    """Colour at t in 0..1 along a list of (position, rgb) stops."""
    if t <= stops[0][0]:
        return stops[0][1]
    for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
        if t <= p1:
            return lerp(c0, c1, (t - p0) / (p1 - p0))
    return stops[-1][1]


# ---------------------------------------------------------------- lettering

def letter_shapes(w, h, s, t, c):
    """Outline polygons and counter (hole) polygons of each letter, in a
    w x h box with stems s wide, bars t high and corner chamfers c."""
    m = h // 2
    shapes = {}
    shapes["B"] = (
        [(0, 0), (w - 6 - c, 0), (w - 6, c), (w - 6, m - 4), (w - 2, m - 1),
         (w, m + 2), (w, h - c), (w - c, h), (0, h)],
        [[(s, t), (w - 6 - s, t), (w - 6 - s, m - t // 2), (s, m - t // 2)],
         [(s, m + t // 2), (w - s, m + t // 2), (w - s, h - t), (s, h - t)]])
    shapes["R"] = (
        [(0, 0), (w - c, 0), (w, c), (w, m - 2), (w - 5, m + 2), (w, m + 6),
         (w, h), (w - s, h), (w - s, m + t // 2 + 3), (s, m + t // 2 + 3),
         (s, h), (0, h)],
        [[(s, t), (w - s, t), (w - s, m - t // 2 + 2), (s, m - t // 2 + 2)]])
    shapes["E"] = (
        [(c, 0), (w, 0), (w, t), (s, t), (s, m - t // 2), (w - 10, m - t // 2),
         (w - 10, m + t // 2), (s, m + t // 2), (s, h - t), (w, h - t), (w, h),
         (c, h), (0, h - c), (0, c)],
        [])
    shapes["N"] = (
        [(0, 0), (s + 4, 0), (w - s, h * 3 // 5), (w - s, 0), (w, 0), (w, h),
         (w - s - 4, h), (s, h * 2 // 5), (s, h), (0, h)],
        [])
    shapes["V"] = (
        [(0, 0), (s, 0), (s, h - 2 * c - 4), (w // 2, h - t - 2), (w - s, h - 2 * c - 4),
         (w - s, 0), (w, 0), (w, h - 2 * c), (w // 2 + 5, h), (w // 2 - 5, h),
         (0, h - 2 * c)],
        [])
    shapes["A"] = (
        [(0, h), (0, c), (c, 0), (w - c, 0), (w, c), (w, h), (w - s, h),
         (w - s, m + t // 2 + 2), (s, m + t // 2 + 2), (s, h)],
        [[(s, t), (w - s, t), (w - s, m - t // 2 + 2), (s, m - t // 2 + 2)]])
    shapes["L"] = (
        [(0, 0), (s, 0), (s, h - t), (w, h - t), (w, h), (c, h), (0, h - c)],
        [])
    shapes["D"] = (
        [(0, 0), (w - c - 4, 0), (w, c + 4), (w, h - c - 4), (w - c - 4, h), (0, h)],
        [[(s, t), (w - s - 4, t), (w - s, t + 4), (w - s, h - t - 4),
          (w - s - 4, h - t), (s, h - t)]])
    return shapes


def logo_mask(word):
    """A W x HEADER_END mask (list of rows of 0/1) of the logo word and the
    x of each letter's left edge."""
    shapes = letter_shapes(LETTER_W, LETTER_H - 1, STEM, BAR, CHAMFER)
    total = len(word) * LETTER_W + (len(word) - 1) * LETTER_GAP
    left = (W - total) // 2
    im = Image.new("1", (W, HEADER_END), 0)
    draw = ImageDraw.Draw(im)
    lefts = []
    for i, ch in enumerate(word):
        x0 = left + i * (LETTER_W + LETTER_GAP)
        lefts.append(x0)
        outline, holes = shapes[ch]
        draw.polygon([(x0 + x, LOGO_TOP + y) for x, y in outline], fill=1)
        for hole in holes:
            draw.polygon([(x0 + x, LOGO_TOP + y) for x, y in hole], fill=0)
    px = im.load()
    return [[1 if px[x, y] else 0 for x in range(W)] for y in range(HEADER_END)], lefts


# Chrome: icy sky above the horizon, deep violet below it rising to a warm
# pink glow at the foot of the letters.
CHROME = [
    (0.00, (236, 240, 255)),
    (0.22, (190, 210, 250)),
    (0.48, (100, 130, 215)),
    (0.50, (40, 30, 100)),
    (0.62, (80, 40, 140)),
    (0.85, (190, 90, 180)),
    (1.00, (250, 170, 215)),
]
OUTLINE = (20, 16, 52)
DROP_SHADOW = (36, 20, 72)


def draw_header(pix):
    mask, lefts = logo_mask("BRENVALD")

    def inside(x, y):
        return 0 <= x < W and 0 <= y < HEADER_END and mask[y][x]

    for y in range(HEADER_END):
        for x in range(W):
            if mask[y][x]:
                t = (y - LOGO_TOP) / (LETTER_H - 1)
                face = ramp(CHROME, t)
                lit = any(not inside(x, y - d) or not inside(x - d, y)
                          for d in range(1, BEVEL + 1))
                dark = any(not inside(x, y + d) or not inside(x + d, y)
                           for d in range(1, BEVEL + 1))
                if lit and not dark:
                    col = lerp(face, (255, 255, 255), 0.45)
                elif dark and not lit:
                    col = lerp(face, (0, 0, 30), 0.45)
                elif lit and dark:
                    col = lerp(face, (160, 160, 200), 0.3)
                else:
                    col = face
                pix[y][x] = to565(col)
            elif any(inside(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                pix[y][x] = to565(OUTLINE)
            elif inside(x - SHADOW_OFFSET[0], y - SHADOW_OFFSET[1]):
                pix[y][x] = to565(DROP_SHADOW)
            else:
                pix[y][x] = 0

    # The light-beam line: bright at the centre, fading out toward both ends
    # in BEAM_STEPS steps of distinct colour.
    half = (lefts[-1] + LETTER_W - lefts[0]) // 2 + 20
    centre = W // 2
    path = staircase(BEAM_BRIGHT, BEAM_DARK)
    steps = [path[round(k * (len(path) - 1) / (BEAM_STEPS - 1))] for k in range(BEAM_STEPS)]
    for x in range(centre - half, centre + half):
        d = abs(x + 0.5 - centre) / half
        pix[BEAM_ROW][x] = steps[min(BEAM_STEPS - 1, int(d ** 0.7 * BEAM_STEPS))]

    # Sparkles: a white cross of five pixels with fading rays and a soft halo.
    sparkles = [(lefts[0] + 3, 33), (lefts[3] + LETTER_W - 2, 48), (lefts[6] + 2, 40)]
    rays = [(2, (200, 222, 255)), (3, (150, 175, 245)), (4, (110, 120, 220)),
            (5, (80, 80, 180))]
    halo = (180, 200, 250)
    for cx, cy in sparkles:
        for dx, dy in ((1, 1), (1, -1), (-1, 1), (-1, -1)):
            pix[cy + dy][cx + dx] = to565(halo)
        for dist, col in rays:
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                pix[cy + dy * dist][cx + dx * dist] = to565(col)
        for dx, dy in ((0, 0), (1, 0), (-1, 0), (0, 1), (0, -1)):
            pix[cy + dy][cx + dx] = WHITE


# ---------------------------------------------------------------- body

BAYER4 = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]
BODY_TOP = (22, 24, 78)       # deep indigo under the header
BODY_MID = (24, 14, 60)
BODY_BOTTOM = (14, 8, 34)     # dark plum toward the footer
HUE_SHIFT = (10, -4, -6)      # added at the right edge, taken at the left:
                              # bluer on the left, more violet on the right
GRID = 20                     # grid pitch in pixels
GRID_LIFT = (3, 4, 10)        # how much a grid line brightens the body


def dither565(rgb, x, y):
    th = (BAYER4[y & 3][x & 3] + 0.5) / 16
    r, g, b = (min(255.0, max(0.0, c)) for c in rgb)
    r5 = min(31, int(r * 31 / 255 + th))
    g6 = min(63, int(g * 63 / 255 + th))
    b5 = min(31, int(b * 31 / 255 + th))
    return pack(r5, g6, b5)


def draw_body(pix):
    top, bottom = HEADER_END, FOOTER_START
    cx, cy = W / 2, (top + bottom) / 2
    for y in range(top, bottom):
        t = (y - top) / (bottom - top - 1)
        base = ramp([(0.0, BODY_TOP), (0.45, BODY_MID), (1.0, BODY_BOTTOM)], t)
        for x in range(W):
            # Soft vignette: an ellipse, darkening the corners by up to 45 %.
            ex = (x + 0.5 - cx) / (W / 2)
            ey = (y + 0.5 - cy) / ((bottom - top) / 2)
            v = 1.0 - 0.45 * min(1.0, (ex * ex + ey * ey) / 2) ** 1.3
            hx = (x + 0.5 - cx) / (W / 2)
            col = tuple((c + d * hx) * v for c, d in zip(base, HUE_SHIFT))
            if (x - 12) % GRID == 0 or (y - top - 10) % GRID == 0:
                col = tuple(c + d * v for c, d in zip(col, GRID_LIFT))
            pix[y][x] = dither565(col, x, y)
    # A glowing seam between header and body.
    for x in range(W):
        d = abs(x + 0.5 - W / 2) / (W / 2)
        pix[top][x] = dither565(lerp((90, 70, 190), (30, 20, 80), d), x, top)
        pix[top + 1][x] = dither565(lerp((40, 32, 110), (20, 16, 60), d), x, top + 1)


def draw_footer(pix):
    for y in range(FOOTER_START, H):
        for x in range(W):
            pix[y][x] = to565((8, 6, 16))
    for x in range(W):
        d = abs(x + 0.5 - W / 2) / (W / 2)
        pix[FOOTER_START][x] = dither565(lerp((60, 40, 110), (20, 12, 40), d), x, FOOTER_START)


# ---------------------------------------------------------------- checks

def check(pix):
    """List of what is wrong with the picture's figures (empty if none)."""
    problems = []
    colours = {v for row in pix for v in row}
    if len(colours) != WANT_COLOURS:
        problems.append(f"distinct 5-6-5 colours: want {WANT_COLOURS}, got {len(colours)}")
    whites = [(x, y) for y, row in enumerate(pix) for x, v in enumerate(row) if v == WHITE]
    if len(whites) != WANT_WHITE:
        problems.append(f"pure white pixels: want {WANT_WHITE}, got {len(whites)}")
    stray = [(x, y) for x, y in whites if not WHITE_ROWS[0] <= y <= WHITE_ROWS[1]]
    if stray:
        problems.append(f"pure white outside rows {WHITE_ROWS[0]}..{WHITE_ROWS[1]} at "
                        + ", ".join(f"({x},{y})" for x, y in stray[:5]))
    return problems


def render():
    pix = [[0] * W for _ in range(H)]
    draw_header(pix)
    draw_body(pix)
    draw_footer(pix)
    return pix


def main(argv):
    if len(argv) > 2:
        sys.stderr.write(__doc__)
        return 2
    out = argv[1] if len(argv) == 2 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "content", "pictures",
        "background.png")
    pix = render()
    problems = check(pix)
    if problems:
        for p in problems:
            sys.stderr.write(f"make_background: {p}\n")
        sys.stderr.write("make_background: nothing written\n")
        return 1
    im = Image.new("RGB", (W, H))
    im.putdata([expand(v) for row in pix for v in row])
    try:
        im.save(out, "PNG")
    except OSError as e:
        sys.stderr.write(f"make_background: cannot write {out}: {e}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
