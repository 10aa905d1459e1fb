#!/bin/sh
# How fast the desktop reader draws while it shows an article, under Xvfb through the window
# surface (SDL_RENDER_DRIVER=software: no vsync, so the frames are held by the sleep).
#
#   tests/e2e/pacing.sh COUNTER BRENVALD [SECONDS]    measures: prints frames a second and
#                                                     processor time, paced and not
#   tests/e2e/pacing.sh --check COUNTER BRENVALD      the ctest
#
# COUNTER is the present_counter library (LD_PRELOAD): it counts the presents (on the window
# surface the reader's one SDL_GetWindowSurface a present) and writes the count, the time and
# the bytes sent to a file after each.  The reader runs twice, as it is
# and with BRENVALD_PACING=off; each time Enter opens the first article, the presents and
# the processor time (the process and its main thread, /proc) are taken over SECONDS
# (default 3), then the focus goes to the root window and the presents are counted again.
#
# Checking: paced, the reader presents no faster than 1.05 times the refresh (60 Hz: SDL
# does not know the rate of Xvfb's screen) and at least half of it; unpaced it presents
# faster than 1.5 times the refresh (so the count shows what pacing does); unfocused it
# presents nothing.  Counts of presents, not processor time: the check does not depend on
# the machine's speed beyond drawing 90 frames a second.
set -eu

check=0
if [ "${1:-}" = "--check" ]; then
    check=1
    shift
fi
counter=$(realpath "${1:?usage: pacing.sh [--check] COUNTER BRENVALD [SECONDS]}")
reader=$(realpath "${2:?usage: pacing.sh [--check] COUNTER BRENVALD [SECONDS]}")
seconds=${3:-3}
refresh=60
session_name=pacing
. "$(dirname "$0")/xvfb_session.sh"
hz=$(getconf CLK_TCK)

# Presents so far and the time of the last one (ns).
sample() { awk '{ print $1, $2 }' "$root/count"; }
ticks() { awk '{ print $14 + $15 }' "$1"; }
alive() { kill -0 "$reader_pid" 2>/dev/null || { echo "the reader ended" >&2; exit 1; }; }

# run PACING: starts the reader, opens an article, measures; prints
#   FRAMES_A_SECOND PROCESS_PERCENT MAIN_THREAD_PERCENT UNFOCUSED_PRESENTS
run() {
    rm -f "$root/count"
    (cd "$root" && SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software XDG_RUNTIME_DIR="$root/runtime" \
        BRENVALD_PACING="$1" PRESENT_COUNT_FILE="$root/count" LD_PRELOAD="$counter" \
        ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 exec "$reader") &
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
    xdotool key Return
    sleep 0.5
    [ -s "$root/count" ] || { echo "no presents counted (is $counter loaded?)" >&2; exit 1; }
    set -- $(sample) $(ticks "/proc/$reader_pid/stat") $(ticks "/proc/$reader_pid/task/$reader_pid/stat")
    sleep "$seconds"
    alive
    set -- "$@" $(sample) $(ticks "/proc/$reader_pid/stat") $(ticks "/proc/$reader_pid/task/$reader_pid/stat")
    rate=$(awk -v c0="$1" -v t0="$2" -v c1="$5" -v t1="$6" 'BEGIN { printf "%.1f", (c1 - c0) / ((t1 - t0) / 1e9) }')
    process=$(awk -v a="$3" -v b="$7" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * (b - a) / hz / s }')
    main=$(awk -v a="$4" -v b="$8" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * (b - a) / hz / s }')
    root_window=$(xwininfo -root | awk '/Window id:/ {print $4}')
    timeout 5 xdotool windowfocus --sync "$root_window" 2>/dev/null || timeout 5 xdotool windowfocus "$root_window"
    sleep 0.5
    before=$(awk '{ print $1 }' "$root/count")
    sleep 2
    alive
    unfocused=$(($(awk '{ print $1 }' "$root/count") - before))
    kill -9 "$reader_pid" 2>/dev/null || true
    wait "$reader_pid" 2>/dev/null || true
    reader_pid=""
    echo "$rate $process $main $unfocused"
}

result=$(run on) || exit 1
set -- $result
paced_rate=$1 paced_process=$2 paced_main=$3 paced_unfocused=$4
result=$(run off) || exit 1
set -- $result
free_rate=$1 free_process=$2 free_main=$3 free_unfocused=$4
echo "paced:   $paced_rate frames a second, $paced_process % of one processor ($paced_main % the main thread); unfocused: $paced_unfocused presents in 2 s"
echo "unpaced: $free_rate frames a second, $free_process % of one processor ($free_main % the main thread); unfocused: $free_unfocused presents in 2 s"
[ "$check" -eq 1 ] || exit 0

failed=0
if awk -v r="$paced_rate" -v f="$refresh" 'BEGIN { exit !(r > 1.05 * f || r < 0.5 * f) }'; then
    echo "FAIL: paced, the reader presented $paced_rate frames a second for a refresh of $refresh" >&2
    failed=1
fi
if awk -v r="$free_rate" -v f="$refresh" 'BEGIN { exit !(r <= 1.5 * f) }'; then
    echo "FAIL: unpaced, the reader presented only $free_rate frames a second: the count shows nothing" >&2
    failed=1
fi
if [ "$paced_unfocused" -ne 0 ] || [ "$free_unfocused" -ne 0 ]; then
    echo "FAIL: the unfocused reader presented frames" >&2
    failed=1
fi
exit $failed
