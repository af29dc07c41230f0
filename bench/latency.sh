#!/usr/bin/env bash
# The time from a key to the light that shows it, on every paced path, with the frame delay and
# without (BRAKKA_FRAME_DELAY=off), in one run: the game in a real window (Xvfb, openbox) on a
# made-up display of 60 Hz and of 144 Hz (BRAKKA_FAKE_REFRESH, the real clock) and on the vsync
# renderer (BRAKKA_PRESENT=vsync, whose presents Xvfb's software GL throttles). Keys are sent
# through the X server with XTest (bench/key_sender.cpp) at random moments; the key clock
# preloaded into the game (bench/key_clock.cpp) notes when the game's pump read each, and the
# kit's refresh log (BRAKKA_REFRESH_LOG) when each refresh came and whether it showed a frame.
# For each row: from the key sent and from the frame's key reading to the refresh that shows
# that frame, median and 90th percentile, and the refreshes missed per 10,000 (a gap between
# shown frames longer than the display's 60 frames a second allow, counted in refreshes).
# A row passes when, with the delay, the reading to the light is at most 4 ms median and it
# misses no more refreshes than without the delay (and 10 a 10,000 besides, for a busy moment
# of this shared machine), with nine keys in ten seen.
# BENCH_KEYS (150) presses a row; BENCH_ONLY=TEXT measures only the paths whose name holds TEXT.
# The last line is "bench: N passed, M failed".
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"
keys="${BENCH_KEYS:-150}"
only="${BENCH_ONLY:-}"
source "$root/tests/support/x_session.sh"
scratch_folder latency-bench
game_pid=""
on_exit 'stop_process "$game_pid"'

echo "== building (Release) in build-bench"
if ! cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRAKKA_BACKEND=sdl \
        -DBRAKKA_TESTS=ON >"$work/build.log" 2>&1 ||
    ! cmake --build "$build" -j 2 --target brakka run_data brakka_key_clock brakka_key_sender \
        >>"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    echo "bench: the build failed" >&2
    exit 1
fi
run="$build/run"
mkdir -p "$work/game"
cp "$run"/vorn*.png "$run"/vorn*.wav "$run/vorn.dat" "$work/game/"

x_start
wm_start

calc() { awk "BEGIN { printf \"%.${2:-1}f\", $1 }"; }
percentile() {
    sort -g | awk -v p="$1" '{ v[NR] = $1 } END { if (NR) { r = int(p / 100 * NR + 0.999999); if (r < 1) r = 1; print v[r] } else print "" }'
}
window_focused() {
    local id
    id="$(find_window "Brakka Vornathrix" "$game_pid")"
    seen="no window"
    [ -n "$id" ] || return 1
    xdotool windowactivate "$id" 2>/dev/null
    seen="window $id without the focus"
    [ "$(focused_window)" = "$id" ]
}
# figures NAME HZ: from the row's logs, "KEY_MEDIAN KEY_P90 READ_MEDIAN READ_P90 MISSED_PER_10K
# KEYS"; HZ 0 for a display whose rate is read from the refreshes themselves.
figures() {
    local name="$1" hz="$2" made=1
    if [ "$hz" = 0 ]; then
        # The refreshes' own rate: the median gap between them.
        made=0
        hz="$(awk 'NR > 1 { print $1 - last } { last = $1 }' "$work/$name.refreshes" |
            percentile 50 | awk '{ print 1000 / $1 }')"
    fi
    awk -v hz="$hz" -v made="$made" -v sent="$work/$name.sent" -v read="$work/$name.keys" '
        BEGIN {
            while ((getline t < sent) > 0) s[ns++] = t
            while ((getline t < read) > 0) k[nk++] = t
        }
        { time[n] = $1; shown[n] = $2; n++ }
        END {
            period = 1000 / hz
            # A made-up refresh is logged as the present waiting for it returns: its tick is
            # the one at or just before the time read.
            for (i = 0; i < n; i++) if (made) time[i] = int(time[i] / period + 1e-6) * period
            first = time[0] + 2000
            j = 0
            for (i = 0; i < ns; i++) {
                while (j < nk && k[j] < s[i]) j++
                if (j == nk || k[j] - s[i] > 100) continue
                r = 0
                while (r < n && (time[r] <= k[j] || shown[r] < 1)) r++
                if (r == n) continue
                printf "key %.3f %.3f\n", time[r] - s[i], time[r] - k[j] > "/dev/stderr"
            }
            most = int(hz / 60 - 1e-6) + 1
            missed = 0; refreshes = 0; last = -1
            for (i = 0; i < n; i++) {
                if (time[i] < first || shown[i] < 1) continue
                at = int(time[i] / period + 0.5)
                if (last >= 0) {
                    gap = at - last
                    refreshes += gap
                    if (gap > most) missed += gap - most
                }
                last = at
            }
            printf "%.1f\n", (refreshes > 0 ? missed * 10000 / refreshes : 0)
        }' "$work/$name.refreshes" 2>"$work/$name.latency" >"$work/$name.missed"
    local key_med key_p90 read_med read_p90
    key_med="$(awk '{ print $2 }' "$work/$name.latency" | percentile 50)"
    key_p90="$(awk '{ print $2 }' "$work/$name.latency" | percentile 90)"
    read_med="$(awk '{ print $3 }' "$work/$name.latency" | percentile 50)"
    read_p90="$(awk '{ print $3 }' "$work/$name.latency" | percentile 90)"
    echo "${key_med:-0} ${key_p90:-0} ${read_med:-0} ${read_p90:-0} $(cat "$work/$name.missed")" \
        "$(wc -l <"$work/$name.latency")"
}

# measure NAME DELAY ENV...: the game on the title screen with ENV, its window in front, a
# beat to settle on (60 refreshes), then the keys.
measure() {
    local name="$1" delay="$2"
    shift 2
    (
        cd "$work/game" || exit 1
        export SDL_AUDIODRIVER=dummy LD_PRELOAD="$build/bench/libbrakka_key_clock.so" \
            BRAKKA_KEY_LOG="$work/$name.keys" BRAKKA_REFRESH_LOG="$work/$name.refreshes" \
            BRAKKA_FRAME_DELAY="$delay" "$@"
        exec "$run/brakka"
    ) >"$work/$name.out" 2>&1 &
    game_pid=$!
    wait_for 20 "game window with the focus" window_focused
    # 60 refreshes logged: the pacer has its beat before the keys come.
    wait_for 20 "60 refreshes in the log" log_holds "$work/$name.refreshes" 60
    "$run/brakka_key_sender" x "$keys" >"$work/$name.sent" ||
        fail "the key sender failed"
    stop_process "$game_pid"
    game_pid=""
}

passed=0
failed=0
printf '%-28s %-6s %19s %19s %13s %5s\n' "path" "delay" "key to light ms" \
    "read to light ms" "missed/10000" "keys"
printf '%-28s %-6s %19s %19s\n' "" "" "median    p90" "median    p90"
for path in "made-up 60 Hz:60:BRAKKA_FAKE_REFRESH=60" "made-up 144 Hz:144:BRAKKA_FAKE_REFRESH=144" \
    "vsync (Xvfb's GL):0:BRAKKA_PRESENT=vsync"; do
    IFS=: read -r label hz setting <<<"$path"
    [[ "$label" == *"$only"* ]] || continue
    declare -A got=()
    for delay in on off; do
        name="$(echo "$label-$delay" | tr -c 'a-z0-9\n' '-')"
        measure "$name" "$delay" "$setting"
        got[$delay]="$(figures "$name" "$hz")"
        read -r km kp rm rp missed count <<<"${got[$delay]}"
        printf '%-28s %-6s %9s %9s %9s %9s %13s %5s\n' "$label" "$delay" "$(calc "$km")" \
            "$(calc "$kp")" "$(calc "$rm")" "$(calc "$rp")" "$missed" "$count"
    done
    read -r _ _ on_read _ on_missed on_count <<<"${got[on]}"
    read -r _ _ _ _ off_missed _ <<<"${got[off]}"
    bound=4
    if awk -v r="$on_read" -v b="$bound" -v m="$on_missed" -v o="$off_missed" -v c="$on_count" \
        -v want="$keys" 'BEGIN { exit !(c >= want * 0.9 && r <= b && m <= o + 10) }'; then
        echo "  PASS $label: reading to light $(calc "$on_read") ms median with the delay" \
            "(at most $(calc "$bound") ms), missed $on_missed against $off_missed a 10,000"
        passed=$((passed + 1))
    else
        echo "  FAIL $label: reading to light $(calc "$on_read") ms median with the delay" \
            "(at most $(calc "$bound") ms), missed $on_missed against $off_missed a 10,000," \
            "$on_count of $keys keys seen"
        failed=$((failed + 1))
    fi
    unset got
done
echo "bench: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
