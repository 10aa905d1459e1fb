#!/bin/sh
# Installs the Debian packages a task needs, when any is missing.
#
#   sh scripts/setup.sh reader     what building and reading the magazine on Linux needs
#   sh scripts/setup.sh test       everything the test suite needs (the reader, Windows, web too)
#   sh scripts/setup.sh windows    what the Windows build and its checks under Wine need
#   sh scripts/setup.sh web        what the browser build and its checks in Chromium need
#                                  (and, from npm, platform/web/package-lock.json into build/npm)
#   sh scripts/setup.sh package    what building the Debian package and checking it need
#
# Idempotent: with everything in place it only checks.  As root it installs with apt-get and
# waits for another installer's lock instead of failing; otherwise it prints the apt-get line
# to run and stops.
set -eu

# libjack-jackd2-dev comes before libfluidsynth-dev: the JACK library that Wine's 32-bit
# packages bring and the one FluidSynth's headers ask for are then the same, so both stay.
READER="cmake ninja-build g++ pkg-config libpng-dev libgtest-dev libgmock-dev
libsdl2-dev libx11-dev libjack-jackd2-dev libfluidsynth-dev timgm6mb-soundfont python3"
WINDOWS="cmake make g++ libpng-dev g++-mingw-w64-i686-posix googletest wine wine32 xvfb xdotool x11-apps
x11-utils x11-xserver-utils xserver-xorg-core xserver-xorg-video-dummy locales python3"
PACKAGE="$READER dpkg-dev lintian appstream man-db"
WEB="emscripten node-acorn nodejs chromium timgm6mb-soundfont python3"
TEST="$READER $WINDOWS $WEB libbenchmark-dev libxxhash-dev python3-mido python3-pil python3-numpy fluidsynth
xvfb xdotool x11-apps x11-utils x11-xserver-utils xfonts-base pcf2bdf unar p7zip-full libarchive-tools make tidy"

packages=""
needs_i386=0
[ $# -gt 0 ] || set -- test
for task in "$@"; do
  case "$task" in
    reader) packages="$packages $READER" ;;
    windows) packages="$packages $WINDOWS"; needs_i386=1 ;;
    web) packages="$packages $WEB" ;;
    package) packages="$packages $PACKAGE" ;;
    test) packages="$packages $TEST"; needs_i386=1 ;;
    *) echo "setup.sh: unknown task '$task' (reader, test, windows, web or package)" >&2; exit 2 ;;
  esac
done

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing=""
for p in $packages; do
  case " $missing " in *" $p "*) continue ;; esac
  if [ "$p" = wine32 ]; then
    installed wine32:i386 || missing="$missing wine32:i386"
  elif ! installed "$p"; then
    missing="$missing $p"
  fi
done

# npm: the machine's own when it has one (a Node.js build that carries npm), else Debian's.
case " $packages " in
  *" nodejs "*) command -v npm >/dev/null 2>&1 || installed npm || missing="$missing npm" ;;
esac

# The npm packages of the web build (js-synthesizer) and of its tests (puppeteer-core), as the
# lock file pins them, in build/npm; again only when the lock file has changed since.
npm_packages() {
  case " $packages " in *" nodejs "*) ;; *) return 0 ;; esac
  top="$(cd "$(dirname "$0")/.." && pwd)"
  if [ -d "$top/build/npm/node_modules" ] && cmp -s "$top/platform/web/package-lock.json" "$top/build/npm/package-lock.json"; then
    return 0
  fi
  mkdir -p "$top/build/npm"
  cp "$top/platform/web/package.json" "$top/platform/web/package-lock.json" "$top/build/npm/"
  (cd "$top/build/npm" && npm ci --no-audit --no-fund --loglevel=error)
}

if [ -z "$missing" ]; then
  npm_packages
  exit 0
fi

add_i386=0
if [ "$needs_i386" -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  add_i386=1
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "These Debian packages are missing:$missing" >&2
  echo "Install them with:" >&2
  [ "$add_i386" -eq 0 ] || echo "  sudo dpkg --add-architecture i386" >&2
  echo "  sudo apt-get update && sudo apt-get install -y$missing" >&2
  exit 1
fi

echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
# apt-get waits for dpkg's lock itself (DPkg::Lock::Timeout), but not for the lock of the
# package lists that another "apt-get update" holds: a run that finds a lock taken is tried
# again every five seconds, for up to ten minutes, instead of failing at once.
LOCK="-o DPkg::Lock::Timeout=600"
apt_get() {
  waited=0
  log=$(mktemp)
  while :; do
    rc=0
    # shellcheck disable=SC2086
    apt-get $LOCK "$@" >"$log" 2>&1 || rc=$?
    if [ "$rc" -eq 0 ]; then
      cat "$log"
      rm -f "$log"
      return 0
    fi
    if ! grep -q -E "Could not get lock|Unable to lock|is held by process" "$log" || [ "$waited" -ge 600 ]; then
      cat "$log" >&2
      rm -f "$log"
      return "$rc"
    fi
    [ "$waited" -gt 0 ] || echo "Another package installer holds the lock; waiting for it..." >&2
    sleep 5
    waited=$((waited + 5))
  done
}
[ "$add_i386" -eq 0 ] || dpkg --add-architecture i386
apt_get update -qq
# shellcheck disable=SC2086
apt_get install -y -qq $missing
npm_packages
