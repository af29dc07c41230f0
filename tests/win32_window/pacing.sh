#!/usr/bin/env bash
# The Windows game from its zip on a made-up display (Wine has no vertical blank to give) on a
# virtual clock: at steady rates, after a burst of presents that return at once, and as the rate
# jumps from 60 to 144 Hz, 60 frames a second from 60 Hz up, every gap the same where the rate is
# a whole multiple of 60 Hz and within one refresh elsewhere, never two frames on one refresh;
# and in the background, with a made-up refresh, the game sleeps: at most 1% of a core.
source "$(dirname "$0")/common.sh"
figures_awk="$(dirname "$0")/../pacing/refresh_figures.awk"

log_holds() { [ -f "$1" ] && [ "$(wc -l <"$1")" -ge "$2" ]; }

# paced NAME FAKE LINES: the game on BRAKKA_FAKE_REFRESH=FAKE until its log holds LINES lines;
# leaves the log in $log.
paced() {
    log="$work/refresh-$1.log"
    rm -f "$log"
    start_game BRAKKA_FAKE_REFRESH="$2" BRAKKA_REFRESH_LOG="$(winepath_of "$log")"
    wait_window 30
    wait_for 90 "$3 lines in the refresh log" log_holds "$log" "$3"
    end_game_with 10 Escape || fail "the game still runs 10 s after Escape"
}

# judge WHAT HZ SETTLE [SECONDS]: the figures over SECONDS (10) of $log from SETTLE s, held to
# the rule at HZ.
judge() {
    local fps shortest longest most shortest_ms longest_ms verdict
    read -r fps shortest longest most shortest_ms longest_ms verdict < <(
        awk -v settle="$3" -v seconds="${4:-10}" -v hz="$2" -v even=1 -f "$figures_awk" "$log") ||
        fail "no frames in the refresh log of $1"
    note "$1: $fps frames a second, gaps of $shortest-$longest refreshes" \
        "($shortest_ms-$longest_ms ms), at most $most frame a refresh"
    [ "$verdict" = ok ] || fail "$1: $verdict"
    last_longest_ms="$longest_ms"
}

for hz in 60 75 120 144 165 240 1000; do
    paced "$hz" "$hz/virtual" $((11 * hz))
    judge "made-up $hz Hz refresh" "$hz" 0.5
done

# A window not yet shown: its first presents return at once, then 144 Hz.
printf 'fast 11\n6.944444 x 100000\n' >"$work/burst.txt"
paced burst "list:$(winepath_of "$work/burst.txt")" 1700
judge "11 presents at once, then 144 Hz" 144 2

# A window moved from a 60 Hz monitor to a 144 Hz one 12 s in.
printf '16.666667 x 720\n6.944444 x 100000\n' >"$work/jump.txt"
paced jump "list:$(winepath_of "$work/jump.txt")" 2500
judge "60 Hz, 2-11.5 s" 60 2 9.5
judge "60 then 144 Hz, 14-24 s" 144 14
awk -v settle=11.5 -v seconds=2.5 -v hz=0 -f "$figures_awk" "$log" >"$work/jump.figures"
read -r _ _ _ _ _ jump_ms _ <"$work/jump.figures"
note "60 to 144 Hz: the longest gap across the jump $jump_ms ms"
awk -v v="$jump_ms" 'BEGIN { exit !(v <= 1000 / 60 + 1000 / 144 + 0.1) }' ||
    fail "a freeze of $jump_ms ms as the rate jumped"

# In the background, on a made-up refresh of the real clock: the game's own CPU time (the
# scheduler's count, every thread) over 5 s. A machine charges each wake-up of a sleep (a
# virtual machine some 0.2 ms): a bare sleeper beside it, waking every 25 ms as the game's focus
# wait does, says what is the machine's and not the game's.
xmessage -geometry 300x80+0+0 -name other "another program" &
on_exit "stop_process $!"
other_shown() { other="$(find_window other)" && [ -n "$other" ]; }
wait_for 20 "other window" other_shown
start_game BRAKKA_FAKE_REFRESH=60
wait_window 30
xdotool windowactivate --sync "$other" || fail "cannot bring the other window to the front"
other_focused() { [ "$(focused_window)" = "$other" ]; }
wait_for 10 "focus on the other window" other_focused
still() {
    shot_pair "$work/away_0.png" "$work/away_1.png"
    [ "$(differing "$work/away_0.png" "$work/away_1.png")" -eq 0 ]
}
wait_for 10 "still picture with the other window in front" still
exe_pid="$(pgrep -P "$game_pid" | head -1)"
[ -n "$exe_pid" ] || fail "no brakka.exe process under $game_pid"
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { print s + 0 }'; }
perl -e 'select(undef, undef, undef, 0.025) while 1' &
sleeper=$!
on_exit "stop_process $sleeper"
game_before="$(cpu_ns "$exe_pid")"
sleeper_before="$(cpu_ns "$sleeper")"
from="$(now_us)"
sleep 5
game_used="$(( $(cpu_ns "$exe_pid") - game_before ))"
sleeper_used="$(( $(cpu_ns "$sleeper") - sleeper_before ))"
wall_us="$(( $(now_us) - from ))"
stop_process "$sleeper"
percent() { awk -v u="$1" -v w="$wall_us" 'BEGIN { printf "%.2f", u / 10 / w }'; }
note "in the background on a made-up 60 Hz refresh: $((game_used / 1000)) us of CPU in" \
    "$((wall_us / 1000)) ms, $(percent "$game_used")% of a core (a bare 25 ms sleeper:" \
    "$(percent "$sleeper_used")%)"
awk -v g="$game_used" -v s="$sleeper_used" -v w="$wall_us" 'BEGIN { exit !((g - s) / 10 / w <= 1) }' ||
    fail "the game used $(percent "$game_used")% of a core in the background"
xdotool windowactivate --sync "$win" || fail "cannot bring the game back to the front"
end_game_with 10 Escape || fail "the game still runs 10 s after Escape"
echo "PASS"
