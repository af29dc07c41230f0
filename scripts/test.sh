#!/usr/bin/env bash
# Builds the game and runs every test: the unit tests in a normal build and under
# AddressSanitizer and UBSan, the real-window tests (each on an X server of its own), the
# Windows build under Wine, the Debian package, the browser build (its Node tests and the page
# in Chromium, Firefox and WebKit), and short fuzz runs. Every stage leaves JUnit files in
# build-results/, and the last line is the sum of their test cases: "tests: N passed, M failed".
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/deps.sh"
source "$root/tests/support/tally.sh"
# Every window test starts an X server of its own; none may reach the one this shell runs in.
unset DISPLAY
# The first stages' packages first; the later stages' are fetched and installed beside the
# first builds, as on a new machine those installs are minutes spent mostly waiting. As a user,
# the one apt-get line for all of them, before anything runs.
later_packages=("${WINDOWS_BUILD_PACKAGES[@]}" "${WINDOWS_TEST_PACKAGES[@]}" "${DEB_PACKAGES[@]}"
    "${DEB_TEST_PACKAGES[@]}" "${WEB_BUILD_PACKAGES[@]}" "${WEB_TEST_PACKAGES[@]}"
    "${FUZZ_PACKAGES[@]}")
command -v npm >/dev/null || later_packages+=(npm)
[ "$(id -u)" -eq 0 ] || ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" \
    "${BOARD_PACKAGES[@]}" "${later_packages[@]}"
# The first builds make the board server too, and its stage runs beside the unit tests.
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${BOARD_PACKAGES[@]}"
jobs=$(nproc)

results="$root/build-results"
rm -rf "$results"
mkdir -p "$results"
export BRAKKA_RESULTS="$results"
(
    ensure_packages "${later_packages[@]}"
    status=$?
    echo "(done $SECONDS s after the test command began)"
    echo "$status" >"$results/installs.status"
) >"$results/installs.log" 2>&1 &
installer=$!

# The trees the later stages test are built one after another beside the stages before them,
# most of which wait on windows and browsers, at the lowest priority, so that no test's frame
# waits for a compiler. Each build's output is in build-results/build-NAME.log and its exit
# status in build-NAME.status; a stage waits for its build (built) before it starts.
normal=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRAKKA_BACKEND=sdl -DBRAKKA_TESTS=ON -DBRAKKA_BOARD=ON)
sanitized=(-DCMAKE_BUILD_TYPE=Debug -DBRAKKA_SANITIZE=ON -DBRAKKA_BACKEND=headless -DBRAKKA_BOARD=ON)
fuzzing=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRAKKA_FUZZ=ON -DBRAKKA_SANITIZE=ON
    -DBRAKKA_BACKEND=headless -DBRAKKA_TESTS=OFF -DCMAKE_C_COMPILER=clang
    -DCMAKE_CXX_COMPILER=clang++)
fuzz_targets=(fuzz_image fuzz_sound fuzz_page_sound fuzz_high_score fuzz_replay_script
              fuzz_replay_file)

# cmake_tree DIR CMAKE_ARGS... [-- TARGET...]: configures DIR and builds it (those targets only,
# when named).
cmake_tree() {
    local dir="$1" cmake_args=() targets=()
    shift
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        cmake_args+=("$1")
        shift
    done
    [ $# -eq 0 ] || targets=(--target "${@:2}")
    cmake -S "$root" -B "$dir" -G Ninja "${cmake_args[@]}" >/dev/null &&
        cmake --build "$dir" -j "$jobs" "${targets[@]}"
}

# build NAME COMMAND...: one build, its output and exit status kept under NAME.
build() {
    local name="$1" begin=$SECONDS
    shift
    "$@" >"$results/build-$name.log" 2>&1
    local status=$?
    echo "($((SECONDS - begin)) s)" >>"$results/build-$name.log"
    echo "$status" >"$results/build-$name.status"
}

# boost PID: every process under PID (PID itself stays as it is, and what it starts next with
# it) at normal priority; where that is not allowed, nothing changes.
boost() {
    local child
    for child in $(ps -o pid= --ppid "$1"); do
        chrt --other -p 0 "$child" 2>/dev/null
        renice -n 0 -p "$child" >/dev/null 2>&1
        ionice -c 2 -n 4 -p "$child" 2>/dev/null
        boost "$child"
    done
}

# await FILE PID: waits until FILE is there, or false once PID has ended without making it.
await() {
    while [ ! -e "$1" ]; do
        kill -0 "$2" 2>/dev/null || [ -e "$1" ] || return 1
        sleep 1 # a poll for the file, not a guess at how long it takes
    done
}

# built NAME: waits for the build NAME and says how it went; true when it succeeded. While a
# stage waits, no test runs beside the builds, so what runs under the builder is raised back to
# normal priority (boost) until the build is done.
built() {
    local status="$results/build-$1.status"
    until [ -e "$status" ]; do
        kill -0 "$builder" 2>/dev/null || [ -e "$status" ] || {
            echo 1 >"$status"
            break
        }
        boost "$builder"
        sleep 1 # a poll for the status file, not a guess at how long the build takes
    done
    if [ "$(cat "$status")" -eq 0 ]; then
        echo "-- the $1 build: done $(tail -n 1 "$results/build-$1.log")"
        return 0
    fi
    tail -n 40 "$results/build-$1.log"
    echo "the $1 build failed (build-results/build-$1.log)" >&2
    return 1
}

# later_installs: waits for the later stages' packages and prints what their install said; a
# stage whose packages it could not install tries again itself and says why.
later_installs() {
    await "$results/installs.status" "$installer" || echo 1 >"$results/installs.status"
    [ "$(cat "$results/installs.status")" -eq 0 ] ||
        echo "RETRY: the later stages' packages: installing them failed; each stage tries again" >&2
}

# tests_of RESULT BUILD TEST_DIR CTEST_ARGS...: once the build BUILD is done, ctest in TEST_DIR
# with its JUnit file RESULT; a build that failed leaves a file of one failure in its place.
tests_of() {
    local result="$1" build_name="$2" dir="$3"
    shift 3
    if built "$build_name"; then
        ctest --test-dir "$dir" --output-on-failure --output-junit "$result" "$@"
    else
        junit_failure "$result" "the $build_name build"
    fi
}

# The JUnit files every stage must leave, each as the stage names it: one that is missing or
# empty counts as a failure, and so does a file in build-results/ that no stage names; each is
# named at the end.
expected=()
timings=()

# stage NAME JUNIT_FILES COMMAND...: runs one stage and says how long it took; JUNIT_FILES, a
# line each, are the files it must leave.
stage() {
    local name="$1" begin=$SECONDS took
    local -a files
    mapfile -t files <<<"$2"
    shift 2
    if [ -z "${files[*]}" ]; then
        echo "the stage \"$name\" names no JUnit file" >&2
        files=("$results/stage-${#timings[@]}-named-no-file.xml")
    fi
    expected+=("${files[@]}")
    echo "== $name"
    "$@"
    took=$((SECONDS - begin))
    timings+=("$(printf '%-58s %2d min %2d s' "$name" $((took / 60)) $((took % 60)))")
    echo "== $name: $((took / 60)) min $((took % 60)) s"
}

# ctest_stage NAME RESULT BUILD TEST_DIR CTEST_ARGS...: a stage of one ctest run, its JUnit
# file build-results/RESULT.xml.
ctest_stage() {
    local name="$1" result="$results/$2.xml"
    shift 2
    stage "$name" "$result" tests_of "$result" "$@"
}

# script_stage NAME BUILD SCRIPT ARGS...: a stage of its own script, which names its JUnit files
# when asked with --junit-files, once the build BUILD is done (a build that failed is made again
# by the script, which says why it fails).
script_stage() {
    local name="$1" build_name="$2" script="$3"
    shift 3
    stage "$name" "$(bash "$script" --junit-files)" after_build "$build_name" bash "$script" "$@"
}
after_build() {
    built "$1"
    "${@:2}"
}

(
    # Idle priority for the processor and the disk: a test that wakes takes the processor from
    # a compiler at once, which the lowest nice alone does not promise.
    renice -n 19 -p "$BASHPID" >/dev/null
    chrt --idle -p 0 "$BASHPID"
    ionice -c 3 -p "$BASHPID"
    build asan cmake_tree "$root/build-asan" "${sanitized[@]}"
    later_installs
    build windows bash "$root/scripts/build-windows.sh" --prepare
    build driver ensure_page_driver "$root/build-web/driver"
    build web bash "$root/scripts/build-web.sh"
    build deb bash "$root/scripts/build-deb.sh"
    build fuzz cmake_tree "$root/build-fuzz" "${fuzzing[@]}" -- "${fuzz_targets[@]}"
) &
builder=$!

unit_result="$results/unit.xml"
normal_stage() {
    build normal cmake_tree "$root/build" "${normal[@]}"
    tests_of "$unit_result" normal "$root/build" -L unit -j "$jobs"
}
stage "normal build, unit tests" "$unit_result" normal_stage

# Each window test starts its own X server (tests/support/x_session.sh), so they run side by
# side and none sees another's windows or keys; half the cores keeps their frames on time.
SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" ctest_stage "real-window tests" window normal \
    "$root/build" -L window -j $(((jobs + 1) / 2))

ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest_stage "AddressSanitizer and UBSan build, unit tests" asan asan "$root/build-asan" \
    -L unit -j "$jobs"

# The world board server: its store on every engine, its API, the records it refuses, a kill amid
# a stream of records and a full disk; in the normal build and under the sanitizers.
board_stage() {
    tests_of "$results/board.xml" normal "$root/build" -L board -j 4
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        tests_of "$results/board-asan.xml" asan "$root/build-asan" -L board -j 4
}
stage "the world board server: store, API, refused records, faults (also sanitized)" \
    "$results/board.xml
$results/board-asan.xml" board_stage

later_installs
echo "== packages for the later stages, installed beside the builds"
cat "$results/installs.log"

script_stage "Windows: cross-built, unit tests, replays, the game and its installer under Wine" \
    windows "$root/scripts/build-windows.sh" --test
script_stage "the browser: the Node build's tests and replays, the page in Chromium, Firefox and WebKit" \
    web "$root/scripts/test-web.sh"
script_stage "the Debian package" deb "$root/scripts/test-deb.sh"
ctest_stage "fuzz targets, a short run of each (clang, libFuzzer, AddressSanitizer and UBSan)" \
    fuzz fuzz "$root/build-fuzz/fuzz" -L unit -j "$jobs"

echo
echo "the slowest tests:"
junit_times "$results"/*.xml | sort -rn | head -n 12 | awk '{ t = $1; $1 = ""; printf "%8.1f s %s\n", t, $0 }'
echo
printf '%s\n' "${timings[@]}"
echo "built beside the stages:"
for name in asan windows driver web deb fuzz; do
    printf '  %-56s %s\n' "$name" "$(tail -n 1 "$results/build-$name.log" 2>/dev/null)"
done
say_results "$results" "${expected[@]}"
