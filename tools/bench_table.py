#!/usr/bin/env python3
"""Writes the benchmark table (Markdown, on stdout) from one run of bench_render.

    tools/bench_table.py RESULTS.json OUTPUT.txt PINNING [DESKTOP.txt]

RESULTS.json is what bench_render wrote with --benchmark_out (repetitions with aggregates),
OUTPUT.txt what it printed (the lines before the table name the fullest page and the pixel
check), PINNING how the run was pinned.  Every figure comes from RESULTS.json: the median
of the repetitions, and ratios of medians of the same run.  DESKTOP.txt, when given, is
what tests/e2e/pacing.sh printed for the desktop reader ("window surface: ..." lines
before each of its runs); its lines are quoted as they stand.
"""
import json
import platform
import sys

# Targets, as ratios within one run.
FRAME_OVER_LIMIT = 1.5
PEER_TEXT_OVER_OURS = 5.0
PEER_FRAME_OVER_OURS = 2.5
STARTUP_OVER_TRIVIAL = 3.0


def fail(message):
    print(f"bench_table.py: {message}", file=sys.stderr)
    sys.exit(1)


def machine():
    model = ""
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as info:
            for line in info:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return model or platform.processor() or platform.machine()


def medians(results):
    found = {}
    for bench in results.get("benchmarks", []):
        if bench.get("aggregate_name") != "median":
            continue
        if "error_occurred" in bench and bench["error_occurred"]:
            fail(f"{bench['run_name']} reported an error: {bench.get('error_message', '')}")
        scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}.get(bench.get("time_unit", "ns"))
        if scale is None:
            fail(f"{bench['run_name']}: unknown time unit {bench.get('time_unit')}")
        found[bench["run_name"]] = bench["real_time"] * scale
    return found


def us(ns):
    return f"{ns / 1e3:.1f}"


def verdict(ok):
    return "met" if ok else "**missed**"


def main():
    if len(sys.argv) not in (4, 5):
        fail("usage: bench_table.py RESULTS.json OUTPUT.txt PINNING [DESKTOP.txt]")
    desktop = []
    if len(sys.argv) == 5:
        try:
            with open(sys.argv[4], encoding="utf-8") as f:
                desktop = [line.rstrip("\n") for line in f if line.strip()]
        except OSError as error:
            fail(f"cannot read {error.filename}: {error.strerror}")
    try:
        with open(sys.argv[1], encoding="utf-8") as f:
            results = json.load(f)
        with open(sys.argv[2], encoding="utf-8") as f:
            printed = f.read().splitlines()
    except OSError as error:
        fail(f"cannot read {error.filename}: {error.strerror}")
    except json.JSONDecodeError as error:
        fail(f"{sys.argv[1]} is not the JSON of a benchmark run: {error}")
    m = medians(results)
    if not m:
        fail(f"{sys.argv[1]} holds no medians (run with --benchmark_repetitions of 2 or more)")
    for name in ("Limit/two_copies", "RunFrame/headless_contents", "Startup/reader_first_frame/real_time",
                 "Startup/trivial_process/real_time"):
        if name not in m:
            fail(f"{sys.argv[1]} has no median of {name}")
    pages = next((line.split()[1:] for line in printed if line.startswith("pages:")), None)
    if pages is None:
        fail(f"{sys.argv[2]} has no line naming the pages")
    context = results.get("context", {})
    limit = m["Limit/two_copies"]

    out = []
    out.append("# Benchmarks")
    out.append("")
    out.append("Written by `sh scripts/bench.sh` from one run of `build/release/bench/bench_render` (release")
    out.append("preset): every figure is the median of the run's repetitions, every ratio one of medians of the")
    out.append("same run. Absolute times vary from machine to machine; the ratios are what the targets name.")
    out.append("")
    out.append(f"- Machine: {machine()}, {context.get('num_cpus', '?')} logical processors "
               f"at {context.get('mhz_per_cpu', '?')} MHz; {sys.argv[3]}")
    out.append(f"- Date: {context.get('date', '?')}")
    out.append(f"- Repetitions: {results['benchmarks'][0].get('repetitions', '?') if results.get('benchmarks') else '?'}, "
               "interleaved in random order")
    for line in printed:
        if line.startswith("fullest page:") or line.startswith("the SDL way's frames"):
            out.append(f"- {line[0].upper()}{line[1:]}")
    out.append("")
    out.append(f"The limit, the two copies a frame cannot avoid (background in, back buffer out, "
               f"`memcpy` of 614,400 bytes each): **{us(limit)} µs**.")
    out.append("")
    out.append("## Frames, per page")
    out.append("")
    out.append("Frame: `compose_frame` and the present copy. SDL way: the same frame built with `SDL_BlitSurface`, "
               "one colour-keyed glyph surface per cell and `SDL_FillRect`, with the same present copy. Text: "
               "the page's `draw_text_block` alone. Times in µs.")
    out.append("")
    out.append(f"| page | frame | frame ÷ limit (≤ {FRAME_OVER_LIMIT}) | compose | SDL way | SDL ÷ ours (≥ {PEER_FRAME_OVER_OURS}) "
               f"| text | SDL text | SDL ÷ ours (≥ {PEER_TEXT_OVER_OURS}) |")
    out.append("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    worst = {"frame": 0.0, "peer_frame": float("inf"), "peer_text": float("inf")}
    for page in pages:
        try:
            frame, compose = m[f"Frame/{page}"], m[f"Compose/{page}"]
            peer, text, peer_text = m[f"PeerFrame/{page}"], m[f"TextLayer/{page}"], m[f"PeerTextLayer/{page}"]
        except KeyError as missing:
            fail(f"{sys.argv[1]} has no median of {missing.args[0]}")
        worst["frame"] = max(worst["frame"], frame / limit)
        worst["peer_frame"] = min(worst["peer_frame"], peer / frame)
        worst["peer_text"] = min(worst["peer_text"], peer_text / text)
        out.append(f"| {page} | {us(frame)} | {frame / limit:.2f} | {us(compose)} | {us(peer)} | {peer / frame:.1f} "
                   f"| {us(text)} | {us(peer_text)} | {peer_text / text:.1f} |")
    out.append("")
    run_frame = m["RunFrame/headless_contents"]
    reader, trivial = m["Startup/reader_first_frame/real_time"], m["Startup/trivial_process/real_time"]
    out.append("## The whole program on the headless platform")
    out.append("")
    out.append("| measurement | time | ratio |")
    out.append("|---|---:|---:|")
    out.append(f"| a main-loop pass with its `run_frame` (table of contents) | {us(run_frame)} µs | "
               f"{run_frame / limit:.1f} × the limit |")
    out.append(f"| start-up: process start to the first presented frame, and the exit | {reader / 1e6:.2f} ms | "
               f"{reader / trivial:.1f} × a trivial process (≤ {STARTUP_OVER_TRIVIAL}) |")
    out.append(f"| a trivial process, started and waited for | {trivial / 1e6:.2f} ms | |")
    out.append("")
    if desktop:
        out.append("## The desktop reader")
        out.append("")
        out.append("Under Xvfb with `SDL_RENDER_DRIVER=software` (the window surface), showing the first article, as "
                   "`tests/e2e/pacing.sh` printed it (the presents counted at `SDL_RenderPresent` and, on the window "
                   "surface, at `SDL_GetWindowSurface`, which the reader asks for once a present; the processor time "
                   "from `/proc`). SDL reports no refresh rate for Xvfb's screen, so the pacing holds 60 a second. "
                   "\"window surface: reader\" is the reader as it ships, which sends X only the rows that changed, "
                   "as shared-memory images; \"1\" is `SDL_FRAMEBUFFER_ACCELERATION=1`, SDL's own default, which "
                   "draws the window surface through OpenGL (Mesa's llvmpipe threads). Unpaced, a frame that changes "
                   "no row sends nothing.")
        out.append("")
        out.append("```")
        out.extend(desktop)
        out.append("```")
        out.append("")
    out.append("## Targets")
    out.append("")
    out.append("| target | worst in this run | |")
    out.append("|---|---:|---|")
    out.append(f"| every page's frame within {FRAME_OVER_LIMIT} × the limit | {worst['frame']:.2f} × | "
               f"{verdict(worst['frame'] <= FRAME_OVER_LIMIT)} |")
    out.append(f"| the text layer ≥ {PEER_TEXT_OVER_OURS} × faster than the SDL way's | {worst['peer_text']:.1f} × | "
               f"{verdict(worst['peer_text'] >= PEER_TEXT_OVER_OURS)} |")
    out.append(f"| the whole frame ≥ {PEER_FRAME_OVER_OURS} × faster than the SDL way's | {worst['peer_frame']:.1f} × | "
               f"{verdict(worst['peer_frame'] >= PEER_FRAME_OVER_OURS)} |")
    out.append(f"| headless start-up within {STARTUP_OVER_TRIVIAL} × a trivial process | {reader / trivial:.1f} × | "
               f"{verdict(reader / trivial <= STARTUP_OVER_TRIVIAL)} |")
    print("\n".join(out))


if __name__ == "__main__":
    main()
