#!/bin/sh
# brenvald-headless writes its record and captures over what an earlier run left at the same
# paths: each ends up exactly what this run wrote, however long the earlier one was.
#   rewrite_outputs.sh RUNNER SCRATCH_DIR
set -u
runner=$1
tmp=$2
rm -rf "$tmp" && mkdir -p "$tmp" || exit 1
status=0
printf 'capture 1\nlimit 1\n' >"$tmp/first.script"
"$runner" "$tmp/first.script" "$tmp/clean.record"
[ $? -eq 4 ] || { echo "FAILED: the clean run did not end at its limit"; exit 1; }
# What an earlier, longer run might have left: more bytes than either file holds.
head -c 700000 /dev/zero | tr '\0' '?' >"$tmp/spoilt.record"
head -c 700000 /dev/zero | tr '\0' '?' >"$tmp/spoilt.record.frame1.raw"
"$runner" "$tmp/first.script" "$tmp/spoilt.record"
[ $? -eq 4 ] || { echo "FAILED: the run over old files did not end at its limit"; status=1; }
if ! cmp -s "$tmp/clean.record.frame1.raw" "$tmp/spoilt.record.frame1.raw"; then
  echo "FAILED: the capture written over a longer file is not this run's capture"
  status=1
fi
# The records name their own capture files; apart from that they are the same.
sed 's/clean\.record/RECORD/' "$tmp/clean.record" >"$tmp/clean.text"
sed 's/spoilt\.record/RECORD/' "$tmp/spoilt.record" >"$tmp/spoilt.text"
if ! cmp -s "$tmp/clean.text" "$tmp/spoilt.text"; then
  echo "FAILED: the record written over a longer file is not this run's record"
  status=1
fi
[ $status -eq 0 ] && echo "record and capture are this run's alone"
exit $status
