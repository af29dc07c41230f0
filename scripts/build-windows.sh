#!/usr/bin/env bash
# Cross-builds the game's Windows programs with mingw-w64 into build-windows/ and runs what of
# them can be tested here under Wine: the game's unit tests on the headless kit, the PNG fixture
# table against Windows' own decoder, and the golden replays through brakka-replay.exe, whose
# traces must equal the Linux ones byte for byte.
# The Windows window backend (brakka.exe and its zip) is still to come.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/deps.sh"
ensure_packages cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64 googletest
build="$root/build-windows"
wine64=/usr/lib/wine/wine64

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBRAKKA_BACKEND=headless -DBRAKKA_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

# A Wine prefix of the build's own, without the .NET and browser set-up, and without the crash
# dialog that would hold a test run for good.
export WINEPREFIX="$build/wineprefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    timeout 180 "$wine64" wineboot -u >/dev/null 2>&1
    timeout 60 "$wine64" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
        /v Debugger /d '' /f >/dev/null 2>&1
fi
# A kept-alive server, and COM's service started outside ctest: a service the first test
# started would hold ctest's output pipe open until the test's timeout.
/usr/lib/wine/wineserver -p 2>/dev/null || true  # one may be running already
timeout 60 "$wine64" "$build/tests/kit/image_decoder_test.exe" >/dev/null 2>&1 || true
status=0
ctest --test-dir "$build" --output-on-failure -j 1 --timeout 120 || status=$?
/usr/lib/wine/wineserver -k || true
/usr/lib/wine/wineserver -w || true
exit "$status"
