#!/usr/bin/env bash
# The browser build's tests: builds build-web/ (scripts/build-web.sh), runs the unit tests and
# the golden replays under Node (the PNG fixture table through stb_image, and every replay's
# trace byte for byte the Linux one), then the page tests in each of the three engines players
# use, Debian's Chromium, Firefox ESR and WebKitGTK (tests/web/engines.js), each engine's
# programs side by side. The last line is "web tests: N passed, M failed[, K not run]"; the exit
# status is non-zero on any failure.
# BRAKKA_KEEP_WORK=DIR keeps the page tests' screenshots (title, round, game over, dialog, the
# load failure message, the end page) there, a folder an engine; the touch tests' screenshots of each phone and
# tablet are kept in build-web/touch-shots/.
# --page-only skips the Node tests, for a repeated run of the page tests; --only TEXT runs only
# the page checks whose name holds TEXT (and no Node test), from a fresh clone as well;
# --junit-files prints the JUnit files a whole run writes, and does nothing else.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/deps.sh"
source "$root/tests/support/tally.sh"
source "$root/tests/support/retries.sh"
node_tests=1
only=""
junit_files=0
case "${1:-}" in
    "") ;;
    --junit-files) junit_files=1 ;;
    --page-only) node_tests=0 ;;
    --only)
        node_tests=0
        only="${2:?usage: test-web.sh [--page-only | --only TEXT | --junit-files]}"
        ;;
    *)
        echo "usage: test-web.sh [--page-only | --only TEXT | --junit-files]" >&2
        exit 2
        ;;
esac
build="$root/build-web"
# The JUnit files this stage writes, named here alone; --junit-files prints them for the test
# command, which fails on any that is missing or empty.
results="${BRAKKA_RESULTS:-$build/results}"
node_result="$results/web-node.xml"
engines=(chromium firefox webkit)
programs=(page touch site replay board)
# The page programs' JUnit files, one a program and engine: web-PROGRAM-ENGINE.xml.
page_results=()
for program in "${programs[@]}"; do
    for engine in "${engines[@]}"; do
        page_results+=("$results/web-$program-$engine.xml")
    done
done
if [ "$junit_files" -eq 1 ]; then
    printf '%s\n' "$node_result" "${page_results[@]}"
    exit 0
fi
ensure_packages "${WEB_BUILD_PACKAGES[@]}" "${WEB_TEST_PACKAGES[@]}"
mkdir -p "$results"
rm -f "$node_result" "$results"/web-page*.xml "$results"/web-touch*.xml "$results"/web-site*.xml \
    "$results"/web-replay*.xml "$results"/web-board*.xml

echo "== browser build"
if ! bash "$root/scripts/build-web.sh"; then
    echo "the browser build failed" >&2
    junit_failure "$node_result" "browser build"
    say_tally web "$node_result"
    exit 1
fi

files=("${page_results[@]}")
if [ "$node_tests" -eq 1 ]; then
    echo "== unit tests and golden replays under Node"
    ctest --test-dir "$build" --output-on-failure -j 2 --output-junit "$node_result"
    files+=("$node_result")
fi

driver="$build/driver"
ensure_page_driver "$driver" || echo "cannot install puppeteer-core" >&2
# program_site DIR: DIR made anew with the site's page, program and sounds, for a data package
# of its own.
program_site() {
    rm -rf "$1"
    mkdir -p "$1"
    cp "$build/site/index.html" "$build/site/favicon.png" "$build/site/brakka-vornathrix.js" \
        "$build/site/brakka-vornathrix.wasm" "$build/site/brakka-vornathrix-start.js" "$1/"
    cp -r "$build/site/sounds" "$1/"
}
# pack_site DIR SOURCE@/NAME...: DIR's data package, made as the build makes the site's.
pack_site() {
    local dir="$1"
    shift
    python3 "$root/kit/web/page_data.py" package \
        --packager /usr/share/emscripten/tools/file_packager.py --work "$dir.sounds" \
        "$dir/brakka-vornathrix.data" "$dir/brakka-vornathrix-data.js" "$@"
}
# site_data NAME...: a pack_site entry for each of the game's data files (the build's one list)
# but those NAMEs and the sounds, which the site keeps in sounds/.
mapfile -t data_files <"$build/data_files.txt"
site_data() {
    local f
    for f in "${data_files[@]}"; do
        [[ " $* " != *" $f "* && "$f" != *.wav ]] || continue
        echo "$root/data/$f@/$f"
    done
}
# The site once more, its data package without the glyph sheet, for the load error.
missing="$build/site-missing"
program_site "$missing"
mapfile -t entries < <(site_data vorn02.png)
pack_site "$missing" "${entries[@]}"
# And with the theme cut short, as a damaged download would leave it: the same load error, once
# the theme has come.
damaged="$build/site-damaged"
program_site "$damaged"
head -c 20000 "$build/page-sounds/vorn11.ogg" >"$damaged/sounds/vorn11.ogg"
mapfile -t entries < <(site_data)
pack_site "$damaged" "${entries[@]}"

# A new deployment of the site: the same program, other data (a vorn.dat with another high
# score), its offline worker made again as the build makes it.
rebuilt="$build/site-rebuilt"
rm -rf "$rebuilt"
cp -r "$build/site" "$rebuilt"
rm "$rebuilt/sw.js"
printf '\xd2\x04\x00\x00\x00\x00\x00\x00' >"$rebuilt/vorn.dat"
mapfile -t entries < <(site_data vorn.dat)
pack_site "$rebuilt" "${entries[@]}" "$rebuilt/vorn.dat@/vorn.dat"
rm "$rebuilt/vorn.dat"
cmake -DSITE="$rebuilt" -DTEMPLATE="$root/kit/web/sw.js" -P "$root/kit/web/site_worker.cmake"

# The world board's server, from the Linux build (the test command builds it first).
board_server="${BRAKKA_BOARD:-$root/build/run/brakka-board}"
[ -x "$board_server" ] || echo "no board server at $board_server: build build/ first" >&2

# page_program PROGRAM ENGINE ARGS...: one page program in one engine, its output and how long
# it took in its log, its checks in web-PROGRAM-ENGINE.xml.
logs="$build/page-logs"
mkdir -p "$logs"
rm -f "$logs"/*.txt
start_retry_log "$build/retries.log"
page_program() {
    local program="$1" engine="$2" begin=$SECONDS script="${1}_test.js"
    shift 2
    # The replays' program is named for what it holds, the page and replays.
    [ "$program" != replay ] || script=replay_page_test.js
    NODE_PATH="$driver/node_modules" node "$root/tests/web/$script" --engine "$engine" \
        --junit "$results/web-$program-$engine.xml" "$@" ${only:+--only "$only"} \
        >"$logs/$program-$engine.txt" 2>&1
    echo "($script in $engine: $((SECONDS - begin)) s)" >>"$logs/$program-$engine.txt"
}

# Every program in every engine side by side, each with a browser of its own (WebKit's on an X
# server of its own); their output follows in turn.
for engine in "${engines[@]}"; do
    page_program page "$engine" --site "$build/site" --missing-site "$missing" \
        --damaged-site "$damaged" --single "$build/brakka-vornathrix.html" \
        --replay "$build/brakka-replay.js" --data "$root/data" \
        ${BRAKKA_KEEP_WORK:+--keep "$BRAKKA_KEEP_WORK/$engine"} &
    page_program touch "$engine" --site "$build/site" --replay "$build/brakka-replay.js" \
        --data "$root/data" --shots "$build/touch-shots" &
    page_program site "$engine" --site "$build/site" --rebuilt-site "$rebuilt" \
        ${BRAKKA_KEEP_WORK:+--keep "$BRAKKA_KEEP_WORK/$engine"} &
    page_program replay "$engine" --site "$build/site" --replay "$build/brakka-replay.js" \
        --data "$root/data" --replays "$root/tests/replays" &
    page_program board "$engine" --site "$build/site" --board "$board_server" \
        --replay "$build/brakka-replay.js" --data "$root/data" --replays "$root/tests/replays" \
        --shots "$build/board-shots" &
done
wait
for engine in "${engines[@]}"; do
    echo "== the page in $engine"
    cat "$logs/page-$engine.txt"
    echo "== the page on emulated phones and tablets, in $engine"
    cat "$logs/touch-$engine.txt"
    echo "== the site in $engine: installing, offline, a new deployment, load failures, embedding"
    cat "$logs/site-$engine.txt"
    echo "== replays on the page in $engine: a link, a bad link, Share and Watch"
    cat "$logs/replay-$engine.txt"
    echo "== the world board on the page in $engine"
    cat "$logs/board-$engine.txt"
done

echo
say_retries web
# Each engine's checks apart, then the stage's one count.
for engine in "${engines[@]}"; do
    engine_files=()
    for f in "$results"/web-*-"$engine".xml; do
        [ ! -e "$f" ] || engine_files+=("$f")
    done
    [ ${#engine_files[@]} -eq 0 ] || say_tally "web $engine" "${engine_files[@]}" || true
done
if [ -n "$only" ]; then
    # Only the programs that had a check of that name left a file.
    files=()
    for f in "${page_results[@]}"; do
        [ ! -e "$f" ] || files+=("$f")
    done
    if [ ${#files[@]} -eq 0 ]; then
        echo "no page check is named \"$only\""
        exit 1
    fi
fi
say_tally web "${files[@]}"
