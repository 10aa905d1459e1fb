#!/bin/sh
# scripts/setup.sh as root when another installer holds a lock: it waits and tries again
# instead of failing at once, gives up after ten minutes, and does not wait for any other
# error.  apt-get, dpkg-query, id and sleep are stand-ins here (nothing is installed, nothing
# sleeps); each case says what apt-get answers to its first calls.
#
#   sh tests/setup_lock_test.sh SOURCE_DIR
set -eu
source_dir=${1:?usage: setup_lock_test.sh SOURCE_DIR}
root=$(mktemp -d /tmp/bv-setup.XXXXXX)
trap 'rm -rf "$root"' EXIT INT TERM
mkdir "$root/bin"

# apt-get: the first $LOCKED calls find the lock taken, or every call fails with $OTHER.
cat >"$root/bin/apt-get" <<'STANDIN'
#!/bin/sh
calls=$(($(cat "$STATE/calls" 2>/dev/null || echo 0) + 1))
echo "$calls" >"$STATE/calls"
echo "$*" >>"$STATE/log"
if [ -n "${OTHER:-}" ]; then echo "E: $OTHER" >&2; exit 100; fi
if [ "$calls" -le "$LOCKED" ]; then
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
  exit 100
fi
exit 0
STANDIN
printf '#!/bin/sh\nexit 1\n' >"$root/bin/dpkg-query"
printf '#!/bin/sh\necho 0\n' >"$root/bin/id"
printf '#!/bin/sh\necho "$1" >>"$STATE/slept"\n' >"$root/bin/sleep"
chmod +x "$root/bin/"*

failures=0
run_case() {   # name locked other expected_rc expected_calls expected_text
  name=$1
  state="$root/$name"
  mkdir "$state"
  set +e
  PATH="$root/bin:$PATH" STATE=$state LOCKED=$2 OTHER=$3 sh "$source_dir/scripts/setup.sh" reader \
    >"$state/out" 2>"$state/err"
  rc=$?
  set -e
  calls=$(cat "$state/calls" 2>/dev/null || echo 0)
  if [ "$rc" -ne "$4" ] || [ "$calls" -ne "$5" ] || ! grep -q -e "$6" "$state/out" "$state/err"; then
    echo "FAIL $name: exit $rc (want $4), apt-get called $calls times (want $5), output:" >&2
    cat "$state/out" "$state/err" >&2
    failures=$((failures + 1))
  else
    echo "ok $name: exit $rc, apt-get called $calls times"
  fi
}

# Free at once: update and install, no wait.
run_case free 0 "" 0 2 "Installing:"
# The lists' lock taken for two tries: waited for, then update and install.
run_case busy 2 "" 0 4 "waiting for it"
# Taken for good: given up after ten minutes (120 waits of five seconds), apt-get's error
# and exit code passed on.
run_case taken 1000 "" 100 121 "Could not get lock"
# Any other error is not waited for.
run_case broken 0 "Unable to fetch some archives" 100 1 "Unable to fetch"
[ "$failures" -eq 0 ]
