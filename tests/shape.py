#!/usr/bin/env python3
"""Checks of the source tree's shape, one per command; each prints FILE:LINE: what is wrong
for every offence and exits 1 when there is one.

  shape.py SOURCE extern          no extern declaration in a .cpp file (records are reached
                                  through the one header that declares them)
  shape.py SOURCE system-headers  no SDL, FluidSynth, Windows or Emscripten header included
                                  outside platform/ (and the SDL platform's own tests)
  shape.py SOURCE conditionals    no platform conditional in the program above the seam
  shape.py SOURCE circles         no two of the program's units (a source and its header)
                                  include each other, directly or around a ring
  shape.py SOURCE model           the model of Windows (platform/winapi) includes no driver's
                                  header and no system's (SDL, FluidSynth, Emscripten): it
                                  reaches its driver through platform/winapi/driver.h alone
  shape.py SOURCE symbols BINARY  the shipped reader holds no symbol of the harness, of the
                                  headless or web platform, or of a namespace of the SDL
                                  platform's other than sdl_platform (its one namespace)
  shape.py SOURCE uses ARCHIVE INPUT...
                                  every function and variable the platform's ARCHIVE defines
                                  for others is used by the shipped reader, whose other link
                                  inputs (archives, objects) are INPUT: nothing of the
                                  platform is there for its tests only.  A use is a relocation
                                  against the symbol in the code or data of any input,
                                  ARCHIVE's own members included (a call within its file);
                                  the objects must be unoptimised, where no such call is
                                  inlined away
"""
import os
import re
import subprocess
import sys

PROGRAM = ("shell", "display", "render", "reader", "music", "files")
SKIPPED = {"build", ".git", "node_modules", "__pycache__"}


def sources(root, folders=None, endings=(".cpp", ".h")):
    """Every source file under root (or under the given top-level folders), sorted."""
    found = []
    for top in folders or [""]:
        for folder, subfolders, names in os.walk(os.path.join(root, top)):
            subfolders[:] = sorted(d for d in subfolders if d not in SKIPPED)
            found += [os.path.relpath(os.path.join(folder, n), root) for n in names if n.endswith(endings)]
    return sorted(found)


def lines(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        yield from enumerate(f, 1)


def matches(root, paths, pattern, why):
    offences = []
    for path in paths:
        offences += [f"{path}:{n}: {why}: {text.strip()}" for n, text in lines(root, path) if pattern.search(text)]
    return offences


def check_extern(root):
    return matches(root, sources(root, endings=(".cpp",)), re.compile(r'^\s*extern\b(?!\s*"C")'),
                   "extern in a .cpp file (declare it in its header)")


def check_system_headers(root):
    # Besides the platforms: the SDL platform's tests, the frame built the SDL way that the
    # benchmarks compare against, the test library that counts the SDL reader's presents, and
    # the Windows program the Wine tests act on the reader's window with.
    allowed = ("platform/", "tests/sdl/", "bench/sdl_peer.cpp", "tests/e2e/present_counter.cpp",
               "tests/wine/window_control.cpp")
    paths = [p for p in sources(root) if not p.startswith(allowed)]
    pattern = re.compile(r'^\s*#\s*include\s*[<"](SDL|fluidsynth|windows\.h|mmsystem\.h|ddraw\.h|emscripten)',
                         re.IGNORECASE)
    return matches(root, paths, pattern, "a platform's header outside platform/")


def check_model(root):
    pattern = re.compile(r'^\s*#\s*include\s*[<"](platform/(headless|sdl|web|windows)/|SDL|fluidsynth|emscripten)',
                         re.IGNORECASE)
    return matches(root, sources(root, ["platform/winapi"]), pattern, "a driver's or a system's header in the model")


def check_conditionals(root):
    pattern = re.compile(r"^\s*#\s*(if|ifdef|ifndef|elif)\b.*\b(_WIN32|_WIN64|_MSC_VER|__MINGW\w*|__EMSCRIPTEN__|"
                         r"__linux__|__unix__|__APPLE__|BRENVALD_\w*PLATFORM\w*)\b")
    return matches(root, sources(root, PROGRAM), pattern, "a platform conditional above the seam")


def check_circles(root):
    include = re.compile(r'^\s*#\s*include\s*"([^"]+)\.h"')
    units = {os.path.splitext(p)[0] for p in sources(root, PROGRAM)}
    edges = {}   # unit -> {included unit: (file, line)}
    for path in sources(root, PROGRAM):
        unit = os.path.splitext(path)[0]
        for n, text in lines(root, path):
            found = include.match(text)
            if found and found.group(1) in units and found.group(1) != unit:
                edges.setdefault(unit, {}).setdefault(found.group(1), (path, n))
    offences, state = [], {}

    def visit(unit, trail):
        state[unit] = "open"
        for target, (path, n) in sorted(edges.get(unit, {}).items()):
            if state.get(target) == "open":
                ring = trail[trail.index(target):] + [unit, target]
                offences.append(f"{path}:{n}: includes {target}.h, which comes back round: {' -> '.join(ring)}")
            elif target not in state:
                visit(target, trail + [unit])
        state[unit] = "done"

    for unit in sorted(units):
        if unit not in state:
            visit(unit, [])
    return offences


def check_symbols(root, binary):
    listing = subprocess.run(["nm", "-C", binary], capture_output=True, text=True)
    if listing.returncode != 0:
        return [f"{binary}:0: nm cannot read it: {listing.stderr.strip()}"]
    pattern = re.compile(r"\b(harness|headless|web_\w+|sdl_(?!platform::)\w+)::")
    return [f"{binary}:{n}: a symbol of the harness, of another platform or outside sdl_platform: {line.strip()}"
            for n, line in enumerate(listing.stdout.splitlines(), 1) if pattern.search(line)]


def run_tool(*command):
    done = subprocess.run(command, capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr.strip()


def relocated_symbols(path):
    """Symbols that the code or data of the object or archive at path refers to by relocation
    (debugging information and unwind tables left out)."""
    code, out, err = run_tool("objdump", "-r", path)
    if code != 0:
        return None, err
    found, section = set(), None
    for text in out.splitlines():
        header = re.match(r"RELOCATION RECORDS FOR \[(.*)\]:", text)
        if header:
            section = header.group(1)
            continue
        fields = text.split()
        if section is None or section.startswith((".debug", ".eh_frame")) or len(fields) < 3:
            continue
        if re.fullmatch(r"[0-9a-fA-F]+", fields[0]):
            found.add(re.split(r"[-+]0x", fields[2])[0])
    return found, ""


def check_uses(root, archive, *inputs):
    # Global functions (T), variables (D, B) and constants (R); weak symbols are the
    # compiler's (inline functions, templates).
    code, out, err = run_tool("nm", "-A", "-g", "--defined-only", archive)
    if code != 0:
        return [f"{archive}:0: nm cannot read it: {err}"]
    defined = {}
    for text in out.splitlines():
        # FILE[:MEMBER]:ADDRESS TYPE NAME
        fields = text.split()
        if len(fields) == 3 and fields[1] in ("T", "D", "B", "R"):
            defined.setdefault(fields[2], fields[0].rsplit(":", 1)[0])
    used = set()
    for path in (archive, *inputs):
        found, err = relocated_symbols(path)
        if found is None:
            return [f"{path}:0: objdump cannot read it: {err}"]
        used |= found
    unused = sorted(symbol for symbol in defined if symbol not in used)
    if not unused:
        return []
    _, names, _ = run_tool("c++filt", *unused)
    shown = names.splitlines() if len(names.splitlines()) == len(unused) else unused
    return [f"{defined[symbol]}:0: defined for others, used by nothing of the shipped reader: {name}"
            for symbol, name in zip(unused, shown)]


def main(argv):
    checks = {"extern": check_extern, "system-headers": check_system_headers, "conditionals": check_conditionals,
              "circles": check_circles, "model": check_model, "symbols": check_symbols, "uses": check_uses}
    operands = {"symbols": (1, 1), "uses": (1, None)}.get(argv[2] if len(argv) > 2 else "", (0, 0))
    if (len(argv) < 3 or argv[2] not in checks or len(argv) - 3 < operands[0] or
            (operands[1] is not None and len(argv) - 3 > operands[1])):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    if not os.path.isdir(os.path.join(argv[1], "shell")):
        print(f"shape.py: {argv[1]} is not the source tree (no shell/ in it)", file=sys.stderr)
        return 2
    offences = checks[argv[2]](argv[1], *argv[3:])
    for offence in offences:
        print(offence)
    return 1 if offences else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
