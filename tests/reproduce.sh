#!/bin/sh
# Runs every content generator whose inputs are all in the repository (or in a Debian
# package the set-up installs) into a scratch folder and compares the result with the
# committed file byte for byte.
#   reproduce.sh SOURCE_DIR SCRATCH_DIR
set -u
src=$1
out=$2
py=/usr/bin/python3
rm -rf "$out" && mkdir -p "$out" || exit 1
status=0

same() {   # same COMMITTED REGENERATED
  if cmp -s "$1" "$2"; then
    echo "same bytes: $1"
  else
    echo "DIFFERS: $1 is not what its generator makes now ($2)"
    status=1
  fi
}

run() {   # run WHAT COMMAND...
  what=$1
  shift
  if ! "$@" >"$out/log" 2>&1; then
    echo "FAILED: $what"
    cat "$out/log"
    status=1
  fi
}

run font "$py" "$src/tools/font_sheet.py" -o "$out/font.png"
same "$src/content/pictures/font.png" "$out/font.png"
run background "$py" "$src/tools/make_background.py" "$out/background.png"
same "$src/content/pictures/background.png" "$out/background.png"
run ball-and-strip "$py" "$src/tools/make_pictures.py" "$out"
same "$src/content/pictures/ball.png" "$out/ball.png"
same "$src/content/pictures/strip.png" "$out/strip.png"
mkdir -p "$out/icons"
run icon "$py" "$src/tools/make_icon.py" "$out/icon500.ico" "$out/icon.png" "$out/icons"
same "$src/platform/windows/icon500.ico" "$out/icon500.ico"
same "$src/content/pictures/icon.png" "$out/icon.png"
for size in 16 32 48 64 128 256; do
  same "$src/packaging/icons/${size}x$size.png" "$out/icons/${size}x$size.png"
done
for n in 1 2 3; do
  run "song $n" "$py" "$src/tools/midi_compile.py" "$src/content/songs/score/song$n.txt" -o "$out/song$n.mid"
  same "$src/content/songs/song$n.mid" "$out/song$n.mid"
done
for a in procek monitor; do
  files=$(cd "$src" && find "content/archives/$a" -type f | LC_ALL=C sort)
  (cd "$src" && run "$a.rar" "$py" tools/make_rar.py "$out/$a.rar" --base "content/archives/$a" $files)
  same "$src/content/archives/$a.rar" "$out/$a.rar"
done
exit $status
