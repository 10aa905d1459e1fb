#!/bin/sh
# How much processor time the reader takes while its window is not focused.
#
#   tests/e2e/idle_cpu.sh BRENVALD [SECONDS]
#
# Starts Xvfb and the reader (SDL_AUDIODRIVER=dummy), waits for its window, moves the
# focus to the root window (the reader pauses: WM_ACTIVATEAPP 0) and reads the process's
# user and system time from /proc/PID/stat over SECONDS (default 5).  Prints the figures;
# fails only beyond a generous sanity bound (10 % of one processor), or when something
# does not start.  The same figures for the focused reader are printed for comparison.
set -eu

reader=${1:?usage: idle_cpu.sh BRENVALD [SECONDS]}
seconds=${2:-5}
root=$(mktemp -d /tmp/bv-idle.XXXXXX)
mkdir -m 700 "$root/runtime"
xvfb_pid=""
reader_pid=""
cleanup() {
    [ -n "$reader_pid" ] && kill -9 "$reader_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill -9 "$xvfb_pid" 2>/dev/null || true
    rm -rf "$root"
}
trap cleanup EXIT INT TERM

Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$root/display" >/dev/null 2>&1 &
xvfb_pid=$!
tries=0
until [ -s "$root/display" ]; do
    tries=$((tries + 1)); [ $tries -gt 100 ] && { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
export DISPLAY=":$(cat "$root/display")"

(cd "$root" && SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$root/runtime" ASAN_OPTIONS=detect_leaks=0 exec "$reader") &
reader_pid=$!

tries=0
window=""
while [ -z "$window" ]; do
    tries=$((tries + 1)); [ $tries -gt 200 ] && { echo "the reader's window did not appear" >&2; exit 1; }
    sleep 0.1
    for w in $(xwininfo -root -tree | awk '/640x480\+0\+0/ {print $1}'); do
        xwininfo -id "$w" | grep -q "IsViewable" && window=$w
    done
done
sleep 1   # the first song opens during the first frame

ticks() { awk '{ print $14 + $15 }' "/proc/$reader_pid/stat"; }
hz=$(getconf CLK_TCK)

measure() {
    before=$(ticks)
    sleep "$seconds"
    after=$(ticks)
    echo $((after - before))
}

active=$(measure)
xdotool windowfocus --sync "$(xwininfo -root | awk '/Window id:/ {print $4}')" 2>/dev/null ||
    xdotool windowfocus "$(xwininfo -root | awk '/Window id:/ {print $4}')"
sleep 0.5
idle=$(measure)
kill -0 "$reader_pid" 2>/dev/null || { echo "the reader ended" >&2; exit 1; }

percent() { awk -v t="$1" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * t / hz / s }'; }
echo "focused:   $active ticks of 1/$hz s in $seconds s ($(percent "$active") % of one processor)"
echo "unfocused: $idle ticks of 1/$hz s in $seconds s ($(percent "$idle") % of one processor)"
limit=$((hz * seconds / 10))
if [ "$idle" -gt "$limit" ]; then
    echo "FAIL: the unfocused reader used more than 10 % of a processor" >&2
    exit 1
fi
