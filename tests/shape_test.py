#!/usr/bin/env python3
"""The shape checks of shape.py find each kind of offence, by file and line, in a small tree
made for them, and pass the same tree once it is put right; the checks of built code do the
same with a small platform and program compiled by the C++ compiler named as the argument."""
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
    "platform/winapi/window.cpp": '#include "platform/winapi/driver.h"\n#include "platform/sdl/sdl_platform.h"\n',
}
# What each check must say of BAD (one line each).
EXPECTED = {
    "extern": ["shell/app.cpp:3: extern in a .cpp file"],
    "system-headers": ["files/files.cpp:1: a platform's header outside platform/"],
    "conditionals": ["render/text.cpp:2: a platform conditional above the seam"],
    "circles": ["shell/app.cpp:2: includes reader/keys.h, which comes back round: reader/keys -> shell/app -> reader/keys"],
    "model": ["platform/winapi/window.cpp:2: a driver's or a system's header in the model"],
}
# The same tree put right.
GOOD = dict(BAD, **{
    "shell/app.cpp": '#include "shell/app.h"\n#include "reader/keys.h"\n',
    "reader/keys.cpp": '#include "reader/keys.h"\n',
    "render/text.cpp": "#include <cstdint>\n",
    "files/files.cpp": '#include "platform/win32.h"\n',
    "platform/winapi/window.cpp": '#include "platform/winapi/driver.h"\n',
})


def make(root, files):
    for path, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "w") as f:
            f.write(text)


def run(root, check, *operands):
    done = subprocess.run([sys.executable, os.path.join(HERE, "shape.py"), root, check, *operands], capture_output=True,
                          text=True)
    return done.returncode, done.stdout.splitlines()


# A platform and the program that uses it, compiled for the symbols and uses checks: name ->
# source.  The bad platform has a function and a variable that nothing but a test would use,
# and a namespace of its own besides sdl_platform; the good one has neither.
GOOD_PLATFORM = """
namespace sdl_platform {
int record = 0;
int helper() { return 2; }
int used() { return helper() + record; }
}
"""
BAD_PLATFORM = GOOD_PLATFORM + """
namespace sdl_platform {
int spare_record = 0;
int hook() { return 3; }
}
namespace sdl_music {
int status() { return 4; }
}
"""
PROGRAM = """
namespace sdl_platform {
int used();
extern int record;
}
int main() { sdl_platform::record = 1; return sdl_platform::used(); }
"""
# What each check must say of the bad build, in order (parts of each line).
EXPECTED_BUILT = {
    "symbols": ["a symbol of the harness, of another platform or outside sdl_platform", "sdl_music::status()"],
    "uses": [["platform.o:0: defined for others, used by nothing of the shipped reader: sdl_platform::spare_record"],
             ["platform.o:0: defined for others, used by nothing of the shipped reader: sdl_platform::hook()"],
             ["platform.o:0: defined for others, used by nothing of the shipped reader: sdl_music::status()"]],
}


def build(compiler, folder, platform):
    """The platform's object, the program's object and the linked reader, in folder."""
    for name, text in (("platform.cpp", platform), ("program.cpp", PROGRAM)):
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
        subprocess.run([compiler, "-O0", "-c", name, "-o", name.replace(".cpp", ".o")], cwd=folder, check=True)
    subprocess.run([compiler, "platform.o", "program.o", "-o", "reader"], cwd=folder, check=True)
    return {"symbols": [os.path.join(folder, "reader")],
            "uses": [os.path.join(folder, "platform.o"), os.path.join(folder, "program.o")]}


def check_built(compiler, tree):
    faults = []
    with tempfile.TemporaryDirectory() as bad, tempfile.TemporaryDirectory() as good:
        for folder, platform, expected in ((bad, BAD_PLATFORM, EXPECTED_BUILT), (good, GOOD_PLATFORM, None)):
            operands = build(compiler, folder, platform)
            for check in EXPECTED_BUILT:
                code, out = run(tree, check, *operands[check])
                # Each line as it would be said in the tree the check ran in.
                out = [line.replace(folder + os.sep, "") for line in out]
                if expected is None:
                    if code != 0 or out:
                        faults.append(f"{check} on the good build: exit {code}, said {out}")
                    continue
                wanted = expected[check] if check == "uses" else [expected[check]]
                if code != 1 or len(out) != len(wanted) or any(not all(p in o for p in w) for o, w in zip(out, wanted)):
                    faults.append(f"{check} on the bad build: exit {code}, said {out}, expected {wanted}")
        code, _ = run(tree, "uses")
        if code != 2:
            faults.append(f"uses without an archive: exit {code}, expected 2")
        code, _ = run(tree, "symbols", "a", "b")
        if code != 2:
            faults.append(f"symbols with two binaries: exit {code}, expected 2")
    return faults


def main():
    if len(sys.argv) != 2:
        print("usage: shape_test.py CXX_COMPILER", file=sys.stderr)
        return 2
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
        faults += check_built(sys.argv[1], good)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
