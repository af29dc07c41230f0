#!/usr/bin/env bash
# Measures the Windows game under Wine (from build-windows/, made by scripts/build-windows.sh
# --test): the time from starting brakka.exe to its first frame on the screen, with a warm Wine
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

work="$(mktemp -d /tmp/brakka-wine-bench.XXXXXX)"
export WINEPREFIX="$build/wineprefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    pkill -9 -f 'brakka\.exe' 2>/dev/null
    /usr/lib/wine/wineserver -k 2>/dev/null
    kill "$wm_pid" "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"
openbox >/dev/null 2>&1 &
wm_pid=$!
sleep 1
/usr/lib/wine/wineserver -p
mkdir "$work/game"
cp "$root"/data/vorn* "$work/game/"
printf '1 0\n' >"$work/game/title.txt"
(cd "$work/game" && "$wine64" "$build/run/brakka-replay.exe" title.txt --shot 0=title.png \
    >/dev/null 2>&1) || { echo "brakka-replay.exe failed"; exit 1; }

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
game_pid() { pgrep -f 'brakka\.exe' | head -n 1; }

# Warm-up: the first start after the server starts loads Wine's own libraries.
times=()
for ((i = 0; i <= starts; i++)); do
    begin=$(date +%s%N)
    (cd "$work/game" && exec "$wine64" "$build/run/brakka.exe" >/dev/null 2>&1) &
    shown=""
    for _ in $(seq 400); do
        win="$(xdotool search --onlyvisible --name '^Brakka Vornathrix$' 2>/dev/null | head -n 1)"
        if [ -n "$win" ] && import -window "$win" "png:$work/now.png" 2>/dev/null &&
            [ "$(compare -metric AE "$work/now.png" "$work/game/title.png" null: 2>&1)" = 0 ]; then
            shown=$(( ($(date +%s%N) - begin) / 1000000 ))
            break
        fi
        sleep 0.01
    done
    [ "$i" -gt 0 ] && times+=("${shown:-none}")
    if [ "$i" -lt "$starts" ]; then
        pkill -9 -f 'brakka\.exe'
        sleep 0.5
    fi
done
median="$(printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')"
echo "exec to first frame (ms, warm Wine server, $starts starts): ${times[*]}; median $median"

pid="$(game_pid)"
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
xdotool keydown s; sleep 0.15; xdotool keyup s
xdotool keydown Up
measure "a round, Up held (the frozen field once it ends)"
xdotool keyup Up
