"""Screenshots taken with `xwd -root`: read them and turn them back into RGB 5-6-5."""

import struct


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
