#!/bin/sh
# Step of scripts/bench.sh: the desktop reader under Xvfb (tests/e2e/pacing.sh), BENCH_RUNS
# times for each way of showing its window surface, paced and unpaced: frames a second and
# processor use, over the runs (tools/bench_rows.py).  Without Xvfb it prints nothing.
set -eu
command -v Xvfb >/dev/null 2>&1 || { echo "bench: no Xvfb, the desktop reader is not measured" >&2; exit 0; }
cmake --build --preset release -j "$JOBS" --target brenvald present_counter >&2
figures="$BENCH_OUT/desktop.figures"
: > "$figures"
run=1
while [ "$run" -le "$BENCH_RUNS" ]; do
  for acceleration in reader 1; do
    echo "bench: the desktop reader, window surface $acceleration, run $run of $BENCH_RUNS" >&2
    if [ "$acceleration" = reader ]; then
      sh tests/e2e/pacing.sh build/release/libpresent_counter.so build/release/brenvald > "$BENCH_OUT/desktop.txt"
    else
      SDL_FRAMEBUFFER_ACCELERATION=$acceleration \
        sh tests/e2e/pacing.sh build/release/libpresent_counter.so build/release/brenvald > "$BENCH_OUT/desktop.txt"
    fi
    # "paced:   60.0 frames a second, 10.0 % of one processor (6.3 % the main thread); unfocused: 0 presents in 2 s"
    awk -v surface="$acceleration" '
      $1 == "paced:" || $1 == "unpaced:" {
        mode = substr($1, 1, length($1) - 1)
        main = $11; sub(/^\(/, "", main)
        printf "%s, %s: frames a second\t%s\n", surface, mode, $2
        printf "%s, %s: %% of one processor\t%s\n", surface, mode, $6
        printf "%s, %s: %% of one processor, the main thread\t%s\n", surface, mode, main
        printf "%s, %s: presents in 2 s unfocused\t%s\n", surface, mode, $(NF - 4)
      }' "$BENCH_OUT/desktop.txt" >> "$figures"
  done
  run=$((run + 1))
done
echo "## The desktop reader"
echo
echo "Under Xvfb with \`SDL_RENDER_DRIVER=software\` (the window surface), showing the first article, measured by"
echo "\`tests/e2e/pacing.sh\` (the presents counted at \`SDL_RenderPresent\` and, on the window surface, at"
echo "\`SDL_GetWindowSurface\`, which the reader asks for once a present; the processor time from \`/proc\`), $BENCH_RUNS runs."
echo "SDL reports no refresh rate for Xvfb's screen, so the pacing holds 60 a second. \"reader\" is the reader as it ships,"
echo "which sends X only the rows that changed, as shared-memory images; \"1\" is \`SDL_FRAMEBUFFER_ACCELERATION=1\`, SDL's"
echo "own default, which draws the window surface through OpenGL (Mesa's llvmpipe threads). Unpaced, a frame that changes"
echo "no row sends nothing. Not pinned: the reader, Xvfb and llvmpipe's threads run where the system puts them."
echo
python3 tools/bench_rows.py "window surface, pacing: figure" < "$figures"
