#!/bin/sh
# Builds the reader and starts it.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh reader
cmake --preset release >/dev/null
cmake --build --preset release
if [ -x build/release/brenvald ]; then
  exec build/release/brenvald
fi
echo "The desktop reader is not built on this machine; running the headless reader on its tour script." >&2
exec build/release/brenvald-headless tests/golden/tour.script build/release/tour.record
