#!/bin/sh
# Builds the reader and starts it, in the folder this script was called from: F2 writes
# the articles there.  Options go to the reader (sh scripts/run.sh --window).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
sh "$root/scripts/setup.sh" reader
jobs=$(nproc 2>/dev/null || echo 2)
# Only what reading needs: the desktop reader where SDL2 and FluidSynth are there, else the
# headless one.
if pkg-config --exists sdl2 fluidsynth 2>/dev/null; then
  target=brenvald
else
  target=brenvald-headless
fi
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release --target "$target" -j "$jobs")
if [ "$target" = brenvald ]; then
  exec "$root/build/release/brenvald" "$@"
fi
echo "The desktop reader is not built on this machine; running the headless reader on its tour script." >&2
exec "$root/build/release/brenvald-headless" "$root/tests/golden/tour.script" "$root/build/release/tour.record"
