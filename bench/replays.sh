#!/usr/bin/env bash
# The golden replays of tests/replays: each one's size in bytes, its link's length and how many
# frames a second --verify plays it at. Builds in Release in build-bench.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRAKKA_BACKEND=sdl \
    -DBRAKKA_TESTS=ON > /dev/null
cmake --build "$build" -j 2 --target brakka_replay_bench > /dev/null
"$build/run/brakka_replay_bench" "$root"/tests/replays/*.rep
