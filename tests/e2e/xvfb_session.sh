# Sourced by the shell measurements of the desktop reader (pacing.sh, idle_cpu.sh), after
# they set session_name: a folder of their own ($root, with a private runtime folder), an
# Xvfb server at 640x480 on $DISPLAY, and at the end the reader ($reader_pid, once the
# caller has started it) killed, the server ended by SIGTERM and waited for, and the folder
# removed.  A server that leaves its socket or lock file in /tmp makes the script fail.
root=$(mktemp -d "/tmp/bv-$session_name.XXXXXX")
mkdir -m 700 "$root/runtime"
xvfb_pid=""
reader_pid=""
display_number=""
cleanup() {
    status=$?
    trap - EXIT
    [ -n "$reader_pid" ] && kill -9 "$reader_pid" 2>/dev/null || true
    if [ -n "$xvfb_pid" ]; then
        kill -TERM "$xvfb_pid" 2>/dev/null || true
        tries=0
        while kill -0 "$xvfb_pid" 2>/dev/null && [ $tries -lt 200 ]; do
            tries=$((tries + 1)); sleep 0.1
        done
        if kill -0 "$xvfb_pid" 2>/dev/null; then
            echo "Xvfb did not end within 20 s of SIGTERM" >&2; status=1
            kill -9 "$xvfb_pid" 2>/dev/null || true
        fi
        wait "$xvfb_pid" 2>/dev/null || true
        # Its lock file (naming its pid) and a socket nobody listens on are what it left; a
        # server that has taken the number since answers on the socket.
        if [ -n "$display_number" ]; then
            lock="/tmp/.X$display_number-lock" socket="/tmp/.X11-unix/X$display_number"
            if [ -e "$lock" ] && [ "$(tr -d ' \n' < "$lock" 2>/dev/null)" = "$xvfb_pid" ]; then
                echo "Xvfb left behind $lock" >&2; status=1
            fi
            if { [ -e "$socket" ] || [ -L "$socket" ]; } && ! xdpyinfo -display ":$display_number" >/dev/null 2>&1; then
                echo "Xvfb left behind $socket" >&2; status=1
            fi
        fi
    fi
    rm -rf "$root"
    exit $status
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# -noreset: a server that resets when its last client leaves cuts off a connection being
# set up meanwhile (the reader's, while a short-lived xwininfo or xdotool of the caller ends).
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset 3>"$root/display" >/dev/null 2>&1 &
xvfb_pid=$!
tries=0
until [ -s "$root/display" ]; do
    tries=$((tries + 1)); [ $tries -gt 100 ] && { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
display_number=$(cat "$root/display")
export DISPLAY=":$display_number"
# The reader keeps its window's place in a folder of the session's own.
export XDG_CONFIG_HOME="$root/config"
