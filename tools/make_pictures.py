#!/usr/bin/python3
"""Draw the two small pictures of the reader: the ball and the red strip.

    make_pictures.py [OUTDIR]

OUTDIR defaults to content/pictures beside this tools folder.  Writes
ball.png (8 x 8: a red disc of 36 pixels on black, rows 0 and 7 black) and
strip.png (640 x 2, all red).  Red is 565 0xF800, stored as RGB 255,0,0.
"""
import os
import sys

from PIL import Image

RED = (255, 0, 0)      # 565 0xF800 expanded by bit replication
BLACK = (0, 0, 0)

# Red pixels per row of the ball, centred; rows 0 and 7 stay black.
BALL_ROWS = (0, 4, 6, 8, 8, 6, 4, 0)
BALL_RED = 36
STRIP_SIZE = (640, 2)


def ball():
    im = Image.new("RGB", (8, 8), BLACK)
    px = im.load()
    for y, width in enumerate(BALL_ROWS):
        left = (8 - width) // 2
        for x in range(left, left + width):
            px[x, y] = RED
    red = sum(1 for p in im.getdata() if p == RED)
    if red != BALL_RED:
        raise ValueError(f"ball.png: {red} red pixels, want {BALL_RED}")
    return im


def strip():
    return Image.new("RGB", STRIP_SIZE, RED)


def main(argv):
    if len(argv) > 2:
        sys.stderr.write(__doc__)
        return 2
    outdir = argv[1] if len(argv) == 2 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "content", "pictures")
    if not os.path.isdir(outdir):
        sys.stderr.write(f"make_pictures: {outdir} is not a folder\n")
        return 1
    try:
        for name, im in (("ball.png", ball()), ("strip.png", strip())):
            im.save(os.path.join(outdir, name), "PNG")
    except (OSError, ValueError) as e:
        sys.stderr.write(f"make_pictures: {e}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
