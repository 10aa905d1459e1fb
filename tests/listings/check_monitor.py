#!/usr/bin/python3
"""Runs MONITOR.C of article 11 on a simulated PC and checks that it does what the article
says about it, and that the file shipped in monitor.rar is the listing as printed.

    check_monitor.py SOURCE_DIR WORK_DIR [CC]

The listing is compiled with the stand-in headers of tests/listings/dos and linked with
pc.c: a clock that advances by one ISA port access, the 8253's channel 0 and the VGA's
status register driven by the dot clock of each mode in the article's table.
"""
import os
import re
import subprocess
import sys

import article

ARTICLE = 11
# The visible dots and lines and the line where the retrace pulse starts, as a standard
# VGA programs them for each mode of the table.
GEOMETRY = {"12h": (640, 480, 490), "13h": (640, 400, 412), "03h": (720, 400, 412)}
TWO_SECONDS = 2.0                   # "Na typowym ISA to około dwóch sekund"
REPORT = re.compile(r"pc: channel0 mode (\d+) reload (\d+), unlatched reads (\d+), latched reads "
                    r"with interrupts on (\d+), elapsed (\d+) ns")


def table(text):
    rows = []
    for l in text:
        m = re.match(r"^  (\w\wh) (\S+)\s+(\d+,\d+) MHz\s+(\d+)\s+(\d+)\s+(\d+,\d+) Hz$", l)
        if m:
            mode, _, clock, dots, lines, hz = m.groups()
            rows.append((mode, float(clock.replace(",", ".")) * 1e6, int(dots), int(lines),
                         hz.replace(",", ".")))
    if [r[0] for r in rows] != list(GEOMETRY):
        raise article.CheckError("the table of modes does not list 12h, 13h and 03h")
    return rows


def printed_run(text):
    k = next((k for k, l in enumerate(text) if l.strip() == "C:\\> monitor"), None)
    if k is None:
        raise article.CheckError("the article shows no run of monitor")
    return text[k + 1].strip()


def run(exe, env):
    ran = subprocess.run([exe], capture_output=True, text=True, timeout=60,
                         env=dict(os.environ, **env))
    m = REPORT.search(ran.stderr)
    if ran.returncode == 3 or not m:
        raise article.CheckError("the simulated PC stopped the program: " + ran.stderr.strip())
    mode, reload, unlatched, unsafe, elapsed = map(int, m.groups())
    return ran.stdout, ran.returncode, (mode, reload), unlatched + unsafe, elapsed


def vga(row):
    mode, clock, dots, lines, _ = row
    h, v, vr = GEOMETRY[mode]
    return {"PC_VGA": f"{int(clock)},{dots},{lines},{h},{v},{vr}"}


def check(source_dir, work, cc):
    text = article.lines(source_dir, ARTICLE)
    program = article.cut(text, "/* MONITOR.C")
    faults = []

    shipped = os.path.join(source_dir, "content", "archives", "monitor", "MONITOR.C")
    with open(shipped, "rb") as f:
        if f.read() != ("\r\n".join(program) + "\r\n").encode("cp1250"):
            faults.append("MONITOR.C in content/archives/monitor is not the listing as printed")

    exe = article.build(cc, work, "monitor", {"monitor.c": program},
                        ["monitor.c", os.path.join(article.DOS, "pc.c")])
    results = {}
    for row in table(text):
        mode, clock, dots, lines, hz = row
        if f"{clock / (dots * lines):.2f}" != hz:
            faults.append(f"mode {mode}: {clock / 1e6} MHz / ({dots} * {lines}) is "
                          f"{clock / (dots * lines):.2f} Hz, not {hz}")
        out, rc, pit, unsafe, _ = run(exe, vga(row))
        results[mode] = out.strip()
        print(f"mode {mode}: {out.strip()}")
        if rc != 0 or not out.startswith(hz + " Hz, ramka "):
            faults.append(f"mode {mode}: the program says {out.strip()!r} (status {rc}), "
                          f"the table {hz} Hz")
        if pit != (3, 65536):
            faults.append(f"mode {mode}: channel 0 is left in mode {pit[0]} with divisor {pit[1]}, "
                          "not in mode 3 with 65536 as the BIOS set it")
        if unsafe:
            faults.append(f"mode {mode}: {unsafe} reads of channel 0 were not latched with "
                          "interrupts off")
    if results.get("03h") != printed_run(text):
        faults.append(f"in text mode the program says {results.get('03h')!r}, the article "
                      f"{printed_run(text)!r}")

    # IRQ 0 handlers: a few microseconds change nothing, since every reading ends one
    # frame and starts the next; one that outlasts the retrace pulse loses frames.
    text_mode = next(r for r in table(text) if r[0] == "03h")
    base = float(results["03h"].split()[0])
    out, _, _, _, _ = run(exe, dict(vga(text_mode), PC_IRQ_NS="5000"))
    print(f"with a 5 us IRQ 0 handler: {out.strip()}")
    if out.split()[:2] != results["03h"].split()[:2]:
        faults.append(f"a 5 us IRQ 0 handler changes the result to {out.strip()!r}")
    out, _, _, _, _ = run(exe, dict(vga(text_mode), PC_IRQ_NS="20000000"))
    print(f"with a 20 ms IRQ 0 handler: {out.strip()}")
    if float(out.split()[0]) > base * 0.99:
        faults.append(f"a 20 ms IRQ 0 handler loses no frame: {out.strip()!r}")

    # No VGA: the floating bus answers FFh at 3DAh.
    joined = " ".join(text)
    said = re.search(r'wypisuje "([^"]+)"', joined)
    status = re.search(r"kończy się kodem (\d+)", joined)
    if not said or not status:
        raise article.CheckError("the article no longer quotes the message and status without a VGA")
    out, rc, pit, _, elapsed = run(exe, {})
    print(f"without a VGA: {out.strip()!r}, status {rc}, after {elapsed / 1e9:.2f} s")
    if out != said.group(1) + "\n" or rc != int(status.group(1)):
        faults.append(f"without a VGA the program says {out!r} with status {rc}, the article "
                      f"{said.group(1)!r} with {status.group(1)}")
    if pit != (3, 65536):
        faults.append("without a VGA channel 0 is not given back in mode 3 with 65536")
    if not 0.75 * TWO_SECONDS <= elapsed / 1e9 <= 1.25 * TWO_SECONDS:
        faults.append(f"without a VGA the program gives up after {elapsed / 1e9:.2f} s, not about two")
    return faults


if __name__ == "__main__":
    sys.exit(article.main(sys.argv, __doc__, ARTICLE, check))
