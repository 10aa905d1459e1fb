#!/usr/bin/env python3
"""Turns figures measured over several runs into Markdown table rows (on stdout).

    tools/bench_rows.py [UNIT_HEADING]  < FIGURES

FIGURES holds one line per figure per run, `name<TAB>value` (a number); a name may appear
once a run, and the rows come in the order the names first appear.  Each row gives the
figure's median over the runs, its minimum and maximum, and the number of runs:

    | name | median | min | max | runs |

A line that is not `name<TAB>number` is an error (exit code 1, the line quoted).  A
measurement step of scripts/bench.sh prints a heading and a sentence or two, then pipes its
figures through this.
"""
import sys


def fail(message):
    print(f"bench_rows.py: {message}", file=sys.stderr)
    sys.exit(1)


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def main():
    if len(sys.argv) > 2:
        fail("usage: bench_rows.py [UNIT_HEADING] < FIGURES")
    heading = sys.argv[1] if len(sys.argv) == 2 else "figure"
    figures = {}
    for number, line in enumerate(sys.stdin, 1):
        line = line.rstrip("\n")
        if not line.strip():
            continue
        parts = line.split("\t")
        try:
            if len(parts) != 2:
                raise ValueError
            value = float(parts[1])
        except ValueError:
            fail(f"line {number} is not NAME<TAB>NUMBER: {line[:60]!r}")
        figures.setdefault(parts[0], []).append(value)
    if not figures:
        fail("no figures on stdin")
    print(f"| {heading} | median | min | max | runs |")
    print("|---|---:|---:|---:|---:|")
    for name, values in figures.items():
        print(f"| {name} | {median(values):g} | {min(values):g} | {max(values):g} | {len(values)} |")


if __name__ == "__main__":
    main()
