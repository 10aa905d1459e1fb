"""What the listing checks share: reading an article as stored, cutting a listing out of it
and building it on the host against the stand-in headers of tests/listings/dos."""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DOS = os.path.join(HERE, "dos")


class CheckError(Exception):
    pass


def lines(source_dir, number):
    """The article's lines, decoded from Windows-1250, without their CR LF."""
    path = os.path.join(source_dir, "content", "texts", "article%02d.txt" % number)
    with open(path, "rb") as f:
        return f.read().decode("cp1250").split("\r\n")


def cut(text, first, indent="", last=None):
    """The listing that starts at the line beginning with indent + first and ends at the
    line indent + last (without last: the closing brace of its main()), with indent taken
    off every line."""
    start = next((k for k, l in enumerate(text) if l.startswith(indent + first)), None)
    if start is None:
        raise CheckError("no line starts %r" % (indent + first))
    if last is None:
        main = next((k for k in range(start, len(text)) if text[k].startswith(indent + "int main")), None)
        end = None if main is None else next((k for k in range(main, len(text)) if text[k] == indent + "}"), None)
        if end is None:
            raise CheckError("the listing %r has no main() closed by a %r line" % (first, indent + "}"))
    else:
        end = next((k for k in range(start, len(text)) if text[k] == indent + last), None)
        if end is None:
            raise CheckError("the listing %r has no %r line" % (first, indent + last))
    out = []
    for l in text[start:end + 1]:
        if l and not l.startswith(indent):
            raise CheckError("line %r of the listing %r is not indented by %d" % (l, first, len(indent)))
        out.append(l[len(indent):])
    return out


def build(cc, work, name, sources, units, std="gnu89", encoding="ascii"):
    """Writes the sources given as {file name: lines} to WORK (in `encoding`: cp1250 for a
    listing with Polish comments) and compiles the units, file names in WORK or paths, into
    one program; returns the program's path."""
    os.makedirs(work, exist_ok=True)
    for file, body in sources.items():
        with open(os.path.join(work, file), "w", encoding=encoding) as f:
            f.write("\n".join(body) + "\n")
    exe = os.path.join(work, name)
    # The listings are programs of their time: their warnings are not ours to fix.
    built = subprocess.run([cc, "-std=" + std, "-O2", "-w", "-no-pie", "-I", DOS, "-I", HERE, "-I", work,
                            "-o", exe] + [os.path.join(work, u) for u in units] + ["-lm"],
                           capture_output=True, text=True)
    if built.returncode != 0:
        raise CheckError("%s does not compile:\n%s" % (name, built.stderr))
    return exe


def main(argv, doc, number, check):
    """A check's command line, SOURCE_DIR WORK_DIR [CC]: runs check(source_dir, work, cc),
    which returns the faults it found (or raises when it cannot check), prints them under
    the article's number and gives the exit code (0 none, 1 faults or no check, 2 usage)."""
    tool = os.path.splitext(os.path.basename(argv[0]))[0]
    if len(argv) not in (3, 4):
        print(doc.strip(), file=sys.stderr)
        return 2
    try:
        faults = check(argv[1], argv[2], argv[3] if len(argv) == 4 else "cc")
    except (CheckError, OSError, UnicodeDecodeError, ValueError, subprocess.TimeoutExpired) as e:
        print(f"{tool}: {e}", file=sys.stderr)
        return 1
    for f in faults:
        print("article %02d: %s" % (number, f))
    return 1 if faults else 0
