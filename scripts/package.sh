#!/bin/sh
# Builds the Debian package of the desktop reader from the release build:
# build/package/brenvald_VERSION_ARCH.deb.  Then checks it as Debian would: lintian (no
# errors), appstreamcli validate (the metadata, without the network: its screenshots are
# where `sh scripts/web.sh` serves them), man --warnings (silent).
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh package
jobs=$(nproc 2>/dev/null || echo 2)

fail() { echo "package.sh: $*" >&2; exit 1; }

# One version everywhere: the project's, in the changelog, the manual page and the metadata.
version=$(sed -n 's/^project(brenvald VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in CMakeLists.txt's project()"
head -n 1 packaging/changelog | grep -q "^brenvald ($version) " ||
  fail "packaging/changelog does not begin with version $version"
grep -q "^\.TH BRENVALD 1 [0-9-]* \"brenvald $version\"" packaging/brenvald.1 ||
  fail "packaging/brenvald.1 does not name version $version"
grep -q "<release version=\"$version\"" packaging/example.brenvald.reader.metainfo.xml ||
  fail "the metainfo has no release $version"

cmake --preset release >/dev/null
cmake --build --preset release --target brenvald packaging_files -j "$jobs"

arch=$(dpkg --print-architecture)
out=build/package
root=$out/root
deb=$out/brenvald_${version}_$arch.deb
rm -rf "$root" "$out/shlibs" "$out"/brenvald_*.deb
mkdir -p "$root/DEBIAN" "$out/shlibs/debian"
DESTDIR="$(pwd)/$root" cmake --install build/release --prefix /usr --strip >/dev/null
find "$root" -type d -exec chmod 0755 {} +
find "$root/usr/share" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/bin/brenvald"

# The libraries it links, as dpkg-shlibdeps names their packages (it reads a control file).
printf 'Source: brenvald\n\nPackage: brenvald\nArchitecture: any\n' >"$out/shlibs/debian/control"
depends=$(cd "$out/shlibs" && dpkg-shlibdeps -O "../root/usr/bin/brenvald" | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || fail "dpkg-shlibdeps found no libraries for usr/bin/brenvald"

size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
cat >"$root/DEBIAN/control" <<EOF
Package: brenvald
Version: $version
Architecture: $arch
Maintainer: Seed 69c56156 maintainers <maintainers@users.noreply.c-seed-69c56156.example>
Installed-Size: $size
Depends: $depends
Recommends: fluid-soundfont-gm | timgm6mb-soundfont
Section: misc
Priority: optional
Description: reader of issue 7 of Brenvald, a Polish diskmag for programmers
 The December 1998 edition of Brenvald, a Polish electronic magazine for
 programmers: fifteen articles, a table of contents and the credits, a footer
 banner sweeping along a sine wave and three MIDI songs playing in a cycle,
 all compiled into one program.
 .
 It shows the issue full screen at 640 x 480 in 16-bit colour, or in a
 window, and is read with the keyboard alone.  F2 saves the article being
 read as a text file, byte for byte as the magazine shipped it (Windows-1250,
 CR LF).  The music needs a General MIDI sound font.
EOF
(cd "$root" && find usr -type f -exec md5sum {} + | LC_ALL=C sort -k 2) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null

# The checks a distribution makes.
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors in $deb"
appstreamcli validate --no-net "$root/usr/share/metainfo/example.brenvald.reader.metainfo.xml" >"$out/appstream.log" 2>&1 ||
  { cat "$out/appstream.log" >&2; fail "appstreamcli validate fails on the metainfo"; }
warnings=$(man --warnings -l "$root/usr/share/man/man1/brenvald.1.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "$warnings" >&2; fail "man --warnings is not silent on brenvald.1"; }
echo "Built $deb ($(stat -c %s "$deb") bytes): Depends: $depends"
