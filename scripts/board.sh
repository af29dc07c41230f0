#!/usr/bin/env bash
# Builds the world board server (and the browser version when needed) and starts a board on
# this computer only (127.0.0.1): SQLite in build-board/state/board.db, the game's page served
# from the same origin, so its Board reads and sends there. PORT (8787) picks the port; Ctrl+C
# stops it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/deps.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${BOARD_PACKAGES[@]}"
port="${PORT:-8787}"
build="$root/build-board"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRAKKA_BACKEND=headless \
    -DBRAKKA_TESTS=OFF -DBRAKKA_BOARD=ON >/dev/null
cmake --build "$build" --target brakka-board
# The site alone: the tests are not needed to play.
bash "$root/scripts/build-web.sh" web_site
mkdir -p "$build/state"
echo
echo "Open http://127.0.0.1:$port/ in a browser to play and see the board (Ctrl+C here stops it)."
exec "$build/run/brakka-board" serve --listen "127.0.0.1:$port" --db "sqlite:$build/state/board.db" \
    --site "$root/build-web/site"
