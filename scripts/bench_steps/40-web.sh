#!/bin/sh
# Step of scripts/bench.sh: what the web page costs while it shows article 1, by way of drawing
# and viewport (bench/web_bench.mjs), BENCH_RUNS runs of 5 s each.  Without Chromium or
# Emscripten it prints nothing.
set -eu
command -v chromium >/dev/null 2>&1 || { echo "bench: no chromium, the web page is not measured" >&2; exit 0; }
command -v emcc >/dev/null 2>&1 || { echo "bench: no Emscripten, the web page is not measured" >&2; exit 0; }
sh scripts/web.sh --build >&2
node bench/web_bench.mjs --source . --runs "$BENCH_RUNS" --seconds 5 > "$BENCH_OUT/web.md"
echo "## The web page"
echo
echo "Measured by \`bench/web_bench.mjs\`: article 1 shown at 60 frames a second in headless Chromium without a GPU"
echo "(WebGL is SwiftShader, on the processor), each way of drawing forced with \`?draw=webgl\` or \`?draw=2d\` (on a"
echo "machine without a GPU the page itself chooses the 2D canvas). \"Main thread\" is the page's task time (CDP"
echo "\`Performance.getMetrics\` TaskDuration); the renderer and GPU processes' processor time is from CDP"
echo "\`SystemInfo.getProcessInfo\`; the bytes a present sends are texSubImage2D's texels or putImageData's RGBA. Not"
echo "pinned. Before the page presented only the rows that changed (commit 04a6e88, measured the same way on"
echo "2027-01-03), it converted and put the whole frame each time: main thread 6.9 %, 6.8 % and 8.1 % of a core at"
echo "640 × 480, 1366 × 768 and 1920 × 1080, 1,228,800 bytes a present."
echo
cat "$BENCH_OUT/web.md"
# The target: the main thread at most 3 % of a core at 1920 × 1080, the way the page draws
# here (the 2D canvas without a GPU), judged on the worst run.
python3 - "$BENCH_OUT/web.md" <<'PY'
import re, sys
for line in open(sys.argv[1], encoding="utf-8"):
    cells = [c.strip() for c in line.strip().strip("|").split("|")]
    if len(cells) > 4 and cells[0] == "2D canvas" and cells[1].startswith("1920"):
        worst = max(float(v) for v in re.findall(r"([0-9.]+) %", cells[4]))
        verdict = "met" if worst <= 3.0 else "**missed**"
        print(f"\nTarget: the main thread at most 3 % of a core at 1920 × 1080, drawn as the page draws here (the 2D canvas): worst run {worst} %, {verdict}.")
        break
else:
    sys.exit("bench: web_bench.mjs printed no 2D canvas row at 1920 × 1080")
PY
