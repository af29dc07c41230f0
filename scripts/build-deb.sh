#!/usr/bin/env bash
# Builds the Debian package of the game into build-deb/ and prints its path on the last line.
#
# The program is built in Release with Debian's own hardening flags (dpkg-buildflags) and laid
# out as a Debian game (BRAKKA_DEB=ON); cpack makes the package from the install rules.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/deps.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${BOARD_PACKAGES[@]}" "${DEB_PACKAGES[@]}"
build="$root/build-deb"

eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRAKKA_BACKEND=sdl \
    -DBRAKKA_TESTS=OFF -DBRAKKA_DEB=ON \
    -DCMAKE_C_FLAGS="$CPPFLAGS $CFLAGS" -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" \
    -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >/dev/null
cmake --build "$build" -j 2
rm -f "$build"/brakka-vornathrix_*.deb
(cd "$build" && cpack -G DEB >cpack.log) || {
    cat "$build/cpack.log"
    exit 1
}
ls "$build"/brakka-vornathrix_*.deb
