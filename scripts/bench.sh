#!/bin/sh
# Builds the release preset and writes BENCHMARKS.md from the measurement steps in
# scripts/bench_steps/, run one after another in the order of their names.
#
#   sh scripts/bench.sh [BENCHMARK OPTIONS...]      (the options go to every step)
#
# A step is a shell script there, NN-name.sh.  It builds what it needs (cmake --build --preset
# release --target ...), measures, and prints its part of BENCHMARKS.md on stdout: a "## "
# heading, a sentence on what was measured and how, and its tables; progress goes to stderr.
# Every figure comes from BENCH_RUNS runs with its median, minimum and maximum
# (tools/bench_rows.py turns "name<TAB>value" lines, one per figure per run, into such rows).
# A step that fails (non-zero exit) stops the bench, and BENCHMARKS.md is left as it was.
# The steps see:
#   BENCH_RUNS      runs of each measurement (RUNS, default 3)
#   BENCH_OUT       a folder for their files (build/release/bench)
#   BENCH_CPU       the core to pin to (BENCH_CPU, default the last one this process may use)
#   BENCH_PIN       the command that pins to it ("taskset -c N", empty without taskset)
#   BENCH_PIN_TEXT  the same said in words, for the tables
#   JOBS            compilers to build with (default 6)
# REPETITIONS (default 9) and MIN_TIME (seconds a repetition, default 0.2) change the runs of
# bench_render.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh test
cmake --preset release >/dev/null
BENCH_RUNS=${RUNS:-3}
BENCH_OUT=build/release/bench
BENCH_CPU=${BENCH_CPU:-$(($(nproc) - 1))}
BENCH_PIN=""
BENCH_PIN_TEXT="not pinned"
if command -v taskset >/dev/null 2>&1; then
  BENCH_PIN="taskset -c $BENCH_CPU"
  BENCH_PIN_TEXT="pinned with taskset -c $BENCH_CPU"
fi
JOBS=${JOBS:-6}
export BENCH_RUNS BENCH_OUT BENCH_CPU BENCH_PIN BENCH_PIN_TEXT JOBS
case "$BENCH_RUNS" in
  ''|*[!0-9]*) echo "bench: RUNS must be a whole number of at least 3, not '$BENCH_RUNS'" >&2; exit 1 ;;
esac
if [ "$BENCH_RUNS" -lt 3 ]; then
  echo "bench: RUNS must be at least 3 (every figure gives its spread over the runs), not $BENCH_RUNS" >&2
  exit 1
fi
mkdir -p "$BENCH_OUT"
new="$BENCH_OUT/BENCHMARKS.md.new"
{
  echo "# Benchmarks"
  echo
  echo "Written by \`sh scripts/bench.sh\`, one section a measurement step (\`scripts/bench_steps/\`). Every figure is"
  echo "given over $BENCH_RUNS runs with its spread. Measured on a machine that other work shares at the same time."
  echo
} > "$new"
for step in scripts/bench_steps/*.sh; do
  [ -f "$step" ] || continue
  echo "bench: step $step" >&2
  if ! sh "$step" "$@" > "$BENCH_OUT/step.md"; then
    echo "bench: the step $step failed; BENCHMARKS.md is left as it was" >&2
    exit 1
  fi
  if [ -s "$BENCH_OUT/step.md" ]; then
    cat "$BENCH_OUT/step.md" >> "$new"
    echo >> "$new"
  fi
done
mv "$new" BENCHMARKS.md
echo "BENCHMARKS.md written"
