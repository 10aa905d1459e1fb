#!/usr/bin/env python3
"""Writes the benchmark tables (Markdown, on stdout) from several runs of bench_render.

    tools/bench_table.py PINNING OUTPUT.txt RESULTS.json [RESULTS.json ...]

Each RESULTS.json is what one run of bench_render wrote with --benchmark_out (repetitions
with aggregates), OUTPUT.txt what the first run printed (the lines before the table name the
fullest page and the pixel check), PINNING how the runs were pinned.  A run's figure is the
median of its repetitions, and a ratio is one of medians of the same run; every figure and
ratio in the tables is then given over the runs as median [min – max].  A target is met
when even the worst run meets it.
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


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


class Spread:
    """One figure over the runs."""

    def __init__(self, values):
        self.values = list(values)
        self.min, self.max, self.median = min(self.values), max(self.values), median(self.values)

    def show(self, scale=1.0, digits=1):
        def f(v):
            return f"{v / scale:.{digits}f}"
        if f(self.min) == f(self.max):
            return f(self.median)
        return f"{f(self.median)} [{f(self.min)} – {f(self.max)}]"


def us(spread):
    return spread.show(1e3, 1)


def ratio(spread, digits=2):
    return spread.show(1.0, digits)


def verdict(ok):
    return "met" if ok else "**missed**"


def load(path):
    try:
        with open(path, encoding="utf-8") as f:
            results = json.load(f)
    except OSError as error:
        fail(f"cannot read {error.filename}: {error.strerror}")
    except json.JSONDecodeError as error:
        fail(f"{path} is not the JSON of a benchmark run: {error}")
    m = medians(results)
    if not m:
        fail(f"{path} holds no medians (run with --benchmark_repetitions of 2 or more)")
    return results, m


def main():
    if len(sys.argv) < 4:
        fail("usage: bench_table.py PINNING OUTPUT.txt RESULTS.json [RESULTS.json ...]")
    pinning, output = sys.argv[1], sys.argv[2]
    runs = [load(path) for path in sys.argv[3:]]
    try:
        with open(output, encoding="utf-8") as f:
            printed = f.read().splitlines()
    except OSError as error:
        fail(f"cannot read {error.filename}: {error.strerror}")
    pages = next((line.split()[1:] for line in printed if line.startswith("pages:")), None)
    if pages is None:
        fail(f"{output} has no line naming the pages")

    for path, (_, m) in zip(sys.argv[3:], runs):
        for name in ("Limit/two_copies", "RunFrame/headless_contents", "LineStarts/first_skip_article8",
                     "Startup/reader_first_frame/real_time", "Startup/trivial_process/real_time",
                     "Startup/trivial_static_process/real_time"):
            if name not in m:
                fail(f"{path} has no median of {name}")

    def per_run(name):
        values = []
        for path, (_, m) in zip(sys.argv[3:], runs):
            if name not in m:
                fail(f"{path} has no median of {name}")
            values.append(m[name])
        return values

    def figure(name):
        return Spread(per_run(name))

    def quotient(top, bottom):
        return Spread(a / b for a, b in zip(per_run(top), per_run(bottom)))

    results = runs[0][0]
    context = results.get("context", {})
    limit = figure("Limit/two_copies")

    out = []
    out.append("## Frames and start-up (`bench_render`)")
    out.append("")
    out.append(f"{len(runs)} runs of `build/release/bench/bench_render` (release preset), one after another. A run's "
               "figure is the median of its repetitions, a ratio one of medians of the same run; each is given "
               "over the runs as median [min – max] (a single number when all runs agree to the digit shown). "
               "Absolute times vary from machine to machine; the ratios are what the targets name. A target is "
               "met when its worst run meets it.")
    out.append("")
    out.append(f"- Machine: {machine()}, {context.get('num_cpus', '?')} logical processors "
               f"at {context.get('mhz_per_cpu', '?')} MHz; {pinning}")
    out.append(f"- Date: {context.get('date', '?')}")
    out.append(f"- Runs: {len(runs)}; repetitions a run: "
               f"{results['benchmarks'][0].get('repetitions', '?') if results.get('benchmarks') else '?'}, "
               "interleaved in random order")
    for line in printed:
        if line.startswith("fullest page:") or line.startswith("the SDL way's frames"):
            out.append(f"- {line[0].upper()}{line[1:]}")
    out.append("")
    out.append(f"The limit, the two copies a frame cannot avoid (background in, back buffer out, "
               f"`memcpy` of 614,400 bytes each): **{us(limit)} µs**.")
    out.append("")
    out.append("### Frames, per page")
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
        frame, compose = figure(f"Frame/{page}"), figure(f"Compose/{page}")
        peer, text, peer_text = figure(f"PeerFrame/{page}"), figure(f"TextLayer/{page}"), figure(f"PeerTextLayer/{page}")
        over_limit = quotient(f"Frame/{page}", "Limit/two_copies")
        peer_over = quotient(f"PeerFrame/{page}", f"Frame/{page}")
        text_over = quotient(f"PeerTextLayer/{page}", f"TextLayer/{page}")
        worst["frame"] = max(worst["frame"], over_limit.max)
        worst["peer_frame"] = min(worst["peer_frame"], peer_over.min)
        worst["peer_text"] = min(worst["peer_text"], text_over.min)
        out.append(f"| {page} | {us(frame)} | {ratio(over_limit)} | {us(compose)} | {us(peer)} | {ratio(peer_over, 1)} "
                   f"| {us(text)} | {us(peer_text)} | {ratio(text_over, 1)} |")
    out.append("")
    run_frame = figure("RunFrame/headless_contents")
    reader = "Startup/reader_first_frame/real_time"
    dynamic, static = "Startup/trivial_process/real_time", "Startup/trivial_static_process/real_time"
    over_dynamic, over_static = quotient(reader, dynamic), quotient(reader, static)
    out.append("### The whole program on the headless platform")
    out.append("")
    out.append("`brenvald-headless` is linked statically (no dynamic loader at its start); the trivial process "
               "(`int main() { return 0; }`) is measured linked both ways.")
    out.append("")
    out.append("| measurement | time | ratio |")
    out.append("|---|---:|---:|")
    first_skip = figure("LineStarts/first_skip_article8")
    out.append(f"| an article's first scroll, once: its line starts found (article 8, the largest) | {us(first_skip)} µs | "
               f"{ratio(quotient('LineStarts/first_skip_article8', 'Limit/two_copies'), 1)} × the limit |")
    out.append(f"| a main-loop pass with its `run_frame` (table of contents) | {us(run_frame)} µs | "
               f"{ratio(quotient('RunFrame/headless_contents', 'Limit/two_copies'), 1)} × the limit |")
    out.append(f"| start-up: process start to the first presented frame, and the exit | {figure(reader).show(1e6, 2)} ms | "
               f"{ratio(over_static)} × the static trivial process (≤ {STARTUP_OVER_TRIVIAL}); "
               f"{ratio(over_dynamic)} × the dynamic one |")
    out.append(f"| a trivial process linked statically, started and waited for | {figure(static).show(1e6, 2)} ms | |")
    out.append(f"| a trivial process linked dynamically, started and waited for | {figure(dynamic).show(1e6, 2)} ms | |")
    out.append("")
    out.append("### Targets")
    out.append("")
    out.append("| target | worst run | |")
    out.append("|---|---:|---|")
    out.append(f"| every page's frame within {FRAME_OVER_LIMIT} × the limit | {worst['frame']:.2f} × | "
               f"{verdict(worst['frame'] <= FRAME_OVER_LIMIT)} |")
    out.append(f"| the text layer ≥ {PEER_TEXT_OVER_OURS} × faster than the SDL way's | {worst['peer_text']:.1f} × | "
               f"{verdict(worst['peer_text'] >= PEER_TEXT_OVER_OURS)} |")
    out.append(f"| the whole frame ≥ {PEER_FRAME_OVER_OURS} × faster than the SDL way's | {worst['peer_frame']:.1f} × | "
               f"{verdict(worst['peer_frame'] >= PEER_FRAME_OVER_OURS)} |")
    out.append(f"| headless start-up within {STARTUP_OVER_TRIVIAL} × the static trivial process | {over_static.max:.2f} × | "
               f"{verdict(over_static.max <= STARTUP_OVER_TRIVIAL)} |")
    out.append(f"| headless start-up within {STARTUP_OVER_TRIVIAL} × the dynamic trivial process | {over_dynamic.max:.2f} × | "
               f"{verdict(over_dynamic.max <= STARTUP_OVER_TRIVIAL)} |")
    print("\n".join(out))


if __name__ == "__main__":
    main()
