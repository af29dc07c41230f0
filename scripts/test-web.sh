#!/usr/bin/env bash
# The browser build's tests: builds build-web/ (scripts/build-web.sh), runs the unit tests and
# the golden replays under Node (the PNG fixture table through stb_image, and every replay's
# trace byte for byte the Linux one), then the page tests in Debian's headless Chromium driven
# by puppeteer-core from npm. The last line is "web tests: N passed, M failed"; the exit status
# is non-zero on any failure.
# BRAKKA_KEEP_WORK=DIR keeps the page tests' screenshots (title, round, game over, dialog) there.
# --page-only skips the Node tests, for a repeated run of the page tests.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/deps.sh"
source "$root/tests/support/tally.sh"
ensure_packages "${WEB_BUILD_PACKAGES[@]}" "${WEB_TEST_PACKAGES[@]}"
build="$root/build-web"

results="${BRAKKA_RESULTS:-$build/results}"
mkdir -p "$results"
node_result="$results/web-node.xml"
page_result="$results/web-page.xml"
rm -f "$node_result" "$page_result"

echo "== browser build"
if ! bash "$root/scripts/build-web.sh"; then
    echo "the browser build failed" >&2
    junit_failure "$node_result" "browser build"
    say_tally web "$node_result"
    exit 1
fi

files=("$page_result")
if [ "${1:-}" != --page-only ]; then
    echo "== unit tests and golden replays under Node"
    ctest --test-dir "$build" --output-on-failure -j 2 --output-junit "$node_result"
    files+=("$node_result")
fi

echo "== the page in headless Chromium"
driver="$build/driver"
ensure_page_driver "$driver" || echo "cannot install puppeteer-core" >&2
# The site once more, its data package without the glyph sheet, for the load error.
missing="$build/site-missing"
rm -rf "$missing"
mkdir -p "$missing"
cp "$build/site/index.html" "$build/site/favicon.png" "$build/site/brakka-vornathrix.js" \
    "$build/site/brakka-vornathrix.wasm" "$missing/"
preloads=()
for f in vorn01.png vorn11.wav vorn12.wav vorn13.wav vorn14.wav vorn.dat; do
    preloads+=("$root/data/$f@/$f")
done
(cd "$missing" && python3 /usr/share/emscripten/tools/file_packager.py brakka-vornathrix.data \
    --preload "${preloads[@]}" --js-output=brakka-vornathrix-data.js --no-node 2>&1 |
    grep -v "Remember to build the main file" || true)

NODE_PATH="$driver/node_modules" node "$root/tests/web/page_test.js" --site "$build/site" \
    --missing-site "$missing" --single "$build/brakka-vornathrix.html" \
    --replay "$build/brakka-replay.js" --data "$root/data" --chromium "$(command -v chromium)" \
    --junit "$page_result" ${BRAKKA_KEEP_WORK:+--keep "$BRAKKA_KEEP_WORK"}

echo
say_tally web "${files[@]}"
