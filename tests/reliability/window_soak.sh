#!/usr/bin/env bash
# A long run of the real game in a real window with random key presses, a hand-run tool: samples
# the game's resident memory every 10 s and fails on growth of 1 MB or more after the first
# minute, on anything the game writes to stderr, and on the game dying or not ending on Escape.
# usage: window_soak.sh MINUTES [BRAKKA] [DATA_DIR]
# Uses the X server in DISPLAY, or starts an Xvfb of its own when DISPLAY is not set.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
minutes="${1:?usage: window_soak.sh MINUTES [BRAKKA] [DATA_DIR]}"
brakka="$(realpath "${2:-$root/build/run/brakka}")"
data="$(realpath "${3:-$root/data}")"
source "$root/tests/support/x_session.sh"
scratch_folder soak
game_pid=""
on_exit 'stop_process "$game_pid"'
[ -n "${DISPLAY:-}" ] || x_start

cp "$data"/vorn01.png "$data"/vorn02.png "$data"/vorn1[1-4].wav "$data"/vorn.dat "$work"/
cd "$work" || fail "cannot enter $work"
SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" "$brakka" > out.txt 2> err.txt &
game_pid=$!
soak_window() {
    window="$(find_window "Brakka Vornathrix" "$game_pid")"
    [ -n "$window" ]
}
wait_for 30 "game window" soak_window
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"

rss_kb() {
    awk '/^VmRSS:/ { print $2 }' "/proc/$game_pid/status" 2>/dev/null
}

# Arrows and Z fly and bomb; S starts a round often enough that the game-over screen is short.
keys=(Down Left Right Up z z s s)
start=$(date +%s)
end=$((start + minutes * 60))
next_sample=$start
samples=()
first_minute_kb=""
died=0
while [ "$(date +%s)" -lt "$end" ]; do
    if ! kill -0 "$game_pid" 2>/dev/null; then
        died=1
        break
    fi
    now=$(date +%s)
    if [ "$now" -ge "$next_sample" ]; then
        kb="$(rss_kb)"
        samples+=("$((now - start)):$kb")
        if [ -z "$first_minute_kb" ] && [ $((now - start)) -ge 60 ]; then
            first_minute_kb="$kb"
        fi
        next_sample=$((next_sample + 10))
    fi
    held=("${keys[RANDOM % ${#keys[@]}]}")
    [ $((RANDOM % 3)) -eq 0 ] && held+=("${keys[RANDOM % ${#keys[@]}]}")
    xdotool keydown "${held[@]}" 2>/dev/null
    sleep "0.$((RANDOM % 5))$((RANDOM % 10))"
    xdotool keyup "${held[@]}" 2>/dev/null
done

failures=0
last_kb="$(rss_kb)"
if [ "$died" -eq 1 ]; then
    wait "$game_pid"
    echo "FAIL: the game ended by itself with status $? after $(( $(date +%s) - start )) s"
    failures=$((failures + 1))
else
    press Escape
    if ! within 10 x_gone "$game_pid"; then
        echo "FAIL: the game did not end on Escape"
        failures=$((failures + 1))
    else
        wait "$game_pid"
        status=$?
        [ "$status" -eq 0 ] || { echo "FAIL: exit status $status"; failures=$((failures + 1)); }
    fi
fi
game_pid=""

max_kb=0
for sample in "${samples[@]}"; do
    kb="${sample#*:}"
    [ "${sample%%:*}" -ge 60 ] && [ "${kb:-0}" -gt "$max_kb" ] && max_kb="$kb"
done
echo "RSS samples (s:kB): ${samples[*]}"
if [ -n "$first_minute_kb" ] && [ -n "$last_kb" ]; then
    growth=$((last_kb - first_minute_kb))
    echo "RSS at 1 min ${first_minute_kb} kB, at the end ${last_kb} kB, highest after 1 min" \
         "${max_kb} kB: growth ${growth} kB"
    [ "$growth" -lt 1024 ] || { echo "FAIL: grew by 1 MB or more"; failures=$((failures + 1)); }
else
    echo "FAIL: no memory figures after the first minute"
    failures=$((failures + 1))
fi
if [ -s err.txt ]; then
    echo "FAIL: the game wrote to stderr:"
    cat err.txt
    failures=$((failures + 1))
fi
size=$(stat -c %s vorn.dat)
[ "$size" -eq 8 ] || { echo "FAIL: vorn.dat is $size bytes"; failures=$((failures + 1)); }
echo "high score file: $(od -An -td4 vorn.dat)"
echo "$failures failures"
[ "$failures" -eq 0 ]
