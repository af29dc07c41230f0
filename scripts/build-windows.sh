#!/usr/bin/env bash
# Cross-builds the Windows game with mingw-w64 into build-windows/ and leaves the downloads,
# build-windows/brakka-vornathrix-windows.zip and its installer brakka-vornathrix-windows-setup.exe
# (makensis), with brakka-replay.exe and the Windows tests beside them. With --test it also runs them under Wine: the unit tests, the PNG fixture table
# against Windows' own decoder, the golden replays through brakka-replay.exe (traces
# byte-identical to the Linux ones), the game from the unpacked zip in real windows (an X
# server of its own with a window manager), its sound caught in a file, and the installer's
# install, reinstall, upgrade and uninstall.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/deps.sh"
# usage: build-windows.sh [--test [--only REGEX]]   (--only: the tests whose name matches)
run_tests=0
only=()
[ "${1:-}" = "--test" ] && run_tests=1
[ "$run_tests" -eq 1 ] && [ "${2:-}" = "--only" ] && only=(-R "${3:?--only needs a pattern}")
packages=(cmake ninja-build g++-mingw-w64-x86-64-posix zip googletest nsis)
if [ "$run_tests" -eq 1 ]; then
    packages+=(wine wine64 xvfb xauth xdotool x11-utils imagemagick openbox wmctrl icoutils)
fi
ensure_packages "${packages[@]}"
build="$root/build-windows"
wine64=/usr/lib/wine/wine64

# The game, brakka-replay.exe and the tests for Windows, in one build.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBRAKKA_BACKEND=win32 -DBRAKKA_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
echo "Windows downloads: $build/brakka-vornathrix-windows.zip" \
    "$build/brakka-vornathrix-windows-setup.exe"
[ "$run_tests" -eq 1 ] || exit 0

# A Wine prefix of the build's own, without the .NET and browser set-up, and without the crash
# dialog that would hold a test run for good.
# Shortcuts the installer makes stay inside the prefix: no menu entries for the desktop here.
export WINEPREFIX="$build/wineprefix" WINEARCH=win64 WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    timeout 180 "$wine64" wineboot -u >/dev/null 2>&1
    timeout 60 "$wine64" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
        /v Debugger /d '' /f >/dev/null 2>&1
fi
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

xvfb_pid=""
wm_pid=""
stop_all() {
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    /usr/lib/wine/wineserver -w 2>/dev/null || true
    [ -z "$wm_pid" ] || kill "$wm_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
}
trap stop_all EXIT

# One X server for every Wine program of the run, as Wine's desktop process stays on the display
# it first met; a screen larger than 2x the game's, so full screen shows a scale and bars.
Xvfb -displayfd 3 -screen 0 1400x900x24 -noreset -nolisten tcp 3>"$build/display" \
    2>"$build/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$build/display" ] && break
    sleep 0.1
done
DISPLAY=":$(head -n 1 "$build/display")"
export DISPLAY
openbox >/dev/null 2>&1 &
wm_pid=$!
for _ in $(seq 50); do
    wmctrl -m >/dev/null 2>&1 && break
    sleep 0.1
done

# A kept-alive server, and COM's service started outside ctest: a service the first test
# started would hold ctest's output pipe open until the test's timeout.
/usr/lib/wine/wineserver -p 2>/dev/null || true  # one may be running already
timeout 60 "$wine64" "$build/tests/kit/image_decoder_test.exe" >/dev/null 2>&1 || true
status=0
log="$build/ctest.log"
: >"$log"
for label in unit window; do
    if ! ctest --test-dir "$build" --output-on-failure -j 1 --timeout 120 -L "$label" \
        "${only[@]}" 2>&1 |
        tee -a "$log"; then
        status=1
    fi
done
# The tally the test command adds to its own.
awk '/tests passed, [0-9]+ tests failed out of/ { bad += $4; all += $NF }
     END { printf "windows tests: %d passed, %d failed\n", all - bad, bad }' "$log"
grep -q "tests passed, 0 tests failed" "$log" || status=1
exit "$status"
