#!/bin/sh
# Every tool answers bad input with a message that says what is wrong and where, and a
# non-zero exit code; it writes no half-made output.
#   bad_input.sh SOURCE_DIR BUILD_DIR SCRATCH_DIR
set -u
src=$1
bin=$2
tmp=$3
py=/usr/bin/python3
rm -rf "$tmp" && mkdir -p "$tmp" || exit 1
status=0

# expect WHAT FRAGMENT COMMAND...: the command fails and its output holds FRAGMENT.
expect() {
  what=$1
  fragment=$2
  shift 2
  if "$@" >"$tmp/out" 2>&1; then
    echo "NOT REFUSED: $what"
    status=1
  elif ! grep -qF -- "$fragment" "$tmp/out"; then
    echo "UNCLEAR: $what: expected \"$fragment\" in:"
    sed 's/^/    /' "$tmp/out"
    status=1
  else
    echo "refused: $what: $(head -n 1 "$tmp/out")"
  fi
}

printf 'not a picture' >"$tmp/bad.png"
printf 'a\rb' >"$tmp/lone-cr.txt"
printf 'a\r\nb\r\nc' >"$tmp/three.txt"
printf 'BV16\002\000\000\000\002\000\000\000\000\000' >"$tmp/short.bv16"
printf 'Za\305\274\303\263\305\202\304\207 \342\202\254 \342\230\203\n' >"$tmp/snowman.utf8"
printf 'title "x"\ntempo 120\ntime 4/4\nticks 120\ntrack "c"\nend\ntrack "t" channel=2 program=300\nc4/4\nend\n' >"$tmp/bad.score"
printf 'at 2 key-down esc\nat 0 key up\nat 3 jump\nsetup pitch 7\n' >"$tmp/bad.script"
printf 'at 2 key-down esc\n' >"$tmp/no-capture.script"

expect "png2bv16: missing file" "$tmp/none.png" "$bin/png2bv16" "$tmp/none.png" "$tmp/x.bv16"
expect "png2bv16: not a PNG" "$tmp/bad.png" "$bin/png2bv16" "$tmp/bad.png" "$tmp/x.bv16"
expect "png2bv16: wrong size" "640" "$bin/png2bv16" "$src/content/pictures/ball.png" "$tmp/x.bv16" --size 640x480
expect "content_embed: unknown kind" "unknown kind" "$bin/content_embed" "$tmp/x.cpp" "$tmp/x.h" "picture:x:$tmp/x"
expect "content_embed: missing file" "cannot read" "$bin/content_embed" "$tmp/x.cpp" "$tmp/x.h" "text:x:$tmp/none.txt"
expect "content_embed: lone CR" "line 1, byte offset 1: a CR not followed by LF" \
  "$bin/content_embed" "$tmp/x.cpp" "$tmp/x.h" "text:x:$tmp/lone-cr.txt"
expect "content_embed: wrong line count" "3 lines, the issue needs 16" \
  "$bin/content_embed" "$tmp/x.cpp" "$tmp/x.h" --lines x=16 "text:x:$tmp/three.txt"
expect "content_embed: short picture record" "must be" "$bin/content_embed" "$tmp/x.cpp" "$tmp/x.h" "image:x:$tmp/short.bv16"
expect "cp1250: character without a code" "line 1, column 10" "$py" "$src/tools/cp1250.py" encode "$tmp/snowman.utf8" "$tmp/x.txt"
expect "textstat: missing file" "cannot read" "$py" "$src/tools/textstat.py" "$tmp/none.txt"
expect "midi_compile: bad program number" "bad.score:7" "$py" "$src/tools/midi_compile.py" "$tmp/bad.score" -o "$tmp/x.mid"
expect "make_rar: wrong size" "13457" "$py" "$src/tools/make_rar.py" "$tmp/x.rar" "$src/content/archives/monitor/MONITOR.C" --size 13457
expect "make_rar: missing file" "none.c" "$py" "$src/tools/make_rar.py" "$tmp/x.rar" "$tmp/none.c"
# The HTML edition from a source tree whose article 03 has a lone CR, and from one without archives.
mkdir -p "$tmp/badsrc/content/texts" "$tmp/badsrc/reader" "$tmp/noarch/content/texts" "$tmp/noarch/reader"
cp "$src"/content/texts/*.txt "$tmp/badsrc/content/texts/" && cp "$src"/content/texts/*.txt "$tmp/noarch/content/texts/"
cp "$src/reader/content.cpp" "$tmp/badsrc/reader/" && cp "$src/reader/content.cpp" "$tmp/noarch/reader/"
printf 'a\rb' >"$tmp/badsrc/content/texts/article03.txt"
expect "html_edition: lone CR" "article03.txt: a CR not followed by LF at byte 1" \
  "$py" "$src/tools/html_edition.py" "$tmp/badsrc" "$tmp/edition"
expect "html_edition: archive missing" "procek.rar is missing" "$py" "$src/tools/html_edition.py" "$tmp/noarch" "$tmp/edition"
printf '{"benchmarks": [' >"$tmp/cut.json"
printf '{"context": {}, "benchmarks": [{"run_name": "Limit/two_copies", "aggregate_name": "median", "real_time": 1, "time_unit": "ns"}]}' >"$tmp/limit-only.json"
printf 'pages: contents\n' >"$tmp/printed.txt"
expect "bench_table: missing results" "cannot read" "$py" "$src/tools/bench_table.py" pin "$tmp/printed.txt" "$tmp/none.json"
expect "bench_table: cut JSON" "is not the JSON of a benchmark run" "$py" "$src/tools/bench_table.py" pin "$tmp/printed.txt" "$tmp/cut.json"
expect "bench_table: a measurement missing" "has no median of RunFrame/headless_contents" \
  "$py" "$src/tools/bench_table.py" pin "$tmp/printed.txt" "$tmp/limit-only.json"
printf 'frames a second\t60.0\nframes a second 59.9\n' >"$tmp/figures.txt"
expect "bench_rows: a line without its figure" "line 2 is not NAME<TAB>NUMBER" sh -c "'$py' '$src/tools/bench_rows.py' < '$tmp/figures.txt'"
expect "headless runner: malformed script" "script:2:" "$bin/brenvald-headless" "$tmp/bad.script" "$tmp/record"
expect "headless runner: every bad line named" "script:4:" "$bin/brenvald-headless" "$tmp/bad.script" "$tmp/record"
printf 'at 4294967295 close\n' >"$tmp/far.script"
printf 'at 2 close\n' >"$tmp/close.script"
printf 'capture 1\nat 2 close\n' >"$tmp/capture.script"
mkdir -p "$tmp/folder.script"
head -c 10485760 /dev/zero | tr '\0' 'q' >"$tmp/huge.script"
printf '\033[2J\001\n' >>"$tmp/huge.script"
expect "headless runner: script is a folder" "is not a regular file" "$bin/brenvald-headless" "$tmp/folder.script" "$tmp/record"
expect "headless runner: script is a device" "/dev/zero is not a regular file" "$bin/brenvald-headless" /dev/zero "$tmp/record"
expect "headless runner: frame past the bound" "must be a number from 1 to 10000000, not '4294967295'" \
  "$bin/brenvald-headless" "$tmp/far.script" "$tmp/record"
expect "headless runner: record in a missing folder" "cannot write the record $tmp/none/record" \
  "$bin/brenvald-headless" "$tmp/close.script" "$tmp/none/record"
# A record must be a regular file or a new one: nothing goes into a device or a pipe, no
# capture is written beside one, and a pipe nobody reads does not block the runner.
ln -s /dev/null "$tmp/null-record"
mkfifo "$tmp/fifo-record"
# (No capture with /dev/full itself: a runner that took it would write one into /dev.)
expect "headless runner: record /dev/full" "cannot write the record /dev/full: it is not a regular file" \
  "$bin/brenvald-headless" "$tmp/close.script" /dev/full
for record in "$tmp/null-record" "$tmp/fifo-record"; do
  expect "headless runner: record $record" "cannot write the record $record: it is not a regular file" \
    timeout 20 "$bin/brenvald-headless" "$tmp/capture.script" "$record"
done
if ls "$tmp"/null-record.* "$tmp"/fifo-record.* >/dev/null 2>&1; then
  echo "WRITTEN BESIDE A DEVICE OR A PIPE: $(ls "$tmp"/null-record.* "$tmp"/fifo-record.* 2>/dev/null)"
  status=1
fi
# A file-size limit (a disk full beyond 1 KiB): the capture (614,400 bytes) cannot be
# written whole; the runner says so and ends with exit code 7, not by SIGXFSZ.
( ulimit -f 2; exec "$bin/brenvald-headless" "$tmp/capture.script" "$tmp/limited" ) >"$tmp/out" 2>&1
code=$?
if [ $code -ne 7 ] || ! grep -qF "cannot write the capture $tmp/limited.frame1.raw" "$tmp/out"; then
  echo "UNCLEAR: headless runner under ulimit -f: exit code $code (7 expected):"
  sed 's/^/    /' "$tmp/out"
  status=1
else
  echo "refused: headless runner under ulimit -f: exit code 7: $(head -n 1 "$tmp/out")"
fi
mkdir -p "$tmp/blocked.frame1.raw"
expect "headless runner: capture that cannot be written" "cannot write the capture $tmp/blocked.frame1.raw" \
  "$bin/brenvald-headless" "$tmp/capture.script" "$tmp/blocked"
expect "trace: full disk" "cannot write the trace" sh -c "\"$bin/brenvald-trace\" \"$tmp/close.script\" >/dev/full"
expect "trace: script is a folder" "is not a regular file" "$bin/brenvald-trace" "$tmp/folder.script"
expect "snapshot: script is a device" "is not a regular file" "$bin/brenvald-snapshot" /dev/zero "$tmp/shots"
# A 10 MB bad line is quoted as a short excerpt, its control bytes escaped.
expect "headless runner: huge bad line" "unknown statement 'qqqq" "$bin/brenvald-headless" "$tmp/huge.script" "$tmp/record"
if [ "$(wc -c <"$tmp/out")" -gt 2000 ] || grep -q "$(printf '\033')" "$tmp/out"; then
  echo "UNCLEAR: headless runner: the huge bad line is echoed at length or with its control bytes"
  status=1
fi
expect "snapshot: nothing to capture" "no \"capture F\" line" "$bin/brenvald-snapshot" "$tmp/no-capture.script" "$tmp/shots"
for made in x.bv16 x.cpp x.h x.txt x.mid x.rar edition; do
  if [ -e "$tmp/$made" ]; then
    echo "HALF-MADE OUTPUT: $made was written for bad input"
    status=1
  fi
done
exit $status
