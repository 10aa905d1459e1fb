#!/usr/bin/python3
"""Convert an issue text between its stored form and an editable UTF-8 form.

Stored form: Windows-1250 bytes, CR LF line ends (the exact bytes the program
compiles in).  Editable form: UTF-8 with LF line ends.

Two stand-ins keep invisible bytes visible in the editable form:
    U+21E5 (RIGHTWARDS ARROW TO BAR)   <->  TAB (0x09)
    U+263B (BLACK SMILING FACE)        <->  byte 0x02
A real TAB in the UTF-8 file is accepted too.

With --box the five code-page-437 box-drawing characters used by diagrams are
stored as their old single bytes:  │ 0xB3, └ 0xC0, ┬ 0xC2, ─ 0xC4, ┌ 0xDA.
Those bytes are Polish letters in Windows-1250, so a text using --box holds no
Polish letters of its own; decoding with --box maps them back to boxes.

    cp1250.py encode DRAFT.utf8 STORED.txt [--box]
    cp1250.py decode STORED.txt DRAFT.utf8 [--box]

The conversion is exact: nothing is added or removed.  In particular the last
line gets a line end only if the editable file has one.
"""
import sys

BOX = {"│": 0xB3, "└": 0xC0, "┬": 0xC2, "─": 0xC4, "┌": 0xDA}
STANDINS = {"\u21e5": 0x09, "\u263b": 0x02}
UNDEFINED = {0x81, 0x83, 0x88, 0x90, 0x98}


class TextError(Exception):
    pass


def encode(text, box):
    out = bytearray()
    line, col = 1, 0
    for ch in text:
        col += 1
        if ch == "\n":
            out += b"\r\n"
            line, col = line + 1, 0
            continue
        if ch == "\r":
            raise TextError(f"line {line}, column {col}: a CR in the editable form; "
                            "write plain LF line ends")
        if ch in STANDINS:
            out.append(STANDINS[ch])
            continue
        if box and ch in BOX:
            out.append(BOX[ch])
            continue
        if ch == "\t":
            out.append(0x09)
            continue
        if ord(ch) < 0x20 or ord(ch) == 0x7F:
            raise TextError(f"line {line}, column {col}: control character U+{ord(ch):04X} "
                            "(use the stand-ins for TAB and 0x02)")
        try:
            b = ch.encode("cp1250")
        except UnicodeEncodeError:
            raise TextError(f"line {line}, column {col}: {ch!r} (U+{ord(ch):04X}) "
                            "has no Windows-1250 code") from None
        if box and b[0] in BOX.values():
            raise TextError(f"line {line}, column {col}: {ch!r} shares its byte with a box "
                            "drawing character; a --box text cannot hold it")
        out += b
    return bytes(out)


def decode(data, box):
    inv_box = {v: k for k, v in BOX.items()}
    inv_standins = {v: k for k, v in STANDINS.items()}
    out = []
    i, line = 0, 1
    while i < len(data):
        b = data[i]
        if b == 0x0D:
            if i + 1 >= len(data) or data[i + 1] != 0x0A:
                raise TextError(f"line {line}: a CR not followed by LF (byte offset {i})")
            out.append("\n")
            i += 2
            line += 1
            continue
        if b == 0x0A:
            raise TextError(f"line {line}: an LF without CR (byte offset {i})")
        if b == 0x00:
            raise TextError(f"line {line}: a NUL byte inside the text (byte offset {i})")
        if b in inv_standins:
            out.append(inv_standins[b])
        elif box and b in inv_box:
            out.append(inv_box[b])
        elif b in UNDEFINED:
            raise TextError(f"line {line}: byte 0x{b:02X} is undefined in Windows-1250 "
                            f"(byte offset {i})")
        elif b < 0x20:
            raise TextError(f"line {line}: control byte 0x{b:02X} has no stand-in "
                            f"(byte offset {i})")
        else:
            out.append(bytes([b]).decode("cp1250"))
        i += 1
    return "".join(out)


def main(argv):
    args = [a for a in argv[1:] if a != "--box"]
    box = "--box" in argv[1:]
    if len(args) != 3 or args[0] not in ("encode", "decode"):
        sys.stderr.write(__doc__)
        return 2
    mode, src, dst = args
    try:
        with open(src, "rb") as f:
            raw = f.read()
    except OSError as e:
        sys.stderr.write(f"cp1250: cannot read {src}: {e.strerror}\n")
        return 1
    try:
        if mode == "encode":
            try:
                text = raw.decode("utf-8")
            except UnicodeDecodeError as e:
                line = raw[: e.start].count(b"\n") + 1
                raise TextError(f"line {line}: not valid UTF-8 (byte offset {e.start})") from None
            result = encode(text, box)
        else:
            result = decode(raw, box).encode("utf-8")
    except TextError as e:
        sys.stderr.write(f"cp1250: {src}: {e}\n")
        return 1
    try:
        with open(dst, "wb") as f:
            f.write(result)
    except OSError as e:
        sys.stderr.write(f"cp1250: cannot write {dst}: {e.strerror}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
