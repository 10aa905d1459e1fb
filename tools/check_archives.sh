#!/bin/sh
# Check a stored RAR archive with readers that share no code with make_rar.py.
#
#   check_archives.sh ARCHIVE SRCDIR...
#
# 1. lsar -t (unar) and 7z t (p7zip) must test every entry as sound; both verify
#    the header CRCs and the CRC32 of every file.
# 2. bsdtar -xf must extract exactly the files found below the SRCDIRs (path below
#    its SRCDIR = name in the archive) and each extracted file must equal its source.
# 3. The archive must be exactly 7 + 13 + sum(32 + len(name) + size) + 7 bytes, i.e.
#    hold nothing but stored entries.
# Exit status 1 with a message naming the archive and the fault on any failure.

set -u
if [ $# -lt 2 ]; then
    echo "usage: check_archives.sh ARCHIVE SRCDIR..." >&2
    exit 2
fi
archive=$1
shift
name=$(basename "$archive")
fail() {
    echo "$name: $*" >&2
    exit 1
}
[ -f "$archive" ] || fail "no such archive"
for dir in "$@"; do
    [ -d "$dir" ] || fail "source folder $dir does not exist"
done
for tool in lsar 7z bsdtar cmp; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed (unar, p7zip-full, libarchive-tools)"
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM

# 1. integrity, reader by reader
if ! lsar -t "$archive" >"$tmp/lsar.txt" 2>&1; then
    cat "$tmp/lsar.txt" >&2
    fail "lsar -t reports errors"
fi
if grep -v ' 0 failed\.$' "$tmp/lsar.txt" | grep -qiE 'fail|error|damage|corrupt'; then
    cat "$tmp/lsar.txt" >&2
    fail "lsar -t reports a failed entry"
fi
if ! 7z t "$archive" >"$tmp/7z.txt" 2>&1 || ! grep -q '^Everything is Ok' "$tmp/7z.txt"; then
    cat "$tmp/7z.txt" >&2
    fail "7z t reports errors"
fi

# 2. contents, byte for byte
mkdir "$tmp/out" "$tmp/src"
bsdtar -xf "$archive" -C "$tmp/out" 2>"$tmp/bsdtar.txt" || {
    cat "$tmp/bsdtar.txt" >&2
    fail "bsdtar cannot extract it"
}
: >"$tmp/expected"
for dir in "$@"; do
    (cd "$dir" && find . -type f | sed 's|^\./||') | while IFS= read -r rel; do
        if [ -e "$tmp/src/$rel" ]; then
            echo "$rel" >>"$tmp/dupes"
        fi
        mkdir -p "$tmp/src/$(dirname "$rel")"
        cp "$dir/$rel" "$tmp/src/$rel"
        echo "$rel" >>"$tmp/expected"
    done
done
[ -s "$tmp/dupes" ] 2>/dev/null && fail "more than one source folder holds $(head -n 1 "$tmp/dupes")"
sort "$tmp/expected" -o "$tmp/expected"
(cd "$tmp/out" && find . -type f | sed 's|^\./||' | sort) >"$tmp/got"
if ! cmp -s "$tmp/expected" "$tmp/got"; then
    echo "files in the sources but not in the archive:" >&2
    comm -23 "$tmp/expected" "$tmp/got" | sed 's/^/  /' >&2
    echo "files in the archive but not in the sources:" >&2
    comm -13 "$tmp/expected" "$tmp/got" | sed 's/^/  /' >&2
    fail "the archive does not hold exactly the source files"
fi
total=27
while IFS= read -r rel; do
    cmp -s "$tmp/src/$rel" "$tmp/out/$rel" || fail "$rel differs from its source"
    size=$(wc -c <"$tmp/src/$rel")
    total=$((total + 32 + ${#rel} + size))
done <"$tmp/got"

# 3. nothing but stored entries
actual=$(wc -c <"$archive")
[ "$actual" -eq "$total" ] || fail "$actual bytes, but stored entries for these files make $total"

count=$(wc -l <"$tmp/got")
echo "$name: ok, $actual bytes, $count files (lsar -t, 7z t, bsdtar -x)"
