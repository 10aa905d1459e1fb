#!/bin/sh
# Step of scripts/bench.sh: what the desktop reader's picture costs by screen size and renderer
# (tests/e2e/screen_cost.py), BENCH_RUNS runs of each, with the first song playing and then with
# the music stopped.  Without Xvfb it prints nothing.
set -eu
command -v Xvfb >/dev/null 2>&1 || { echo "bench: no Xvfb, the desktop reader's screens are not measured" >&2; exit 0; }
cmake --build --preset release -j "$JOBS" --target brenvald present_counter >&2
cost() {
  python3 tests/e2e/screen_cost.py --reader build/release/brenvald --counter build/release/libpresent_counter.so \
    --source . --runs "$BENCH_RUNS" --seconds 6 "$@"
}
echo "bench: the desktop reader's screens, with the song" >&2
cost > "$BENCH_OUT/screens.md"
echo "bench: the desktop reader's screens, the music stopped" >&2
cost --music-off --renderers default > "$BENCH_OUT/screens_quiet.md"
echo "## The desktop reader's screen, by size and renderer"
echo
echo "Measured by \`tests/e2e/screen_cost.py\` (release build): the reader full screen under Xvfb at each size (24-bit),"
echo "paced, the first article shown with its first song playing on SDL's dummy audio driver, over 6 s; each figure the"
echo "median of $BENCH_RUNS runs with the smallest and largest in brackets. The reader's figure is all its threads (the"
echo "song's synthesiser runs in the audio thread), the main thread's in brackets. \"bytes a present\" is what a present"
echo "hands to the screen: the window surface's rectangles (4 bytes a pixel) or the texture rows uploaded (2 bytes a"
echo "pixel). \"software\" is the window surface, which \`--renderer=auto\` chooses where there is no GPU; \"gpu\" is"
echo "\`--renderer=gpu\`, an accelerated renderer, which on a machine without a GPU (OpenGL on Mesa's llvmpipe) scales on"
echo "the processor. Not pinned."
echo
cat "$BENCH_OUT/screens.md"
echo
echo "The song stopped (key 4 after Enter): the reader's own cost, with its own choice of renderer (\"default\"):"
echo
cat "$BENCH_OUT/screens_quiet.md"
