#!/usr/bin/env bash
# Measures the browser build in Debian's headless Chromium beside a floor page that only puts a
# 640x400 image on its canvas each refresh: CPU of all the browser's processes over 20 s of
# play, by keys and by touch on an emulated phone (at most 1.25x the floor's), frame pacing, the
# first frame after navigation on a first and a repeat visit, on loopback (at most 1.5x the
# floor's) and on a 1.6 Mbit/s, 150 ms network served gzipped (the title of a first visit within
# 1 s), and a repeat visit from a server 150 ms away, on the desktop and the phone, beside it a
# page that only fetches and compiles the game's program and data (what no page of this game can
# go below), the first sound after a key pressed as the title shows on that network (before
# the theme's file has come: the wait for it is counted in), and every file a first visit
# loads, gzipped (at most 250 KiB in all); the slow-link figures also beside what the build
# before the page was made lighter measured, and the lighter one whose sounds came in its data. Builds build-web/site first. The
# last line is "bench: N passed, M failed". BENCH_PLAY_SECONDS (20) the measured stretch of
# play; BENCH_CPU_RUNS (5) the runs of it, page and floor in turn, whose medians the CPU rows
# give. BENCH_ONLY (play, load, sound or weight) runs one part alone.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/deps.sh"
ensure_packages "${WEB_BUILD_PACKAGES[@]}" "${WEB_TEST_PACKAGES[@]}"
build="$root/build-web"
bash "$root/scripts/build-web.sh" web_site web_single_page >/dev/null || {
    echo "bench: the browser build failed" >&2
    exit 1
}
driver="$build/driver"
ensure_page_driver "$driver" || {
    echo "bench: cannot install puppeteer-core" >&2
    exit 1
}
NODE_PATH="$driver/node_modules" exec node "$root/bench/web_bench.js" --site "$build/site" \
    --single "$build/brakka-vornathrix.html" --chromium "$(command -v chromium)" \
    --seconds "${BENCH_PLAY_SECONDS:-20}" --cpu-runs "${BENCH_CPU_RUNS:-5}" \
    ${BENCH_ONLY:+--only "$BENCH_ONLY"}
