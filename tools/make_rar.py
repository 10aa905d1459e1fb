#!/usr/bin/python3
"""Write a RAR 1.5-4.x archive whose files are stored, not compressed.

    make_rar.py OUT.rar FILE... [--base DIR] [--time "YYYY-MM-DD HH:MM:SS"] [--size N]

Every file gets a 32-byte file header plus its name, then its bytes as they are
(method 0x30, "store").  The archive is

    7 (marker) + 13 (main header) + sum(32 + len(name) + size) + 7 (end block)

bytes long.  Names are the files' base names, or with --base DIR their paths below
DIR with backslashes, as DOS writes them.  All files carry the same DOS time stamp
(default 1998-11-28 20:00:00), host OS MS-DOS and the archive attribute, so the same
inputs always give the same bytes.  With --size N nothing is written unless the
archive comes out exactly N bytes; the actual size and the difference are printed.
"""
import os
import re
import sys
import zlib

MARKER = b"Rar!\x1a\x07\x00"
DEFAULT_TIME = "1998-11-28 20:00:00"
FILE_HEAD = 32


class RarError(Exception):
    pass


def block(head_type, flags, body):
    """A block header: CRC16 (low half of CRC32 over type..end), type, flags, size, body."""
    size = 7 + len(body)
    rest = bytes([head_type]) + flags.to_bytes(2, "little") + size.to_bytes(2, "little") + body
    return (zlib.crc32(rest) & 0xFFFF).to_bytes(2, "little") + rest


def dos_time(text):
    m = re.match(r"^(\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d)$", text)
    if not m:
        raise RarError("time %r is not YYYY-MM-DD HH:MM:SS" % text)
    y, mo, d, h, mi, s = map(int, m.groups())
    if not (1980 <= y <= 2107 and 1 <= mo <= 12 and 1 <= d <= 31 and h < 24 and mi < 60
            and s < 60):
        raise RarError("time %r cannot be stored as a DOS time stamp" % text)
    if s % 2:
        raise RarError("time %r: DOS time stamps hold even seconds only" % text)
    return ((y - 1980) << 25) | (mo << 21) | (d << 16) | (h << 11) | (mi << 5) | (s // 2)


def stored_name(path, base):
    if base is None:
        name = os.path.basename(path)
    else:
        rel = os.path.relpath(os.path.abspath(path), os.path.abspath(base))
        if rel == os.curdir or rel.split(os.sep)[0] == os.pardir:
            raise RarError("%s: not inside --base %s" % (path, base))
        name = rel.replace(os.sep, "\\")
    if not name:
        raise RarError("%s: empty file name" % path)
    bad = [c for c in name if not 0x20 <= ord(c) <= 0x7E]
    if bad:
        raise RarError("%s: name %r has a character that is not printable ASCII (%r)"
                       % (path, name, bad[0]))
    for c in '/:*?"<>|':
        if c in name:
            raise RarError("%s: name %r contains %r, which DOS names cannot hold" % (path, name, c))
    if len(name.encode()) > 0xFFFF - FILE_HEAD:
        raise RarError("%s: name is too long" % path)
    return name


def build(files, base=None, stamp=DEFAULT_TIME):
    """Return (archive bytes, [(name, header bytes, data bytes)])."""
    if not files:
        raise RarError("no input files")
    ftime = dos_time(stamp)
    out = bytearray(MARKER)
    out += block(0x73, 0x0000, bytes(6))          # reserved: 2 + 4 bytes of zero
    seen = {}
    table = []
    for path in files:
        name = stored_name(path, base)
        key = name.lower()                        # DOS names ignore case
        if key in seen:
            raise RarError("%s and %s would both be stored as %r" % (seen[key], path, name))
        seen[key] = path
        if os.path.isdir(path):
            raise RarError("%s: is a folder; list the files in it" % path)
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError as e:
            raise RarError("%s: cannot read: %s" % (path, e.strerror))
        if len(data) > 0xFFFFFFFF:
            raise RarError("%s: too big for a RAR 4 header without the 64-bit fields" % path)
        raw = name.encode("ascii")
        body = (len(data).to_bytes(4, "little")        # PACK_SIZE
                + len(data).to_bytes(4, "little")      # UNP_SIZE
                + bytes([0])                           # HOST_OS: MS-DOS
                + (zlib.crc32(data) & 0xFFFFFFFF).to_bytes(4, "little")
                + ftime.to_bytes(4, "little")
                + bytes([20, 0x30])                    # UNP_VER 2.0, METHOD store
                + len(raw).to_bytes(2, "little")
                + (0x20).to_bytes(4, "little")         # ATTR: archive
                + raw)
        head = block(0x74, 0x8000, body)               # 0x8000: data follows the header
        assert len(head) == FILE_HEAD + len(raw)
        out += head + data
        table.append((name, len(head), len(data)))
    out += block(0x7B, 0x4000, b"")
    return bytes(out), table


def main(argv):
    args = argv[1:]
    opts = {"--base": None, "--time": DEFAULT_TIME, "--size": None}
    rest = []
    i = 0
    while i < len(args):
        a = args[i]
        if a in opts:
            if i + 1 >= len(args):
                print("make_rar.py: %s needs a value" % a, file=sys.stderr)
                return 2
            opts[a] = args[i + 1]
            i += 2
        elif a.startswith("--") and a.split("=", 1)[0] in opts:
            k, v = a.split("=", 1)
            opts[k] = v
            i += 1
        elif a.startswith("-") and a != "-":
            print("make_rar.py: unknown option %s" % a, file=sys.stderr)
            return 2
        else:
            rest.append(a)
            i += 1
    if len(rest) < 2:
        print("usage: make_rar.py OUT.rar FILE... [--base DIR] [--time \"YYYY-MM-DD HH:MM:SS\"] "
              "[--size N]", file=sys.stderr)
        return 2
    out_path, files = rest[0], rest[1:]
    want = None
    if opts["--size"] is not None:
        if not re.match(r"^\d+$", opts["--size"]):
            print("make_rar.py: --size must be a number of bytes, got %r" % opts["--size"],
                  file=sys.stderr)
            return 2
        want = int(opts["--size"])
    if opts["--base"] is not None and not os.path.isdir(opts["--base"]):
        print("make_rar.py: --base %s is not a folder" % opts["--base"], file=sys.stderr)
        return 1
    try:
        data, table = build(files, opts["--base"], opts["--time"])
    except RarError as e:
        print("make_rar.py: %s" % e, file=sys.stderr)
        return 1
    if want is not None and len(data) != want:
        diff = len(data) - want
        print("make_rar.py: %s would be %d bytes, not %d: %d bytes too %s"
              % (out_path, len(data), want, abs(diff), "many" if diff > 0 else "few"),
              file=sys.stderr)
        print("  %6d  marker, main header and end block" % (7 + 13 + 7), file=sys.stderr)
        for name, head, size in table:
            print("  %6d  %s (header %d + data %d)" % (head + size, name, head, size),
                  file=sys.stderr)
        print("nothing written", file=sys.stderr)
        return 1
    tmp = out_path + ".tmp"
    try:
        with open(tmp, "wb") as f:
            f.write(data)
        os.replace(tmp, out_path)
    except OSError as e:
        print("make_rar.py: cannot write %s: %s" % (out_path, e.strerror), file=sys.stderr)
        return 1
    print("%s: %d bytes, %d files" % (out_path, len(data), len(table)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
