#!/bin/sh
# The Debian package as a user meets it, on this machine (CI, as root):
#
#   install_check.sh PACKAGE.deb HEADLESS SOURCE_DIR
#
# installs PACKAGE.deb with apt-get, runs the installed `brenvald --version` and the Xvfb
# end-to-end tour (tests/e2e/e2e.py) against /usr/bin/brenvald, compared with the headless
# reader HEADLESS, then purges the package and checks that none of its files, folders of
# its own or dpkg records is left.  Not a CTest test: it installs into the system.
set -eu
deb=$1
headless=$2
source=$3
fail() { echo "install_check: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "it installs $deb with apt-get: run it as root (CI does)"
[ -f "$deb" ] || fail "no package $deb (sh scripts/package.sh makes it)"
if dpkg-query -W -f='${Status}' brenvald 2>/dev/null | grep -q "install ok installed"; then
  fail "brenvald is installed already: this check installs and removes it, and would remove yours"
fi
case "$deb" in /*) ;; *) deb=$(pwd)/$deb ;; esac
case "$headless" in /*) ;; *) headless=$(pwd)/$headless ;; esac
list=$(mktemp)
trap 'rm -f "$list"' EXIT

DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq "$deb" >/dev/null ||
  fail "apt-get install $deb failed"
dpkg -L brenvald >"$list"
status=0
version=$(brenvald --version) || status=$?
expected="brenvald $(dpkg-query -W -f='${Version}' brenvald)"
if [ "$status" -ne 0 ] || [ "$version" != "$expected" ]; then
  echo "install_check: the installed brenvald --version says '$version' (exit $status), not '$expected'" >&2
  status=1
fi
[ "$(command -v brenvald)" = /usr/bin/brenvald ] || { echo "install_check: brenvald is not /usr/bin/brenvald" >&2; status=1; }
if [ "$status" -eq 0 ]; then
  /usr/bin/python3 "$source/tests/e2e/e2e.py" tour --reader /usr/bin/brenvald --headless "$headless" --source "$source" ||
    status=1
fi

DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 purge -y -qq brenvald >/dev/null ||
  fail "apt-get purge brenvald failed"
# Every file the package held is gone, and every folder that was its own (no other
# package's file in it: /usr/share/doc/brenvald, not /usr/share/man).
left=""
while IFS= read -r path; do
  [ "$path" = /. ] && continue
  if [ -f "$path" ] || [ -L "$path" ]; then
    left="$left $path"
  elif [ -d "$path" ] && [ -z "$(dpkg -S "$path" 2>/dev/null)" ]; then
    left="$left $path/"
  fi
done <"$list"
[ -z "$(ls /var/lib/dpkg/info/brenvald.* 2>/dev/null)" ] || left="$left $(ls /var/lib/dpkg/info/brenvald.*)"
! dpkg-query -W brenvald >/dev/null 2>&1 || left="$left (dpkg still knows brenvald)"
[ -z "$left" ] || fail "left behind after the purge:$left"
[ "$status" -eq 0 ] || fail "the installed reader failed (above); the package was removed again"
echo "install_check: $deb installed, brenvald --version and the tour passed on /usr/bin/brenvald, removed with nothing left ($(wc -l <"$list") paths)"
