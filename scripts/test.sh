#!/usr/bin/env bash
# Builds the game and runs every test: the unit tests in a normal build and under
# AddressSanitizer and UBSan, the real-window tests under Xvfb, the Windows build under Wine,
# the Debian package, the browser build in headless Chromium, and short fuzz runs.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/deps.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
jobs=$(nproc)

passed=0
failed=0
status=0

# run_ctest DIR ARGS...: runs ctest and adds its counts to the totals.
run_ctest() {
    local dir="$1"
    shift
    local log
    log="$(mktemp)"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@" 2>&1 | tee "$log"
    local code=${PIPESTATUS[0]}
    local total bad
    total=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2/p' "$log" | tail -1)
    bad=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -1)
    rm -f "$log"
    if [ -z "$total" ]; then
        echo "ctest in $dir ran no test" >&2
        failed=$((failed + 1))
        status=1
        return
    fi
    passed=$((passed + total - bad))
    failed=$((failed + bad))
    if [ "$code" -ne 0 ]; then
        status=1
    fi
}

build() {
    local dir="$1"
    shift
    cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null && cmake --build "$dir" -j "$jobs"
}

echo "== normal build"
if build "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRAKKA_BACKEND=sdl -DBRAKKA_TESTS=ON; then
    run_ctest "$root/build" -L unit
else
    echo "normal build failed" >&2
    failed=$((failed + 1))
    status=1
fi

echo "== AddressSanitizer and UBSan build"
if build "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DBRAKKA_SANITIZE=ON -DBRAKKA_BACKEND=headless; then
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        run_ctest "$root/build-asan" -L unit
else
    echo "sanitizer build failed" >&2
    failed=$((failed + 1))
    status=1
fi

echo "== real-window tests under Xvfb"
if [ -x "$root/build/run/brakka" ]; then
    display=":$((90 + RANDOM % 100))"
    Xvfb "$display" -screen 0 1024x768x24 -noreset -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
        DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && break
        sleep 0.1
    done
    DISPLAY="$display" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" run_ctest "$root/build" -L window -j 1
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
else
    failed=$((failed + 1))
    status=1
fi

# run_stage NAME COMMAND...: a stage that tallies its own tests on its last line as
# "NAME tests: N passed, M failed"; its counts join the totals.
run_stage() {
    local name="$1"
    shift
    local log
    log="$(mktemp)"
    "$@" 2>&1 | tee "$log"
    local code=${PIPESTATUS[0]}
    local line
    line="$(grep -E "^$name tests: [0-9]+ passed, [0-9]+ failed" "$log" | tail -1)"
    rm -f "$log"
    if [ -z "$line" ]; then
        echo "the $name stage ran no test" >&2
        failed=$((failed + 1))
        status=1
        return
    fi
    read -r _ _ good _ bad _ <<<"$line"
    passed=$((passed + good))
    failed=$((failed + bad))
    [ "$code" -eq 0 ] || status=1
}

echo "== Windows: cross-built, unit tests, replays, the game and its installer under Wine"
run_stage windows bash "$root/scripts/build-windows.sh" --test

echo "== the Debian package"
run_stage deb bash "$root/scripts/test-deb.sh"

echo "== the browser: the Node build's tests and replays, the page in headless Chromium"
run_stage web bash "$root/scripts/test-web.sh"

echo "== fuzz targets, a short run of each (clang, libFuzzer, AddressSanitizer and UBSan)"
fuzz_targets=(fuzz_image fuzz_sound fuzz_high_score fuzz_replay_script)
if cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DBRAKKA_FUZZ=ON -DBRAKKA_SANITIZE=ON -DBRAKKA_BACKEND=headless -DBRAKKA_TESTS=OFF \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null &&
    cmake --build "$root/build-fuzz" -j "$jobs" --target "${fuzz_targets[@]}"; then
    run_ctest "$root/build-fuzz/fuzz" -L unit
else
    echo "fuzz build failed" >&2
    failed=$((failed + 1))
    status=1
fi

echo
echo "tests: $passed passed, $failed failed"
exit $status
