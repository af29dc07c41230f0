#!/usr/bin/env bash
# The game's pace on displays of 50 to 240 Hz, for every backend, beside the page's as it was
# before the kit kept the display's beat: frames a second, the speed against a 60 Hz display,
# and the gaps between frames in refreshes.
# - page: the browser build in headless Chromium on a virtual display (bench/web_pacing.js);
# - Linux and Windows: the game in a real window (Xvfb; Wine in Xvfb) whose present waits for a
#   made-up vertical blank on a virtual clock (BRAKKA_FAKE_REFRESH=HZ/virtual), its refresh log
#   read by tests/pacing/refresh_figures.awk; the Windows row needs scripts/build-windows.sh first;
# - no vertical blank (the headless kit; a window without vsync): the 16 ms floor alone.
# Each measured over 10 virtual seconds after half a second's settling. A row passes at 60
# frames a second within 1% from 60 Hz up and one frame a refresh below. The last line is
# "bench: N passed, M failed".
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rates=(50 60 75 90 100 120 144 165 240)
# The page before, as measured (display Hz -> frames a second).
before=(50 60 37.5 45 50 60 48 55 60)
figures_awk="$root/tests/pacing/refresh_figures.awk"
source "$root/scripts/deps.sh"
source "$root/tests/support/x_session.sh"
scratch_folder pacing-bench
game_pid=""
on_exit 'stop_process "$game_pid"'

echo "== building (Release) in build-bench and build-web"
build="$root/build-bench"
if ! cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRAKKA_BACKEND=sdl \
        -DBRAKKA_TESTS=ON >"$work/build.log" 2>&1 ||
    ! cmake --build "$build" -j 2 --target brakka brakka_headless_pace run_data \
        >>"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    echo "bench: the build failed" >&2
    exit 1
fi
if ! bash "$root/scripts/build-web.sh" web_site >"$work/web-build.log" 2>&1 ||
    ! ensure_page_driver "$root/build-web/driver" >>"$work/web-build.log" 2>&1; then
    cat "$work/web-build.log" >&2
    echo "bench: the browser build failed" >&2
    exit 1
fi
mkdir -p "$work/game"
cp "$root"/data/vorn* "$work/game/"

declare -A fps gaps
# note_figures BACKEND HZ FPS SHORTEST LONGEST
note_figures() {
    fps[$1,$2]="$3"
    gaps[$1,$2]="$4-$5"
}

echo "== the page on a virtual display"
NODE_PATH="$root/build-web/driver/node_modules" node "$root/bench/web_pacing.js" \
    --site "$root/build-web/site" --chromium "$(command -v chromium)" --rates "${rates[*]}" \
    >"$work/page.txt" || echo "the page bench failed" >&2
while read -r hz f shortest longest _; do
    note_figures page "$hz" "$f" "$shortest" "$longest"
done <"$work/page.txt"

log_holds() { [ -f "$1" ] && [ "$(wc -l <"$1")" -ge "$2" ]; }
# paced BACKEND HZ COMMAND...: the game started by COMMAND in its folder on a made-up HZ
# refresh until its log holds 11 virtual seconds, then ended (TERM) and its log read.
paced() {
    local backend="$1" hz="$2" log="$work/$1-$2.log"
    shift 2
    rm -f "$log"
    (cd "$work/game" && BRAKKA_FAKE_REFRESH="$hz/virtual" BRAKKA_REFRESH_LOG="$log" \
        exec "$@" >"$work/$backend.out" 2>&1) &
    game_pid=$!
    # Without the focus the game stands still: the window manager gives a new window it.
    if within 60 log_holds "$log" $((11 * hz)); then :; else
        echo "   $backend at $hz Hz: no 11 s of refreshes" >&2
    fi
    stop_process "$game_pid"
    game_pid=""
    local figures
    figures="$(awk -f "$figures_awk" "$log" 2>/dev/null)" || return
    # shellcheck disable=SC2086
    note_figures "$backend" "$hz" $figures
}

echo "== the Linux window on a made-up vertical blank"
x_start
wm_start
for hz in "${rates[@]}"; do
    paced linux "$hz" "$build/run/brakka"
done

windows="$root/build-windows"
if [ -f "$windows/run/brakka.exe" ] && [ -f "$windows/wineprefix/system.reg" ]; then
    echo "== the Windows game under Wine on a made-up vertical blank"
    export WINEPREFIX="$windows/wineprefix" WINEARCH=win64 WINEDEBUG=-all \
        WINEDLLOVERRIDES="mscoree,mshtml="
    on_exit '/usr/lib/wine/wineserver -k 2>/dev/null; /usr/lib/wine/wineserver -w 2>/dev/null'
    /usr/lib/wine/wineserver -p 2>/dev/null || true
    for hz in "${rates[@]}"; do
        paced windows "$hz" /usr/lib/wine/wine64 "$windows/run/brakka.exe"
    done
else
    echo "== no Windows build with its Wine prefix: run scripts/build-windows.sh --test first"
fi

echo "== no vertical blank: the headless kit"
floor="$(cd "$work/game" && "$build/run/brakka_headless_pace")"
for hz in "${rates[@]}"; do
    fps[floor,$hz]="$floor"
    gaps[floor,$hz]="-"
done

passed=0
failed=0
speed() { [ -n "$1" ] && awk -v f="$1" 'BEGIN { printf "%d%%", int(f / 60 * 100 + 0.5) }' || echo -; }
# row LABEL VALUES...
row() {
    local label="$1"
    shift
    printf '%-28s' "$label"
    printf ' %6s' "$@"
    echo
}
echo
row "display Hz" "${rates[@]}"
echo "the page before"
row "  frames a second" "${before[@]}"
speeds=()
for f in "${before[@]}"; do speeds+=("$(speed "$f")"); done
row "  speed against 60 Hz" "${speeds[@]}"
for backend in page linux windows floor; do
    case "$backend" in
        page) name="the page, on a virtual display" ;;
        linux) name="the Linux window, on a made-up vertical blank, virtual clock" ;;
        windows) name="the Windows game under Wine, on a made-up vertical blank, virtual clock" ;;
        floor) name="no vertical blank (the headless kit): the 16 ms floor" ;;
    esac
    [ "$backend" = windows ] && [ -z "${fps[windows,60]:-}" ] && continue
    values=() speeds=() spans=() verdicts=()
    for hz in "${rates[@]}"; do
        f="${fps[$backend,$hz]:-}"
        values+=("${f:--}")
        speeds+=("$(speed "$f")")
        spans+=("${gaps[$backend,$hz]:--}")
        if [ "$backend" = floor ]; then
            verdicts+=(-)
        elif [ -n "$f" ] && awk -v f="$f" -v hz="$hz" \
                'BEGIN { want = hz < 60 ? hz : 60; exit !(f >= want * 0.99 && f <= want * 1.01) }'; then
            verdicts+=(PASS)
            passed=$((passed + 1))
        else
            verdicts+=(FAIL)
            failed=$((failed + 1))
        fi
    done
    echo "$name"
    row "  frames a second" "${values[@]}"
    row "  speed against 60 Hz" "${speeds[@]}"
    [ "$backend" != floor ] && row "  gaps in refreshes" "${spans[@]}"
    [ "$backend" != floor ] && row "  60 a second (1%), or Hz" "${verdicts[@]}"
done
echo "bench: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
