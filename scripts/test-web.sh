#!/usr/bin/env bash
# The browser build's tests: builds build-web/ (scripts/build-web.sh), runs the unit tests and
# the golden replays under Node (the PNG fixture table through stb_image, and every replay's
# trace byte for byte the Linux one), then the page tests in Debian's headless Chromium driven
# by puppeteer-core from npm. The last line is "web tests: N passed, M failed"; the exit status
# is non-zero on any failure.
# BRAKKA_KEEP_WORK=DIR keeps the page tests' screenshots (title, round, game over, dialog, the
# load failure message, the end page) there.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/deps.sh"
ensure_packages "${WEB_BUILD_PACKAGES[@]}" "${WEB_TEST_PACKAGES[@]}"
build="$root/build-web"

passed=0
failed=0
status=0
# add_counts PASSED FAILED: adds a runner's figures to the totals.
add_counts() {
    passed=$((passed + $1))
    failed=$((failed + $2))
    [ "$2" -eq 0 ] || status=1
}

echo "== browser build"
if ! bash "$root/scripts/build-web.sh"; then
    echo "the browser build failed" >&2
    echo "web tests: $passed passed, $((failed + 1)) failed"
    exit 1
fi

echo "== unit tests and golden replays under Node"
log="$(mktemp)"
ctest --test-dir "$build" --output-on-failure -j 2 2>&1 | tee "$log"
total=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2/p' "$log" | tail -1)
bad=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -1)
rm -f "$log"
if [ -z "$total" ]; then
    echo "ctest in $build ran no test" >&2
    add_counts 0 1
else
    add_counts $((total - bad)) "$bad"
fi

echo "== the page in headless Chromium"
driver="$build/driver"
ensure_page_driver "$driver" || echo "cannot install puppeteer-core" >&2
# The site once more, its data package without the glyph sheet, for the load error.
missing="$build/site-missing"
rm -rf "$missing"
mkdir -p "$missing"
cp "$build/site/index.html" "$build/site/favicon.png" "$build/site/brakka-vornathrix.js" \
    "$build/site/brakka-vornathrix.wasm" "$build/site/brakka-vornathrix-start.js" "$missing/"
preloads=()
for f in vorn01.png vorn11.wav vorn12.wav vorn13.wav vorn14.wav vorn.dat; do
    preloads+=("$root/data/$f@/$f")
done
(cd "$missing" && python3 /usr/share/emscripten/tools/file_packager.py brakka-vornathrix.data \
    --preload "${preloads[@]}" --js-output=brakka-vornathrix-data.js --no-node 2>&1 |
    grep -v "Remember to build the main file" || true)

# A new deployment of the site: the same program, other data (a vorn.dat with another high
# score), its offline worker made again as the build makes it.
rebuilt="$build/site-rebuilt"
rm -rf "$rebuilt"
cp -r "$build/site" "$rebuilt"
rm "$rebuilt/sw.js"
printf '\xd2\x04\x00\x00\x00\x00\x00\x00' >"$rebuilt/vorn.dat"
preloads=()
for f in vorn01.png vorn02.png vorn11.wav vorn12.wav vorn13.wav vorn14.wav; do
    preloads+=("$root/data/$f@/$f")
done
(cd "$rebuilt" && python3 /usr/share/emscripten/tools/file_packager.py brakka-vornathrix.data \
    --preload "${preloads[@]}" vorn.dat@/vorn.dat --js-output=brakka-vornathrix-data.js \
    --no-node 2>&1 | grep -v "Remember to build the main file" || true)
rm "$rebuilt/vorn.dat"
cmake -DSITE="$rebuilt" -DTEMPLATE="$root/kit/web/sw.js" -P "$root/kit/web/site_worker.cmake"

# page_runner SCRIPT ARGS...: runs a page test file and adds its "page tests: N passed, M
# failed" line to the totals.
page_runner() {
    local script="$1"
    shift
    local log
    log="$(mktemp)"
    NODE_PATH="$driver/node_modules" node "$root/tests/web/$script" "$@" 2>&1 | tee "$log"
    local got_passed got_failed
    got_passed=$(sed -n 's/^page tests: \([0-9]*\) passed, \([0-9]*\) failed$/\1/p' "$log")
    got_failed=$(sed -n 's/^page tests: \([0-9]*\) passed, \([0-9]*\) failed$/\2/p' "$log")
    rm -f "$log"
    if [ -z "$got_passed" ]; then
        echo "$script did not finish" >&2
        add_counts 0 1
    else
        add_counts "$got_passed" "$got_failed"
    fi
}

log="$(mktemp)"
NODE_PATH="$driver/node_modules" node "$root/tests/web/page_test.js" --site "$build/site" \
    --missing-site "$missing" --single "$build/brakka-vornathrix.html" \
    --replay "$build/brakka-replay.js" --data "$root/data" --chromium "$(command -v chromium)" \
    ${BRAKKA_KEEP_WORK:+--keep "$BRAKKA_KEEP_WORK"} 2>&1 | tee "$log"
page_passed=$(sed -n 's/^page tests: \([0-9]*\) passed, \([0-9]*\) failed$/\1/p' "$log")
page_failed=$(sed -n 's/^page tests: \([0-9]*\) passed, \([0-9]*\) failed$/\2/p' "$log")
rm -f "$log"
if [ -z "$page_passed" ]; then
    echo "the page tests did not finish" >&2
    add_counts 0 1
else
    add_counts "$page_passed" "$page_failed"
fi

echo "== the site: installing, offline, a new deployment, load failures, embedding"
page_runner site_test.js --site "$build/site" --rebuilt-site "$rebuilt" \
    --chromium "$(command -v chromium)" ${BRAKKA_KEEP_WORK:+--keep "$BRAKKA_KEEP_WORK"}

echo
echo "web tests: $passed passed, $failed failed"
exit $status
