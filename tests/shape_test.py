#!/usr/bin/env python3
"""The shape checks of shape.py find each kind of offence, by file and line, in a small tree
made for them, and pass the same tree once it is put right."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# Files of a tree with one offence per check: path -> text.
BAD = {
    "shell/app.h": "#pragma once\n",
    "shell/app.cpp": '#include "shell/app.h"\n#include "reader/keys.h"\nextern int Count;\n',
    "reader/keys.h": "#pragma once\n",
    "reader/keys.cpp": '#include "reader/keys.h"\n\n#include "shell/app.h"\n',
    "render/text.cpp": "#include <cstdint>\n#if defined(_WIN32)\n#endif\n",
    "files/files.cpp": "#include <windows.h>\n",
    "platform/sdl/window.cpp": '#include <SDL.h>\nextern "C" void allowed();\n',
}
# What each check must say of BAD (one line each).
EXPECTED = {
    "extern": ["shell/app.cpp:3: extern in a .cpp file"],
    "system-headers": ["files/files.cpp:1: a platform's header outside platform/"],
    "conditionals": ["render/text.cpp:2: a platform conditional above the seam"],
    "circles": ["shell/app.cpp:2: includes reader/keys.h, which comes back round: reader/keys -> shell/app -> reader/keys"],
}
# The same tree put right.
GOOD = dict(BAD, **{
    "shell/app.cpp": '#include "shell/app.h"\n#include "reader/keys.h"\n',
    "reader/keys.cpp": '#include "reader/keys.h"\n',
    "render/text.cpp": "#include <cstdint>\n",
    "files/files.cpp": '#include "platform/win32.h"\n',
})


def make(root, files):
    for path, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "w") as f:
            f.write(text)


def run(root, check):
    done = subprocess.run([sys.executable, os.path.join(HERE, "shape.py"), root, check], capture_output=True, text=True)
    return done.returncode, done.stdout.splitlines()


def main():
    faults = []
    with tempfile.TemporaryDirectory() as bad, tempfile.TemporaryDirectory() as good:
        make(bad, BAD)
        make(good, GOOD)
        for check, expected in EXPECTED.items():
            code, out = run(bad, check)
            if code != 1 or len(out) != len(expected) or any(not o.startswith(e) for o, e in zip(out, expected)):
                faults.append(f"{check} on the bad tree: exit {code}, said {out}, expected {expected}")
            code, out = run(good, check)
            if code != 0 or out:
                faults.append(f"{check} on the good tree: exit {code}, said {out}")
        code, _ = run(bad, "no-such-check")
        if code != 2:
            faults.append(f"an unknown check: exit {code}, expected 2")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
