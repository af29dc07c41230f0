#!/usr/bin/env bash
# Builds the game for the browser with Debian's Emscripten into build-web/: site/ (the page,
# its .js, .wasm and .data files and the favicon), brakka-vornathrix.html (all of it in one
# file that opens from disk), and brakka-replay.js with the unit tests for Node.
# usage: build-web.sh [TARGET...]  (everything by default; web_site for the site alone)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/deps.sh"
ensure_packages "${WEB_BUILD_PACKAGES[@]}"
build="$root/build-web"
# emcc's optimiser needs Debian's acorn, which lives outside node's own search path.
export NODE_PATH=/usr/share/nodejs
# Node runs the headless programs and tests; the single-file build needs no flag to load them.
cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)" \
    -DCMAKE_BUILD_TYPE=Release -DBRAKKA_BACKEND=web -DBRAKKA_TESTS=ON >/dev/null
cmake --build "$build" -j 2 ${1:+--target "$@"}
