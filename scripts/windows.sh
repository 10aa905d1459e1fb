#!/bin/sh
# Builds the reader for 32-bit Windows: build/windows/brenvald.exe, one file to copy to a
# Windows machine and run.  The issue's content is compiled in by the host's own tools
# (build/tools), then the program by MinGW-w64.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh windows
cmake --preset tools >/dev/null
cmake --build --preset tools
cmake --preset windows >/dev/null
cmake --build --preset windows
echo "Built build/windows/brenvald.exe"
