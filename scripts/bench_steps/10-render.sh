#!/bin/sh
# Step of scripts/bench.sh: the frame of every page, the composition and the text layer beside
# the same built the SDL way (checked pixel for pixel first), the two-copy limit, a main-loop
# pass on the headless platform and the start-up: BENCH_RUNS runs of bench_render, pinned,
# their figures over the runs (tools/bench_table.py).  Arguments go to bench_render.
set -eu
cmake --build --preset release -j "$JOBS" --target bench_render >&2
results=""
run=1
while [ "$run" -le "$BENCH_RUNS" ]; do
  echo "bench: bench_render, run $run of $BENCH_RUNS" >&2
  $BENCH_PIN "$BENCH_OUT/bench_render" \
    --benchmark_repetitions="${REPETITIONS:-9}" \
    --benchmark_min_time="${MIN_TIME:-0.2}" \
    --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="$BENCH_OUT/results.$run.json" --benchmark_out_format=json "$@" > "$BENCH_OUT/output.$run.txt"
  results="$results $BENCH_OUT/results.$run.json"
  run=$((run + 1))
done
# shellcheck disable=SC2086  # the result files, one word each
python3 tools/bench_table.py "$BENCH_PIN_TEXT" "$BENCH_OUT/output.1.txt" $results
