#!/usr/bin/env bash
# Fetches zlib 1.2.11's own contrib/minizip for the MinGW builds.
# No Debian package carries it built for MinGW; the npm package minizip-asm.js
# 1.0.10 ships that directory byte for byte under package/external/zlib/.
# The tarball is pinned by version and sha256 and never committed.
set -euo pipefail
dest=${1:?usage: fetch-minizip.sh DEST_DIR}
version=1.0.10
sha256=fc5ad151360f55860bc84708bba78df17194b9aa5ce06108640b1125987e0644

[ -f "$dest/unzip.c" ] && exit 0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "minizip-asm.js@$version" >/dev/null)
tarball="$work/minizip-asm.js-$version.tgz"
echo "$sha256  $tarball" | sha256sum -c --quiet -
tar -xzf "$tarball" -C "$work" package/external/zlib/contrib/minizip
mkdir -p "$dest"
cp "$work"/package/external/zlib/contrib/minizip/{unzip.c,unzip.h,zip.c,zip.h,ioapi.c,ioapi.h,iowin32.c,iowin32.h,crypt.h} "$dest/"
