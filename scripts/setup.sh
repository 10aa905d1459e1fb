#!/bin/sh
# Installs the Debian packages a task needs, when any is missing.
#
#   sh scripts/setup.sh reader     what building and reading the magazine on Linux needs
#   sh scripts/setup.sh test       everything the test suite needs (the reader, Windows, web too)
#   sh scripts/setup.sh windows    what the Windows build and its checks under Wine need
#   sh scripts/setup.sh web        what the browser build and its checks in Chromium need
#
# Idempotent: with everything in place it only checks.  As root it installs with apt-get and
# waits for another installer's lock instead of failing; otherwise it prints the apt-get line
# to run and stops.
set -eu

# libjack-jackd2-dev comes before libfluidsynth-dev: the JACK library that Wine's 32-bit
# packages bring and the one FluidSynth's headers ask for are then the same, so both stay.
READER="cmake ninja-build g++ pkg-config libpng-dev libgtest-dev libgmock-dev
libsdl2-dev libjack-jackd2-dev libfluidsynth-dev timgm6mb-soundfont python3"
WINDOWS="cmake make g++ libpng-dev g++-mingw-w64-i686-posix googletest wine wine32 xvfb xdotool x11-apps
x11-utils locales python3"
WEB="emscripten node-acorn nodejs chromium python3"
TEST="$READER $WINDOWS $WEB libbenchmark-dev libxxhash-dev python3-mido python3-pil fluidsynth
xvfb xdotool x11-apps x11-utils xfonts-base pcf2bdf unar p7zip-full libarchive-tools"

packages=""
needs_i386=0
[ $# -gt 0 ] || set -- test
for task in "$@"; do
  case "$task" in
    reader) packages="$packages $READER" ;;
    windows) packages="$packages $WINDOWS"; needs_i386=1 ;;
    web) packages="$packages $WEB" ;;
    test) packages="$packages $TEST"; needs_i386=1 ;;
    *) echo "setup.sh: unknown task '$task' (reader, test, windows or web)" >&2; exit 2 ;;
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

if [ -z "$missing" ]; then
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
# Wait up to ten minutes for another installer to finish rather than fail at once.
LOCK="-o DPkg::Lock::Timeout=600"
[ "$add_i386" -eq 0 ] || dpkg --add-architecture i386
# shellcheck disable=SC2086
apt-get $LOCK update -qq
# shellcheck disable=SC2086
apt-get $LOCK install -y -qq $missing
