#!/bin/sh
# Makes the Wine prefix the Windows tests run in, from nothing, once per test run:
#
#   prefix.sh PREFIX
#
# beside it the Polish and English locales the tests run in (made with localedef, so that the
# machine's own locales need not have them), then the prefix by wineboot in the Polish one, with Wine's
# Direct3D renderer set to gdi (the default GL renderer paints the exit question black and
# gives the screen wrong colours while the box is open).
set -eu
prefix=$1
base=$(dirname "$prefix")
mkdir -p "$base"
locales="$base/locale"
# Polish, and English for the tests of what Windows in another language shows (code page 1252).
for locale in pl_PL en_US; do
  if [ ! -f "$locales/$locale.UTF-8/LC_CTYPE" ]; then
    mkdir -p "$locales"
    # localedef warns about the locale source and still makes it; only a missing result fails.
    localedef -i $locale -f UTF-8 "$locales/$locale.UTF-8" 2>/dev/null || true
    if [ ! -f "$locales/$locale.UTF-8/LC_CTYPE" ]; then
      echo "prefix.sh: localedef could not make $locale.UTF-8 (Debian's locales package has its sources)" >&2
      exit 1
    fi
  fi
done
export LOCPATH="$locales" LANG=pl_PL.UTF-8 LC_ALL=pl_PL.UTF-8 WINEPREFIX="$prefix" WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
[ ! -d "$prefix" ] || { wineserver -k 2>/dev/null || true; rm -rf "$prefix"; }
wineboot -i 2>/dev/null
wine reg add 'HKCU\Software\Wine\Direct3D' /v renderer /t REG_SZ /d gdi /f >/dev/null 2>&1
wineserver -w
if ! grep -q '"renderer"="gdi"' "$prefix/user.reg"; then
  echo "prefix.sh: the Direct3D renderer is not set in $prefix/user.reg" >&2
  exit 1
fi
if [ ! -d "$prefix/drive_c/windows/temp" ]; then
  echo "prefix.sh: wineboot made no $prefix/drive_c/windows/temp" >&2
  exit 1
fi
echo "Wine prefix $prefix made"
