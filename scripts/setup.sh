#!/bin/sh
# Installs the Debian packages the build, the tests and the reader need, when any is missing.
# Idempotent: with everything in place it only checks.  As root it installs with apt-get;
# otherwise it prints the apt-get line to run and stops.
set -eu

PACKAGES="cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev libpng-dev
libsdl2-dev libfluidsynth-dev fluidsynth timgm6mb-soundfont python3 python3-mido python3-pil
g++-mingw-w64-i686-posix xvfb xdotool x11-apps x11-utils xfonts-base pcf2bdf unar p7zip-full libarchive-tools"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -z "$missing" ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "These Debian packages are missing:$missing" >&2
  echo "Install them with:" >&2
  echo "  sudo apt-get install -y$missing" >&2
  exit 1
fi

echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# shellcheck disable=SC2086
apt-get install -y -qq $missing
