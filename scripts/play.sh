#!/usr/bin/env bash
# Builds the game in Release and starts it in its run folder, where its data files lie.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/deps.sh"
ensure_packages "${BUILD_PACKAGES[@]}"
cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRAKKA_BACKEND=sdl -DBRAKKA_TESTS=OFF >/dev/null
cmake --build "$root/build-release" --target brakka run_data
cd "$root/build-release/run"
exec ./brakka
