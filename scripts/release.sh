#!/usr/bin/env bash
# Makes every download of one version into dist/, from a clean tree: the Debian package, the
# Windows zip and installer, and the web site (as a zip of the folder to serve) with its
# single-file page, each named with the version of the CMake project, and SHA256SUMS over them.
#
# usage: release.sh [--allow-dirty]   (a tree with changes not committed is refused)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
source scripts/deps.sh
ensure_packages git zip
if [ "${1:-}" != "--allow-dirty" ] && [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "release.sh: the tree has changes not committed; commit them or pass --allow-dirty" >&2
    exit 1
fi
version="$(sed -n 's/^project(BrakkaVornathrix VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)"
[ -n "$version" ] || { echo "release.sh: no VERSION in CMakeLists.txt's project()" >&2; exit 1; }
# Every date inside the files is the last commit's (or SOURCE_DATE_EPOCH's, where it is set),
# so the same commit gives the same bytes.
SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}"
export SOURCE_DATE_EPOCH
dist="$root/dist"
# The Windows zip and installer made afresh, the installer from the zip's folder.
rm -rf "$dist" build-deb build-windows/zip build-windows/brakka-vornathrix-windows.zip \
    build-windows/brakka-vornathrix-windows-setup.exe build-web/site
mkdir -p "$dist"

echo "== Debian package $version"
deb="$(bash scripts/build-deb.sh | tail -n 1)"
cp "$deb" "$dist/"

echo "== Windows zip and installer $version"
bash scripts/build-windows.sh
cp build-windows/brakka-vornathrix-windows.zip "$dist/brakka-vornathrix-$version-windows.zip"
cp build-windows/brakka-vornathrix-windows-setup.exe \
    "$dist/brakka-vornathrix-$version-windows-setup.exe"

echo "== web site $version"
bash scripts/build-web.sh
# Files in a fixed order with the commit's date and no extra fields: the zip's bytes are the
# files' alone.
(cd build-web && find site -type f | LC_ALL=C sort >site.list &&
    xargs -a site.list env TZ=UTC touch -d "@$SOURCE_DATE_EPOCH" &&
    env TZ=UTC zip -q -X -D -9 "$dist/brakka-vornathrix-$version-web.zip" -@ <site.list)
cp build-web/brakka-vornathrix.html "$dist/brakka-vornathrix-$version.html"

(cd "$dist" && sha256sum -- * >SHA256SUMS)
echo "== dist/"
cat "$dist/SHA256SUMS"
