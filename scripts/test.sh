#!/usr/bin/env bash
# Builds the game and runs every test: the unit tests in a normal build and under
# AddressSanitizer and UBSan, the real-window tests (each on an X server of its own), the
# Windows build under Wine, the Debian package, the browser build in headless Chromium, and
# short fuzz runs. Every stage leaves JUnit files in build-results/, and the last line is the
# sum of their test cases: "tests: N passed, M failed".
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/deps.sh"
source "$root/tests/support/tally.sh"
# The first stages' packages first; the later stages' are fetched and installed beside the
# first builds, as on a new machine those installs are minutes spent mostly waiting. As a user,
# the one apt-get line for all of them, before anything runs.
later_packages=("${WINDOWS_BUILD_PACKAGES[@]}" "${WINDOWS_TEST_PACKAGES[@]}" "${DEB_PACKAGES[@]}"
    "${DEB_TEST_PACKAGES[@]}" "${WEB_BUILD_PACKAGES[@]}" "${WEB_TEST_PACKAGES[@]}")
command -v npm >/dev/null || later_packages+=(npm)
[ "$(id -u)" -eq 0 ] || ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${later_packages[@]}"
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
jobs=$(nproc)

results="$root/build-results"
rm -rf "$results"
mkdir -p "$results"
installs_log="$results/installs.log"
(
    ensure_packages "${later_packages[@]}"
    status=$?
    echo "(done $SECONDS s after the test command began)"
    exit "$status"
) >"$installs_log" 2>&1 &
installs_pid=$!
# later_installs: waits for those installs and prints what they said; a stage whose packages
# they could not install tries again itself and says why.
later_installs() {
    wait "$installs_pid" || echo "installing the later stages' packages failed; each stage tries again" >&2
    echo "== packages for the later stages, installed beside the builds"
    cat "$installs_log"
}
export BRAKKA_RESULTS="$results"
# The JUnit files each stage must leave: one that is missing or empty counts as a failure.
# Every other file a stage leaves in build-results/ is counted too.
expected=()
timings=()

# stage NAME COMMAND...: runs one stage and says how long it took.
stage() {
    local name="$1" begin=$SECONDS took
    shift
    echo "== $name"
    "$@"
    took=$((SECONDS - begin))
    timings+=("$(printf '%-58s %2d min %2d s' "$name" $((took / 60)) $((took % 60)))")
    echo "== $name: $((took / 60)) min $((took % 60)) s"
}

# build DIR CMAKE_ARGS...
build() {
    local dir="$1"
    shift
    cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null && cmake --build "$dir" -j "$jobs"
}

# tests_of RESULT BUILD_DIR [CMAKE_ARGS...] -- CTEST_ARGS...: builds, then runs ctest with its
# JUnit file in RESULT.xml; a failed build leaves a file of one failure.
tests_of() {
    local result="$results/$1.xml" dir="$2" cmake_args=()
    shift 2
    expected+=("$result")
    while [ "$1" != -- ]; do
        cmake_args+=("$1")
        shift
    done
    shift
    if build "$dir" "${cmake_args[@]}"; then
        ctest --test-dir "$dir" --output-on-failure --output-junit "$result" "$@"
    else
        echo "the build in $dir failed" >&2
        junit_failure "$result" "build in $dir"
    fi
}

normal=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRAKKA_BACKEND=sdl -DBRAKKA_TESTS=ON)
stage "normal build, unit tests" tests_of unit "$root/build" "${normal[@]}" -- -L unit -j "$jobs"

sanitized=(-DCMAKE_BUILD_TYPE=Debug -DBRAKKA_SANITIZE=ON -DBRAKKA_BACKEND=headless)
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    stage "AddressSanitizer and UBSan build, unit tests" tests_of asan "$root/build-asan" \
    "${sanitized[@]}" -- -L unit -j "$jobs"

# Each window test starts its own X server (tests/support/x_session.sh), so they run side by
# side and none sees another's windows or keys; half the cores keeps their frames on time.
stage "real-window tests" env -u DISPLAY SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" \
    ctest --test-dir "$root/build" --output-on-failure -L window -j $(((jobs + 1) / 2)) \
    --output-junit "$results/window.xml"
expected+=("$results/window.xml")

later_installs
stage "Windows: cross-built, unit tests, replays, the game and its installer under Wine" \
    bash "$root/scripts/build-windows.sh" --test
expected+=("$results/windows-unit.xml" "$results/windows-window.xml")

stage "the Debian package" bash "$root/scripts/test-deb.sh"
expected+=("$results/deb.xml")

stage "the browser: the Node build's tests and replays, the page in Chromium, Firefox and WebKit" \
    bash "$root/scripts/test-web.sh"
expected+=("$results/web-node.xml" "$results"/web-{page,touch,site}-{chromium,firefox,webkit}.xml
    "$results"/web-replay-{chromium,firefox,webkit}.xml)

fuzz_targets=(fuzz_image fuzz_sound fuzz_page_sound fuzz_high_score fuzz_replay_script
              fuzz_replay_file)
fuzz_build() {
    expected+=("$results/fuzz.xml")
    if cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DBRAKKA_FUZZ=ON -DBRAKKA_SANITIZE=ON -DBRAKKA_BACKEND=headless -DBRAKKA_TESTS=OFF \
            -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null &&
        cmake --build "$root/build-fuzz" -j "$jobs" --target "${fuzz_targets[@]}"; then
        ctest --test-dir "$root/build-fuzz/fuzz" --output-on-failure -L unit -j "$jobs" \
            --output-junit "$results/fuzz.xml"
    else
        echo "fuzz build failed" >&2
        junit_failure "$results/fuzz.xml" "fuzz build"
    fi
}
stage "fuzz targets, a short run of each (clang, libFuzzer, AddressSanitizer and UBSan)" fuzz_build

echo
echo "the slowest tests:"
junit_times "$results"/*.xml | sort -rn | head -n 12 | awk '{ t = $1; $1 = ""; printf "%8.1f s %s\n", t, $0 }'
echo
printf '%s\n' "${timings[@]}"
mapfile -t counted < <(results_files "$results" "${expected[@]}")
say_tally "" "${counted[@]}"
