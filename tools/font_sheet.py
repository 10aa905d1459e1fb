#!/usr/bin/python3
"""Build the reader's font sheet from the 7x14 misc-fixed font.

    font_sheet.py [FONT] [-o OUT.png]

FONT is the ISO 10646 7x14 font of Debian's xfonts-base package (public
domain), as .pcf.gz, .pcf (both turned into BDF text by Debian's pcf2bdf) or
as .bdf.  Default: /usr/share/fonts/X11/misc/7x14.pcf.gz.
OUT defaults to content/pictures/font.png beside this tools folder.

The sheet is 1568 x 14 pixels: 224 cells of 7 x 14 for the byte codes 32..255
in Windows-1250 order, the cell of code c starting at column 7 * (c - 32).
Ink is white (255,255,255), the rest black.  Codes 32 and 160 (the spaces),
127 (DEL) and the five codes Windows-1250 leaves undefined get an empty cell.  Each glyph is
placed by its bounding box with the baseline below row 11 (12 rows above the
baseline, 2 below), so a glyph of the font fills its cell exactly.
"""
import gzip
import os
import subprocess
import sys

from PIL import Image

DEFAULT_FONT = "/usr/share/fonts/X11/misc/7x14.pcf.gz"
CELL_W, CELL_H = 7, 14
ASCENT, DESCENT = 12, 2
FIRST, LAST = 32, 255
BLANK = {32, 160}
CONTROL = {0x7F}   # DEL: no picture of its own
UNDEFINED = {0x81, 0x83, 0x88, 0x90, 0x98}


class FontError(Exception):
    pass


def read_bdf_text(path):
    """Return the BDF text of the font at path (PCF, gzip'd PCF or BDF)."""
    try:
        with open(path, "rb") as f:
            raw = f.read()
    except OSError as e:
        raise FontError(f"cannot read {path}: {e.strerror}") from None
    if raw[:2] == b"\x1f\x8b":
        try:
            raw = gzip.decompress(raw)
        except (OSError, EOFError) as e:
            raise FontError(f"{path}: broken gzip data ({e})") from None
    if raw.startswith(b"STARTFONT"):
        data = raw
    elif raw[:4] == b"\x01fcp":
        try:
            proc = subprocess.run(["pcf2bdf"], input=raw, capture_output=True)
        except FileNotFoundError:
            raise FontError("pcf2bdf is not installed (Debian package pcf2bdf)") from None
        if proc.returncode != 0 or not proc.stdout.startswith(b"STARTFONT"):
            msg = proc.stderr.decode("latin-1").strip() or "no BDF output"
            raise FontError(f"{path}: pcf2bdf could not read the font: {msg}")
        data = proc.stdout
    else:
        raise FontError(f"{path}: neither a PCF nor a BDF font "
                        f"(starts with bytes {raw[:4].hex(' ')})")
    return data.decode("latin-1")


def parse_bdf(text, name):
    """Return (properties, {codepoint: (bbx, rows)}) of a BDF font."""
    props = {}
    glyphs = {}
    declared = None
    seen = 0
    lines = text.splitlines()
    i = 0
    in_props = False

    def fail(lineno, what):
        raise FontError(f"{name}: BDF line {lineno}: {what}")

    while i < len(lines):
        lineno = i + 1
        words = lines[i].split()
        i += 1
        if not words:
            continue
        key = words[0]
        if key == "STARTPROPERTIES":
            in_props = True
        elif key == "ENDPROPERTIES":
            in_props = False
        elif in_props:
            props[key] = " ".join(words[1:])
        elif key == "CHARS":
            try:
                declared = int(words[1])
            except (IndexError, ValueError):
                fail(lineno, "CHARS without a number")
        elif key == "STARTCHAR":
            enc = None
            bbx = None
            rows = None
            start = lineno
            while i < len(lines):
                lineno = i + 1
                words = lines[i].split()
                i += 1
                if not words:
                    continue
                if words[0] == "ENCODING":
                    try:
                        enc = int(words[1])
                    except (IndexError, ValueError):
                        fail(lineno, "ENCODING without a number")
                elif words[0] == "BBX":
                    try:
                        bbx = tuple(int(w) for w in words[1:5])
                    except ValueError:
                        fail(lineno, "BBX with a non-number")
                    if len(bbx) != 4 or bbx[0] < 0 or bbx[1] < 0:
                        fail(lineno, "BBX needs width height xoff yoff")
                elif words[0] == "BITMAP":
                    if bbx is None:
                        fail(lineno, "BITMAP before BBX")
                    rows = []
                    for _ in range(bbx[1]):
                        if i >= len(lines):
                            fail(lineno, "the font ends inside a bitmap")
                        hexrow = lines[i].strip()
                        i += 1
                        try:
                            bits = int(hexrow, 16)
                        except ValueError:
                            fail(i, f"bitmap row {hexrow!r} is not hex")
                        nbits = 4 * len(hexrow)
                        if nbits < bbx[0]:
                            fail(i, f"bitmap row {hexrow!r} is narrower than the "
                                    f"glyph's {bbx[0]} pixels")
                        rows.append([(bits >> (nbits - 1 - x)) & 1 for x in range(bbx[0])])
                elif words[0] == "ENDCHAR":
                    break
            else:
                fail(start, "STARTCHAR without ENDCHAR")
            if enc is None or bbx is None or rows is None:
                fail(start, "a character lacks ENCODING, BBX or BITMAP")
            seen += 1
            if enc >= 0:
                glyphs[enc] = (bbx, rows)
    if not glyphs:
        raise FontError(f"{name}: no characters found; not a BDF font?")
    if declared is not None and declared != seen:
        raise FontError(f"{name}: the font declares CHARS {declared} but holds {seen} "
                        "characters (cut short?)")
    return props, glyphs


def build_sheet(props, glyphs, name):
    for key, want in (("FONT_ASCENT", ASCENT), ("FONT_DESCENT", DESCENT)):
        got = props.get(key)
        if got is None or got.strip('"') != str(want):
            raise FontError(f"{name}: {key} is {got or 'missing'}, the sheet needs {want} "
                            "(use the 7x14 font)")
    reg = props.get("CHARSET_REGISTRY", "").strip('"').upper()
    if reg != "ISO10646":
        raise FontError(f"{name}: CHARSET_REGISTRY is {reg or 'missing'}, need ISO10646 "
                        "(the Unicode variant 7x14.pcf.gz)")
    sheet = Image.new("RGB", (CELL_W * (LAST - FIRST + 1), CELL_H), (0, 0, 0))
    px = sheet.load()
    missing = []
    for code in range(FIRST, LAST + 1):
        if code in BLANK or code in CONTROL or code in UNDEFINED:
            continue
        ch = bytes([code]).decode("cp1250")
        glyph = glyphs.get(ord(ch))
        if glyph is None:
            missing.append(f"0x{code:02X} {ch!r} (U+{ord(ch):04X})")
            continue
        (w, h, xoff, yoff), rows = glyph
        top = ASCENT - (yoff + h)
        if xoff < 0 or xoff + w > CELL_W or top < 0 or top + h > CELL_H:
            raise FontError(f"{name}: glyph U+{ord(ch):04X} for byte 0x{code:02X} "
                            f"(BBX {w} {h} {xoff} {yoff}) does not fit a "
                            f"{CELL_W}x{CELL_H} cell")
        x0 = CELL_W * (code - FIRST)
        for y, row in enumerate(rows):
            for x, bit in enumerate(row):
                if bit:
                    px[x0 + xoff + x, top + y] = (255, 255, 255)
    if missing:
        shown = ", ".join(missing[:8]) + (", ..." if len(missing) > 8 else "")
        raise FontError(f"{name}: the font lacks {len(missing)} Windows-1250 "
                        f"character(s): {shown}")
    return sheet


def main(argv):
    args = argv[1:]
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                       "..", "content", "pictures", "font.png")
    font = DEFAULT_FONT
    positional = []
    i = 0
    while i < len(args):
        if args[i] == "-o":
            if i + 1 >= len(args):
                sys.stderr.write("font_sheet: -o needs a file name\n")
                return 2
            out = args[i + 1]
            i += 2
        elif args[i].startswith("-"):
            sys.stderr.write(f"font_sheet: unknown option {args[i]}\n{__doc__}")
            return 2
        else:
            positional.append(args[i])
            i += 1
    if len(positional) > 1:
        sys.stderr.write(__doc__)
        return 2
    if positional:
        font = positional[0]
    try:
        props, glyphs = parse_bdf(read_bdf_text(font), font)
        sheet = build_sheet(props, glyphs, font)
    except FontError as e:
        sys.stderr.write(f"font_sheet: {e}\n")
        return 1
    try:
        sheet.save(out, "PNG", optimize=False)
    except OSError as e:
        sys.stderr.write(f"font_sheet: cannot write {out}: {e}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
