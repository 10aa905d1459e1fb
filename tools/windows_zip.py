#!/usr/bin/python3
"""Pack the Windows reader to hand on: the exe and its read-mes, Polish and English.

    windows_zip.py BRENVALD_EXE README_DIR OUT.zip

README_DIR holds CZYTAJ.TXT and README.TXT (UTF-8, LF).  In the zip they are UTF-8 with a
byte-order mark and CR LF line ends, which Notepad reads right on every Windows.  Every
entry carries the exe's modification time, so the same exe gives the same zip.
"""
import os
import sys
import time
import zipfile

READMES = ("CZYTAJ.TXT", "README.TXT")


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    exe, readme_dir, out = argv[1:]
    try:
        with open(exe, "rb") as f:
            program = f.read()
        stamp = time.gmtime(os.stat(exe).st_mtime)[:6]
        texts = {}
        for name in READMES:
            with open(os.path.join(readme_dir, name), encoding="utf-8") as f:
                texts[name] = "\ufeff" + f.read().replace("\r\n", "\n").replace("\n", "\r\n")
    except (OSError, UnicodeDecodeError) as e:
        sys.stderr.write(f"windows_zip: cannot read: {e}\n")
        return 1
    if program[:2] != b"MZ":
        sys.stderr.write(f"windows_zip: {exe} is not a Windows program\n")
        return 1
    try:
        with zipfile.ZipFile(out + ".part", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
            for name, data in [("brenvald.exe", program)] + [(n, texts[n].encode("utf-8")) for n in READMES]:
                entry = zipfile.ZipInfo(name, date_time=max(stamp, (1980, 1, 1, 0, 0, 0)))
                entry.compress_type = zipfile.ZIP_DEFLATED
                entry.external_attr = 0o644 << 16
                z.writestr(entry, data)
        os.replace(out + ".part", out)
    except OSError as e:
        sys.stderr.write(f"windows_zip: cannot write {out}: {e}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
