#!/bin/sh
# Builds the release preset and runs every benchmark in one process, pinned to one core,
# the measurements interleaved in random order, each repeated; measures the desktop reader
# under Xvfb (tests/e2e/pacing.sh); then writes BENCHMARKS.md from what they printed
# (medians, ratios, frame rates, processor time, the machine and the date).
#
#   sh scripts/bench.sh [BENCHMARK OPTIONS...]
#
# REPETITIONS (default 9), MIN_TIME (seconds per repetition, default 0.2) and BENCH_CPU (the
# core, default the last one this process may use) change the run.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh test
cmake --preset release >/dev/null
cmake --build --preset release -j "${JOBS:-6}" --target bench_render brenvald present_counter
out=build/release/bench
cpu=${BENCH_CPU:-$(($(nproc) - 1))}
pin=""
if command -v taskset >/dev/null 2>&1; then
  pin="taskset -c $cpu"
fi
$pin "$out/bench_render" \
  --benchmark_repetitions="${REPETITIONS:-9}" \
  --benchmark_min_time="${MIN_TIME:-0.2}" \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_out="$out/results.json" --benchmark_out_format=json "$@" | tee "$out/output.txt"
# The desktop reader under Xvfb with SDL's software renderer, its window surface as the
# reader makes it (X images) and, for comparison, through OpenGL (here Mesa's llvmpipe), as
# SDL would by default.
: > "$out/desktop.txt"
if command -v Xvfb >/dev/null 2>&1; then
  for acceleration in reader 1; do
    echo "window surface: $acceleration" >> "$out/desktop.txt"
    if [ "$acceleration" = reader ]; then
      sh tests/e2e/pacing.sh build/release/libpresent_counter.so build/release/brenvald >> "$out/desktop.txt"
    else
      SDL_FRAMEBUFFER_ACCELERATION=$acceleration \
        sh tests/e2e/pacing.sh build/release/libpresent_counter.so build/release/brenvald >> "$out/desktop.txt"
    fi
  done
fi
cat "$out/desktop.txt"
python3 tools/bench_table.py "$out/results.json" "$out/output.txt" "${pin:-not pinned}" "$out/desktop.txt" > BENCHMARKS.md.new
mv BENCHMARKS.md.new BENCHMARKS.md
echo "BENCHMARKS.md written"
