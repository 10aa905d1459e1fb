# Sourced by the shell measurements of the desktop reader (pacing.sh, idle_cpu.sh), after
# they set session_name: a folder of their own ($root, with a private runtime folder), an
# Xvfb server at 640x480 on $DISPLAY, and at the end the reader ($reader_pid, once the
# caller has started it) and the server killed and the folder removed.
root=$(mktemp -d "/tmp/bv-$session_name.XXXXXX")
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
# The reader keeps its window's place in a folder of the session's own.
export XDG_CONFIG_HOME="$root/config"
