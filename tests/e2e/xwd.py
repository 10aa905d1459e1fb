"""Screenshots taken with `xwd -root`: read them and turn them back into RGB 5-6-5."""

import array
import struct
import sys


class XwdError(Exception):
    pass


def read_xwd(path):
    """(width, height, rows) of an xwd file of a TrueColor screen; rows[y][x] is (r8, g8, b8)."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 100:
        raise XwdError(f"{path}: {len(data)} bytes, shorter than an xwd header")
    fields = struct.unpack(">25I", data[:100])
    header_size, version = fields[0], fields[1]
    if version != 7:
        raise XwdError(f"{path}: xwd version {version}, expected 7")
    width, height = fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14], fields[15], fields[16]
    ncolors = fields[19]
    if bits_per_pixel not in (24, 32):
        raise XwdError(f"{path}: {bits_per_pixel} bits per pixel, expected 24 or 32 (a 24-bit screen)")
    step = bits_per_pixel // 8
    start = header_size + 12 * ncolors
    if len(data) < start + bytes_per_line * height:
        raise XwdError(f"{path}: pixel data cut short")

    def shift(mask):
        s = 0
        while mask and not mask & 1:
            mask >>= 1
            s += 1
        return s

    rs, gs, bs = shift(red_mask), shift(green_mask), shift(blue_mask)
    fmt = "<" if byte_order == 0 else ">"
    rows = []
    for y in range(height):
        line = data[start + y * bytes_per_line: start + y * bytes_per_line + step * width]
        if step == 4:
            values = struct.unpack(f"{fmt}{width}I", line)
        else:
            order = "little" if byte_order == 0 else "big"
            values = [int.from_bytes(line[i:i + 3], order) for i in range(0, 3 * width, 3)]
        rows.append([((v & red_mask) >> rs, (v & green_mask) >> gs, (v & blue_mask) >> bs) for v in values])
    return width, height, rows


def to_rgb565(rows):
    """The 5-6-5 value of every pixel, keeping each channel's top bits (row by row)."""
    return [[(r >> 3) << 11 | (g >> 2) << 5 | (b >> 3) for (r, g, b) in row] for row in rows]


def read_rgb565(path):
    """(width, height, rows) of an xwd file, rows[y][x] the pixel's 5-6-5 value: taken as it is
    from a 16-bit screen with 5-6-5 masks, turned back from a 24-bit one."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 100:
        raise XwdError(f"{path}: {len(data)} bytes, shorter than an xwd header")
    fields = struct.unpack(">25I", data[:100])
    if fields[11] != 16:
        width, height, rows = read_xwd(path)
        return width, height, to_rgb565(rows)
    if fields[1] != 7:
        raise XwdError(f"{path}: xwd version {fields[1]}, expected 7")
    width, height, byte_order, bytes_per_line = fields[4], fields[5], fields[7], fields[12]
    if (fields[14], fields[15], fields[16]) != (0xF800, 0x07E0, 0x001F):
        raise XwdError(f"{path}: a 16-bit screen whose masks are not 5-6-5")
    start = fields[0] + 12 * fields[19]
    if len(data) < start + bytes_per_line * height:
        raise XwdError(f"{path}: pixel data cut short")
    rows = []
    for y in range(height):
        line = array.array("H", data[start + y * bytes_per_line: start + y * bytes_per_line + 2 * width])
        if (byte_order == 0) != (sys.byteorder == "little"):
            line.byteswap()
        rows.append(line.tolist())
    return width, height, rows
