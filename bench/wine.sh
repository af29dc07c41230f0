#!/usr/bin/env bash
# A hand-run tool. Measures the Windows game under Wine (from build-windows/, made by
# scripts/build-windows.sh --test): the time from starting brakka.exe to its first frame on the screen, with a warm Wine
# server, and the CPU the game and the Wine server take over a stretch of the title.
# BENCH_STARTS (5) launches, BENCH_PLAY_SECONDS (20) the measured stretch.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-windows"
wine64=/usr/lib/wine/wine64
starts="${BENCH_STARTS:-5}"
play_seconds="${BENCH_PLAY_SECONDS:-20}"
tick_hz="$(getconf CLK_TCK)"
[ -f "$build/run/brakka.exe" ] || { echo "no $build/run/brakka.exe: run scripts/build-windows.sh --test first"; exit 1; }

source "$root/tests/support/x_session.sh"
scratch_folder wine-bench
export WINEPREFIX="$build/wineprefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
game=""
on_exit '/usr/lib/wine/wineserver -k 2>/dev/null; /usr/lib/wine/wineserver -w 2>/dev/null'
on_exit 'stop_process "$game"'
x_start
wm_start
# The start-up is timed by polling the screen: poll often.
x_poll=0.01
/usr/lib/wine/wineserver -p
mkdir "$work/game"
cp "$root"/data/vorn* "$work/game/"
printf '1 0\n' >"$work/game/title.txt"
(cd "$work/game" && "$wine64" "$build/run/brakka-replay.exe" title.txt --shot 0=title.png \
    >/dev/null 2>&1) || { echo "brakka-replay.exe failed"; exit 1; }

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
window_gone() { [ -z "$(find_window 'Brakka Vornathrix')" ]; }
# title_shown: the game's window shows the title frame; sets shown to the milliseconds since
# begin.
title_shown() {
    win="$(find_window 'Brakka Vornathrix')"
    [ -n "$win" ] && import -window "$win" "png:$work/now.png" 2>/dev/null &&
        [ "$(compare -metric AE "$work/now.png" "$work/game/title.png" null: 2>&1)" = 0 ] ||
        return 1
    shown=$(( ($(date +%s%N) - begin) / 1000000 ))
}

# Warm-up: the first start after the server starts loads Wine's own libraries.
times=()
for ((i = 0; i <= starts; i++)); do
    begin=$(date +%s%N)
    (cd "$work/game" && exec "$wine64" "$build/run/brakka.exe" >/dev/null 2>&1) &
    game=$!
    shown=""
    within 10 title_shown
    [ "$i" -gt 0 ] && times+=("${shown:-none}")
    if [ "$i" -lt "$starts" ]; then
        stop_process "$game"
        within 10 window_gone
    fi
done
median="$(printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')"
echo "exec to first frame (ms, warm Wine server, $starts starts): ${times[*]}; median $median"

pid="$game"
server="$(pgrep -f '/wineserver' | head -n 1)"
# measure WHAT: the CPU of the game and of the Wine server over the stretch.
measure() {
    local g0 s0 g1 s1
    g0=$(cpu_ticks "$pid") s0=$(cpu_ticks "$server")
    sleep "$play_seconds"
    g1=$(cpu_ticks "$pid") s1=$(cpu_ticks "$server")
    awk -v g=$((g1 - g0)) -v s=$((s1 - s0)) -v hz="$tick_hz" -v t="$play_seconds" -v w="$1" \
        'BEGIN { printf "CPU over %d s of %s (%% of a core): brakka.exe %.1f, wineserver %.1f\n",
                 t, w, 100 * g / hz / t, 100 * s / hz / t }'
}
measure "the title"
# A round with Up held scrolls the field every frame until the aircraft meets something.
press s
key_down Up
measure "a round, Up held (the frozen field once it ends)"
key_up Up
