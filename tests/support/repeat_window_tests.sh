#!/usr/bin/env bash
# A hand-run tool: runs one real-window stage many times in a row and prints each test's failures,
# to show the window tests do not flake, on an idle machine and on a busy one.
#
# usage: repeat_window_tests.sh STAGE RUNS [NAME]
#   STAGE linux  ctest -L window in build/ (each test on its own X server)
#         wine   the Windows game's window tests under Wine (scripts/build-windows.sh --test window)
#         deb    the package's window test on the package unpacked from build-deb/
#         web    the page tests of scripts/test-web.sh
#   NAME   a name for the series (default STAGE): its JUnit files and logs go to
#          build-repeat/NAME/RUN/.
#        repeat_window_tests.sh table NAME
#   prints each test's failures over a series already run.
#        repeat_window_tests.sh busy
#   keeps the machine busy until stopped: a sanitizer build of the game from scratch, over and
#   over, on every core, in build-busy/.
# Build the stages first (scripts/test.sh does). Several series may run side by side: each
# window test has an X server of its own; only the Wine stage must run alone.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/tests/support/tally.sh"

if [ "${1:-}" = busy ]; then
    while :; do
        rm -rf "$root/build-busy"
        cmake -S "$root" -B "$root/build-busy" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
            -DBRAKKA_SANITIZE=ON -DBRAKKA_BACKEND=headless >/dev/null &&
            cmake --build "$root/build-busy" -j "$(nproc)" >/dev/null
    done
fi

# failures_table SERIES_DIR: each test's runs and failures over the series, from its JUnit files.
failures_table() {
    junit_results "$1"/*/*.xml | awk '$1 == "-" { next } { passed = $1; sub(/^[01] /, ""); runs[$0]++
        bad[$0] += 1 - passed } END { for (t in runs)
        printf "%-60s %3d runs %3d failed\n", t, runs[t], bad[t] }' | sort
}

if [ "${1:-}" = table ]; then
    failures_table "$root/build-repeat/${2:?usage: repeat_window_tests.sh table NAME}"
    exit 0
fi

stage="${1:?usage: repeat_window_tests.sh STAGE RUNS [NAME]}"
runs="${2:?usage: repeat_window_tests.sh STAGE RUNS [NAME]}"
series="$root/build-repeat/${3:-$stage}"
rm -rf "$series"
mkdir -p "$series"

# deb_window_test DIR: the package's window test once, as a JUnit file in DIR.
deb_window_test() {
    local unpacked="$1/root" deb
    deb="$(ls "$root"/build-deb/brakka-vornathrix_*.deb | head -n 1)"
    mkdir -p "$unpacked" && dpkg -x "$deb" "$unpacked" || return 1
    junit_cases=()
    if "$root/tests/package/unpacked_game.sh" "$unpacked/usr/games/brakka-vornathrix" \
        "$root/build-deb/run/brakka-replay" "$unpacked/usr/share/games/brakka-vornathrix"; then
        junit_case unpacked_game 1
    else
        junit_case unpacked_game 0
    fi
    rm -rf "$unpacked"
    junit_save "$1/deb.xml" deb
}

# run_once DIR: the stage once, leaving its JUnit files in DIR.
run_once() {
    case "$stage" in
        linux) env -u DISPLAY ctest --test-dir "$root/build" --output-on-failure -L window \
            -j "$((($(nproc) + 1) / 2))" --output-junit "$1/window.xml" ;;
        wine) BRAKKA_RESULTS="$1" bash "$root/scripts/build-windows.sh" --test window ;;
        deb) deb_window_test "$1" ;;
        web) BRAKKA_RESULTS="$1" bash "$root/scripts/test-web.sh" --page-only ;;
        *)
            echo "unknown stage $stage" >&2
            exit 2
            ;;
    esac
}

load() { cut -d' ' -f1-3 /proc/loadavg; }
for ((run = 1; run <= runs; run++)); do
    dir="$series/$run"
    mkdir -p "$dir"
    begin=$SECONDS
    before="$(load)"
    run_once "$dir" >"$dir/log.txt" 2>&1
    read -r passed failed _ < <(tally "$dir"/*.xml)
    echo "run $run: $passed passed, $failed failed, $((SECONDS - begin)) s, load $before -> $(load)" |
        tee -a "$series/runs.txt"
done

echo "test failures over $runs runs of $stage:"
failures_table "$series" | tee "$series/table.txt"
