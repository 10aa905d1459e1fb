#!/bin/sh
# Builds the reader for 32-bit Windows: build/windows/brenvald.exe, one file to copy to a
# Windows machine and run, and build/windows/brenvald-VERSION-windows.zip, the exe with its
# read-mes in Polish and English (packaging/windows).  The issue's content is compiled in by
# the host's own tools (build/tools), then the program by MinGW-w64.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh windows
cmake --preset tools >/dev/null
cmake --build --preset tools
cmake --preset windows >/dev/null
cmake --build --preset windows
version=$(sed -n 's/^project(brenvald VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
zip=build/windows/brenvald-$version-windows.zip
python3 tools/windows_zip.py build/windows/brenvald.exe packaging/windows "$zip"
echo "Built build/windows/brenvald.exe and $zip"
