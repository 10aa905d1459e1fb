#!/usr/bin/python3
"""What the Windows release build must be, read from its PE headers:

    exe_check.py BRENVALD_EXE

a 32-bit x86 GUI program (no console window), stripped (no symbol table, no debug sections),
importing exactly the DLLs of IMPORTED_DLLS (no MinGW runtime DLL: libgcc and libstdc++ are
linked in), carrying icon group 500.  Prints the file's size; exits 1 with the reason otherwise.
"""

import os
import struct
import sys

MACHINE_I386 = 0x14C
PE32 = 0x10B
SUBSYSTEM_WINDOWS_GUI = 2
RT_GROUP_ICON = 14
ICON_GROUP = 500
# Every DLL the release build imports, and nothing else: a new one is a new dependency of
# every Windows machine the reader is copied to, to be added here knowingly.
IMPORTED_DLLS = {
    "ddraw.dll": "DirectDraw: the display device",
    "winmm.dll": "the MCI string interface: the songs",
    "user32.dll": "the window, its messages, the message box, the cursor",
    "kernel32.dll": "the module, files, the Windows directory, the way out",
    "msvcrt.dll": "the C runtime every Windows has (MinGW-w64's default)",
}
RUNTIME_DLLS = ("libgcc", "libstdc++", "libwinpthread")


class BadExe(Exception):
    pass


class Pe:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise BadExe("no MZ header")
        pe = self.u32(0x3C)
        if data[pe:pe + 4] != b"PE\0\0":
            raise BadExe("no PE signature")
        (self.machine, sections, _, self.symbols_at, self.symbols, optional_size,
         _) = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        self.magic = self.u16(optional)
        if self.magic != PE32:
            raise BadExe(f"optional header magic 0x{self.magic:X}, not PE32")
        self.subsystem = self.u16(optional + 68)
        directories = optional + 96
        self.import_rva = self.u32(directories + 8)
        self.resource_rva = self.u32(directories + 16)
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            at = table + 40 * i
            name = data[at:at + 8].rstrip(b"\0").decode("latin-1")
            virtual_size, rva, raw_size, raw_at = struct.unpack_from("<IIII", data, at + 8)
            self.sections.append((name, rva, max(virtual_size, raw_size), raw_at))

    def u16(self, at):
        return struct.unpack_from("<H", self.data, at)[0]

    def u32(self, at):
        return struct.unpack_from("<I", self.data, at)[0]

    def offset(self, rva):
        for _, start, size, raw_at in self.sections:
            if start <= rva < start + size:
                return raw_at + rva - start
        raise BadExe(f"RVA 0x{rva:X} is in no section")

    def c_string(self, rva):
        at = self.offset(rva)
        return self.data[at:self.data.index(b"\0", at)].decode("latin-1")

    def imported_dlls(self):
        dlls = []
        at = self.offset(self.import_rva)
        while True:
            name_rva = self.u32(at + 12)
            if name_rva == 0:
                return dlls
            dlls.append(self.c_string(name_rva))
            at += 20

    def resource_ids(self, type_id):
        """The numeric names of the resources of one numeric type."""
        if self.resource_rva == 0:
            return []
        base = self.offset(self.resource_rva)

        def entries(directory):
            named, numbered = struct.unpack_from("<HH", self.data, directory + 12)
            for i in range(named + numbered):
                name, target = struct.unpack_from("<II", self.data, directory + 16 + 8 * i)
                yield name, target

        for name, target in entries(base):
            if not name & 0x80000000 and name == type_id and target & 0x80000000:
                return [n for n, _ in entries(base + (target & 0x7FFFFFFF)) if not n & 0x80000000]
        return []


def check(path):
    with open(path, "rb") as f:
        pe = Pe(f.read())
    problems = []
    if pe.machine != MACHINE_I386:
        problems.append(f"machine 0x{pe.machine:X}, not 32-bit x86")
    if pe.subsystem != SUBSYSTEM_WINDOWS_GUI:
        problems.append(f"subsystem {pe.subsystem}, not the GUI one (-mwindows)")
    if pe.symbols_at != 0 or pe.symbols != 0:
        problems.append(f"a symbol table of {pe.symbols} entries: not stripped")
    debug = [name for name, _, _, _ in pe.sections if name.startswith((".debug", "/"))]
    if debug:
        problems.append(f"debug sections {debug}")
    dlls = [name.lower() for name in pe.imported_dlls()]
    missing = sorted(set(IMPORTED_DLLS) - set(dlls))
    if missing:
        problems.append(f"does not import {missing} (imports {dlls})")
    runtimes = [name for name in dlls if name.startswith(RUNTIME_DLLS)]
    if runtimes:
        problems.append(f"needs the runtime DLLs {runtimes}: not linked statically")
    extra = sorted(set(dlls) - set(IMPORTED_DLLS) - set(runtimes))
    if extra:
        problems.append(f"imports {extra}, which are not among the DLLs it may import ({sorted(IMPORTED_DLLS)})")
    twice = sorted({name for name in dlls if dlls.count(name) > 1})
    if twice:
        problems.append(f"imports {twice} more than once")
    if ICON_GROUP not in pe.resource_ids(RT_GROUP_ICON):
        problems.append(f"no icon group {ICON_GROUP} (icon groups {pe.resource_ids(RT_GROUP_ICON)})")
    return problems, dlls


def main():
    if len(sys.argv) != 2:
        print("usage: exe_check.py BRENVALD_EXE", file=sys.stderr)
        return 2
    path = sys.argv[1]
    try:
        problems, dlls = check(path)
    except (OSError, BadExe, struct.error, ValueError) as error:
        print(f"FAIL: {path}: {error}", file=sys.stderr)
        return 1
    for problem in problems:
        print(f"FAIL: {path}: {problem}", file=sys.stderr)
    if problems:
        return 1
    print(f"{path}: {os.path.getsize(path)} bytes, 32-bit GUI, stripped, icon group {ICON_GROUP}, imports {dlls}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
