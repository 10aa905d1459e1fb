#!/usr/bin/python3
"""Report the figures of stored issue texts (Windows-1250, CR LF).

    textstat.py FILE...                  print every figure of each file
    textstat.py --check content/texts    compare every text with the issue's table

A line is a source line between CR LF pairs, numbered from 0; a TAB counts
8 cells, every other byte 1.  --check exits 1 and names the text, the figure,
the expected and the actual value for every figure that is off.
"""
import os
import sys

UNDEFINED = {0x81, 0x83, 0x88, 0x90, 0x98}
BOX = {0xB3, 0xC0, 0xC2, 0xC4, 0xDA}

# name: bytes, lines, longest, lines over 84 (list or count), bytes above 0x7F (None = free),
#       extra checks
TABLE = {
    "article00": dict(bytes=2685, lines=72, longest=80, over=[], high=91),
    "article01": dict(bytes=44335, lines=1237, longest=82, over=[]),
    "article02": dict(bytes=15948, lines=389, longest=79, over=[], high=456, high_only=BOX),
    "article03": dict(bytes=28630, lines=655, longest=79, over=[], high=0),
    "article04": dict(bytes=13247, lines=380, longest=81, over=[], high=307, controls={2: [286]}),
    "article05": dict(bytes=7290, lines=160, longest=80, over=[]),
    "article06": dict(bytes=29965, lines=812, longest=90, over=[316, 334]),
    "article07": dict(bytes=6335, lines=150, longest=80, over=[], high=0),
    "article08": dict(bytes=63600, lines=1096, longest=126, over=128, exact84=9),
    "article09": dict(bytes=7866, lines=165, longest=82, over=[], high=110),
    "article10": dict(bytes=3875, lines=124, longest=80, over=[]),
    "article11": dict(bytes=10985, lines=280, longest=80, over=[]),
    "article12": dict(bytes=37323, lines=787, longest=83, over=[], high=420,
                      tabs=21, tab_lines=[656, 657, 658, 659, 678, 679, 680, 681, 682, 783, 784]),
    "article13": dict(bytes=6450, lines=154, longest=80, over=[], high=0),
    "article14": dict(bytes=10068, lines=268, longest=84, over=[], exact84_lines=[155],
                      ends_crlf=True),
    "toc": dict(bytes=1310, lines=16, longest=80, over=[], high=8, all_lines=80),
    "credits": dict(bytes=1162, lines=23, longest=81, over=[], high=0),
    "footer": dict(bytes=52, lines=1, longest=52, over=[], high=0, printable_ascii=True),
    "header": dict(bytes=0, lines=1, longest=0, over=[], high=0),
    "title": dict(lines=1, over=[]),
}


def figures(data):
    lines = data.split(b"\r\n")
    f = {}
    f["bytes"] = len(data)
    f["lines"] = data.count(b"\r") + 1
    cells = [sum(8 if b == 9 else 1 for b in ln) for ln in lines]
    f["cells"] = cells
    f["longest"] = max(cells)
    f["longest_at"] = cells.index(f["longest"])
    f["over"] = [i for i, c in enumerate(cells) if c > 84]
    f["exact84"] = [i for i, c in enumerate(cells) if c == 84]
    f["high"] = sum(1 for b in data if b > 0x7F)
    f["high_set"] = sorted({b for b in data if b > 0x7F})
    f["tab_lines"] = [i for i, ln in enumerate(lines) if 9 in ln]
    f["tabs"] = data.count(b"\t")
    f["controls"] = {}
    for i, ln in enumerate(lines):
        for b in ln:
            if b < 0x20 and b != 9:
                f["controls"].setdefault(b, []).append(i)
    f["last"] = cells[-1]
    f["nonprintable"] = sum(1 for b in data if not 0x20 <= b <= 0x7E)
    f["ends_crlf"] = data.endswith(b"\r\n")
    errors = []
    for i, b in enumerate(data):
        if b == 0x0D and (i + 1 >= len(data) or data[i + 1] != 0x0A):
            errors.append(f"CR without LF at byte {i}")
        if b == 0x0A and (i == 0 or data[i - 1] != 0x0D):
            errors.append(f"LF without CR at byte {i}")
        if b in UNDEFINED:
            errors.append(f"undefined Windows-1250 byte 0x{b:02X} at byte {i}")
        if b == 0:
            errors.append(f"NUL inside the text at byte {i}")
    f["errors"] = errors
    return f


def show(path, f):
    print(f"{path}")
    print(f"  bytes {f['bytes']}   lines {f['lines']}   longest {f['longest']} cells (line {f['longest_at']})"
          f"   last line {f['last']} cells   ends with CR LF: {'yes' if f['ends_crlf'] else 'no'}")
    print(f"  lines over 84 cells: {len(f['over'])} {f['over'][:40]}{' ...' if len(f['over']) > 40 else ''}")
    print(f"  lines of exactly 84: {len(f['exact84'])} {f['exact84'][:40]}")
    hs = " ".join(f"{b:02X}" for b in f["high_set"][:40])
    print(f"  bytes above 0x7F: {f['high']}   distinct: {hs}")
    print(f"  TAB bytes: {f['tabs']} on lines {f['tab_lines']}")
    print(f"  control bytes: " + (", ".join(f"0x{b:02X} on lines {l}" for b, l in f["controls"].items()) or "none"))
    for e in f["errors"][:20]:
        print(f"  ERROR {e}")


def check(name, f):
    t = TABLE[name]
    bad = []

    def expect(fig, want, got):
        if want != got:
            bad.append(f"{name}: {fig}: expected {want}, actual {got}")

    for key in ("bytes", "lines", "longest", "high", "tabs"):
        if key in t:
            expect(key, t[key], f[key])
    if isinstance(t["over"], list):
        expect("lines over 84 cells", t["over"], f["over"])
    else:
        expect("number of lines over 84 cells", t["over"], len(f["over"]))
    if "exact84" in t:
        expect("lines of exactly 84 cells", t["exact84"], len(f["exact84"]))
    if "exact84_lines" in t:
        expect("lines of exactly 84 cells", t["exact84_lines"], f["exact84"])
    if "high_only" in t:
        extra = [f"0x{b:02X}" for b in f["high_set"] if b not in t["high_only"]]
        expect("bytes above 0x7F outside the box-drawing set", [], extra)
    if "tab_lines" in t:
        expect("lines holding a TAB", t["tab_lines"], f["tab_lines"])
    else:
        expect("TAB bytes", 0, f["tabs"])
    expect("control bytes (code: lines)", t.get("controls", {}), f["controls"])
    if name.startswith("article"):
        if f["last"] > 26:
            bad.append(f"{name}: last line: expected at most 26 cells, actual {f['last']}")
        expect("ends with CR LF", t.get("ends_crlf", False), f["ends_crlf"])
    elif f["bytes"]:
        expect("ends with CR LF", False, f["ends_crlf"])
    if "all_lines" in t:
        wrong = [i for i, c in enumerate(f["cells"]) if c != t["all_lines"]]
        expect(f"lines not of {t['all_lines']} cells", [], wrong)
    if t.get("printable_ascii"):
        expect("bytes outside printable ASCII", 0, f["nonprintable"])
    for e in f["errors"]:
        bad.append(f"{name}: {e}")
    return bad


def main(argv):
    if len(argv) == 3 and argv[1] == "--check":
        folder = argv[2]
        problems = []
        for name in TABLE:
            path = os.path.join(folder, name + ".txt")
            try:
                with open(path, "rb") as fh:
                    data = fh.read()
            except OSError as e:
                problems.append(f"{name}: cannot read {path}: {e.strerror}")
                continue
            problems += check(name, figures(data))
        for p in problems:
            print(p)
        print(f"{len(TABLE)} texts checked, {len(problems)} figures off")
        return 1 if problems else 0
    if len(argv) < 2 or argv[1].startswith("-"):
        sys.stderr.write(__doc__)
        return 2
    status = 0
    for path in argv[1:]:
        try:
            with open(path, "rb") as fh:
                data = fh.read()
        except OSError as e:
            sys.stderr.write(f"textstat: cannot read {path}: {e.strerror}\n")
            status = 1
            continue
        f = figures(data)
        show(path, f)
        name = os.path.splitext(os.path.basename(path))[0]
        if name in TABLE:
            bad = check(name, f)
            for b in bad:
                print(f"  OFF {b}")
            if not bad:
                print(f"  all figures of {name} hold")
            status |= 1 if bad else 0
        if f["errors"]:
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
