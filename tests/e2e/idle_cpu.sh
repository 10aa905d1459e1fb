#!/bin/sh
# What the reader does while its window is not focused.
#
#   tests/e2e/idle_cpu.sh BRENVALD [SECONDS]    measures: prints the processor time taken
#   tests/e2e/idle_cpu.sh --check BRENVALD      the ctest: the unfocused reader sleeps
#
# Starts Xvfb and the reader (SDL_AUDIODRIVER=dummy), waits for its window, watches the
# focused reader, then moves the focus to the root window (the reader pauses: WM_ACTIVATEAPP
# 0) and watches it again.
#
# Measuring prints the process's user and system time (/proc/PID/stat) over SECONDS
# (default 5) each way and fails only when something does not start.
#
# Checking looks at the reader's main thread over three seconds each way: unfocused it must
# be asleep (state S) at every look and wake hardly at all (its voluntary context switches,
# /proc/PID/status, grow by at most 20), while focused it wakes far more often than that.
# A count of wake-ups, not a time: it does not depend on the machine's speed.
set -eu

check=0
if [ "${1:-}" = "--check" ]; then
    check=1
    shift
fi
reader=${1:?usage: idle_cpu.sh [--check] BRENVALD [SECONDS]}
seconds=${2:-5}
session_name=idle
. "$(dirname "$0")/xvfb_session.sh"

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

alive() { kill -0 "$reader_pid" 2>/dev/null || { echo "the reader ended" >&2; exit 1; }; }
unfocus() {
    root_window=$(xwininfo -root | awk '/Window id:/ {print $4}')
    timeout 5 xdotool windowfocus --sync "$root_window" 2>/dev/null || timeout 5 xdotool windowfocus "$root_window"
    sleep 0.5
}

if [ "$check" -eq 1 ]; then
    state() { awk '{ print $3 }' "/proc/$reader_pid/task/$reader_pid/stat"; }
    wakes() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$reader_pid/task/$reader_pid/status"; }
    # Six looks half a second apart: the states seen, then the wake-ups in between.
    watch() {
        first=$(wakes)
        states=""
        for _ in 1 2 3 4 5 6; do
            sleep 0.5
            states="$states$(state)"
        done
        echo "$states $(($(wakes) - first))"
    }
    set -- $(watch)
    focused_wakes=$2
    alive
    unfocus
    set -- $(watch)
    unfocused_states=$1
    unfocused_wakes=$2
    alive
    echo "focused: the main thread woke $focused_wakes times in 3 s"
    echo "unfocused: the main thread woke $unfocused_wakes times in 3 s, states $unfocused_states"
    failed=0
    if [ "$unfocused_states" != "SSSSSS" ]; then
        echo "FAIL: the unfocused reader's main thread was not asleep at every look ($unfocused_states)" >&2
        failed=1
    fi
    if [ "$unfocused_wakes" -gt 20 ]; then
        echo "FAIL: the unfocused reader's main thread woke $unfocused_wakes times in 3 s" >&2
        failed=1
    fi
    if [ "$focused_wakes" -le 20 ]; then
        echo "FAIL: the focused reader's main thread woke only $focused_wakes times in 3 s: the count shows nothing" >&2
        failed=1
    fi
    exit $failed
fi

ticks() { awk '{ print $14 + $15 }' "/proc/$reader_pid/stat"; }
hz=$(getconf CLK_TCK)

measure() {
    before=$(ticks)
    sleep "$seconds"
    after=$(ticks)
    echo $((after - before))
}

active=$(measure)
alive
unfocus
idle=$(measure)
alive

percent() { awk -v t="$1" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * t / hz / s }'; }
echo "focused:   $active ticks of 1/$hz s in $seconds s ($(percent "$active") % of one processor)"
echo "unfocused: $idle ticks of 1/$hz s in $seconds s ($(percent "$idle") % of one processor)"
