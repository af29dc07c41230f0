#!/usr/bin/env bash
# Cross-builds the Windows game with mingw-w64 into build-windows/ and leaves the downloads,
# build-windows/brakka-vornathrix-windows.zip and its installer (makensis)
# brakka-vornathrix-windows-setup.exe, with brakka-replay.exe and the Windows tests beside them.
# With --test it also runs them under Wine: the unit tests, the PNG fixture table against
# Windows' own decoder, the golden replays through brakka-replay.exe (traces byte-identical to
# the Linux ones), the game from the unpacked zip in real windows (an X server of its own with a
# window manager), its sound caught in a file, and the installer's install, reinstall, upgrade
# and uninstall. --prepare does what --test does before its first test; --junit-files prints
# the JUnit files a --test run writes.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/deps.sh"
run_tests=0
labels=(unit window)
build="$root/build-windows"
# A JUnit file for each label, named here alone; --junit-files prints those of a whole --test
# run for the test command, which fails on any that is missing or empty.
results="${BRAKKA_RESULTS:-$build/results}"
junit_file() { echo "$results/windows-$1.xml"; }
prepare_only=0
case "${1:-}" in
    --test)
        run_tests=1
        # --test window: only the real-window tests, for a repeated run of them.
        [ $# -lt 2 ] || labels=("${@:2}")
        ;;
    --prepare)
        # What --test needs before its first test: the build and the Wine prefix, made ahead
        # beside other tests; a later --test finds them ready.
        run_tests=1
        prepare_only=1
        ;;
    --junit-files)
        for label in "${labels[@]}"; do junit_file "$label"; done
        exit 0
        ;;
esac
packages=("${WINDOWS_BUILD_PACKAGES[@]}")
[ "$run_tests" -eq 0 ] || packages+=("${WINDOWS_TEST_PACKAGES[@]}")
ensure_packages "${packages[@]}"
wine64=/usr/lib/wine/wine64

# A Wine prefix of the build's own, without the .NET and browser set-up, and without the crash
# dialog that would hold a test run for good. Shortcuts the installer makes stay inside the
# prefix: no menu entries for the desktop here. A new prefix is made while the game builds.
export WINEPREFIX="$build/wineprefix" WINEARCH=win64 WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
prefix_made=""
if [ "$run_tests" -eq 1 ] && [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$build"
    {
        timeout 180 "$wine64" wineboot -u >/dev/null 2>&1
        timeout 60 "$wine64" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
            /v Debugger /d '' /f >/dev/null 2>&1
    } &
    prefix_made=$!
fi

# The game, brakka-replay.exe and the tests for Windows, in one build.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBRAKKA_BACKEND=win32 -DBRAKKA_TESTS=ON >/dev/null &&
    cmake --build "$build" -j "$(nproc)"
built=$?
[ -z "$prefix_made" ] || wait "$prefix_made"
[ "$built" -eq 0 ] || exit 1
echo "Windows downloads: $build/brakka-vornathrix-windows.zip" \
    "$build/brakka-vornathrix-windows-setup.exe"
[ "$run_tests" -eq 1 ] || exit 0

# Wine links the user's Desktop and Documents to HOME: folders of the prefix's own instead, so
# that a test's shortcuts and files never reach this computer's HOME.
for folder in "$WINEPREFIX"/drive_c/users/*/{Desktop,Documents,Downloads,Music,Pictures,Videos}; do
    if [ -L "$folder" ]; then
        rm "$folder" && mkdir "$folder"
    fi
done
# The server of the set-up has no display; the one kept alive below must start with it.
/usr/lib/wine/wineserver -k 2>/dev/null || true
/usr/lib/wine/wineserver -w 2>/dev/null || true
[ "$prepare_only" -eq 0 ] || exit 0

source "$root/tests/support/x_session.sh"
source "$root/tests/support/tally.sh"
source "$root/tests/support/retries.sh"

# One X server for every Wine program of the run, as Wine's desktop process stays on the display
# it first met; a screen larger than 2x the game's, so full screen shows a scale and bars.
x_start 1400x900x24
wm_start
# Registered last, so Wine's programs end before their X server does.
on_exit '/usr/lib/wine/wineserver -k 2>/dev/null; /usr/lib/wine/wineserver -w 2>/dev/null'

# A kept-alive server, and COM's service started outside ctest: a service the first test
# started would hold ctest's output pipe open until the test's timeout.
/usr/lib/wine/wineserver -p 2>/dev/null || true  # one may be running already
timeout 60 "$wine64" "$build/tests/kit/image_decoder_test.exe" >/dev/null 2>&1 || true
mkdir -p "$results"
# ctest shows no output of a test that passed: each retry is printed again below.
start_retry_log "$build/retries.log"
files=()
for label in "${labels[@]}"; do
    # One at a time: side by side under Wine, about one run in five lost a test program that
    # ended at once with no output at all.
    file="$(junit_file "$label")"
    files+=("$file")
    rm -f "$file"
    ctest --test-dir "$build" --output-on-failure -j 1 --timeout $((120 * x_time_scale)) -L "$label" \
        --output-junit "$file" || true
done
say_retries windows
say_tally windows "${files[@]}"
