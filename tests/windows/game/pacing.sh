#!/usr/bin/env bash
# The Windows game from its zip on made-up displays of the pacer's table (Wine has no vertical
# blank to give) on a virtual clock, judged by the pace judge (pace-judge.exe, built with the
# game): at steady rates, after a burst of presents that return at once, as the rate jumps from
# 60 to 144 Hz and with readings jittered 2 ms, 60 frames a second from 60 Hz up, every gap the
# same where the rate is a whole multiple of 60 Hz and within one refresh elsewhere, never two
# frames on one refresh, no freeze at the jump; and in the background, with a made-up refresh,
# the game sleeps: at most 1% of a core.
# BRAKKA_PACE_JUDGE and BRAKKA_DISPLAYS name the judge and the table.
source "$(dirname "$0")/common.sh"

judge() { timeout 60 "$wine64" "$BRAKKA_PACE_JUDGE" "$@" 2>/dev/null | tr -d '\r'; }

# paced ROW: the game on the row until its log holds a refresh for each of the row's, then
# judged; fails on a verdict broken.
paced() {
    local display log judged lines
    display="$(winepath_of "$BRAKKA_DISPLAYS")#$1"
    log="$work/refresh-$1.log"
    rm -f "$log"
    lines="$(judge --refreshes "$display" | grep -c '^[0-9]')"
    [ "$lines" -gt 0 ] || fail "no refreshes in the row $1"
    start_game BRAKKA_FAKE_REFRESH="list:$display" BRAKKA_REFRESH_LOG="$(winepath_of "$log")"
    wait_window 30
    wait_for 90 "$lines lines in the refresh log" log_holds "$log" "$lines"
    end_game_with 10 Escape || fail "the game still runs 10 s after Escape"
    judged="$(judge --display "$display" "$(winepath_of "$log")")"
    note "$1: $(tr '\n' ';' <<<"$judged")"
    grep -qx 'pace: ok' <<<"$judged" || fail "$1: $(grep BROKEN <<<"$judged")"
}

for row in 60hz 75hz 120hz 144hz 165hz 240hz 1000hz 144hz-after-11-fast-presents \
    60hz-then-144hz 144hz-jitter-2ms; do
    paced "$row"
done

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
