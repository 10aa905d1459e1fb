#!/bin/sh
# Builds the text renderer's fuzz target with clang's libFuzzer (and the address and
# undefined-behaviour sanitizers) and runs it.
#   tools/fuzz.sh [SECONDS] [CONTENT_DIR]
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
content=${2:-$PWD/content}
clangxx=$(command -v clang++-14 || command -v clang++ || true)
if [ -z "$clangxx" ]; then
  echo "fuzz.sh: no clang++ found; install clang-14 and libclang-rt-14-dev" >&2
  exit 1
fi
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$clangxx" \
  -DBRENVALD_FUZZ=ON -DBRENVALD_SANITIZE=ON -DBRENVALD_SDL=OFF -DBRENVALD_BENCH=OFF \
  -DBRENVALD_CONTENT_DIR="$content" >/dev/null
cmake --build build/fuzz --target fuzz_text_libfuzzer
mkdir -p build/fuzz/corpus
# Seed the corpus with the issue's own texts, two choice bytes in front of each.
for text in "$content"/texts/*.txt; do
  name=$(basename "$text" .txt)
  [ -f "build/fuzz/corpus/$name" ] || { printf '\000\000'; cat "$text"; } > "build/fuzz/corpus/$name"
done
exec build/fuzz/tests/fuzz_text_libfuzzer -max_total_time="$seconds" -max_len=70000 -print_final_stats=1 build/fuzz/corpus
