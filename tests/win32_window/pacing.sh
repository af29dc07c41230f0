#!/usr/bin/env bash
# The Windows game from its zip on a made-up vertical blank (Wine has none to give) on a virtual
# clock, at several display rates: 60 frames a second from 60 Hz up, every gap the same where
# the rate is a whole multiple of 60 Hz and within one refresh elsewhere, never two frames on
# one refresh; a present faster than any display falls back to the 16 ms floor.
source "$(dirname "$0")/common.sh"
figures_awk="$(dirname "$0")/../pacing/refresh_figures.awk"

# paced HZ: the game on a made-up HZ refresh until its log holds 11 virtual seconds of refreshes;
# sets fps, shortest, longest, most and shortest_ms.
paced() {
    local log="$work/refresh-$1.log"
    rm -f "$log"
    start_game BRAKKA_FAKE_REFRESH="$1/virtual" BRAKKA_REFRESH_LOG="$(winepath_of "$log")"
    wait_window 30
    # A line a refresh, or a frame where nothing paces the present: 11 s of either.
    local lines=$(( $1 > 500 ? 700 : 11 * $1 ))
    wait_for 60 "$lines lines in the refresh log" log_holds "$log" "$lines"
    press Escape
    wait_game_end 10 || fail "the game still runs 10 s after Escape"
    read -r fps shortest longest most shortest_ms < <(awk -f "$figures_awk" "$log") ||
        fail "no frames in the refresh log at $1 Hz"
    note "made-up $1 Hz refresh: $fps frames a second, gaps of $shortest-$longest refreshes" \
        "(shortest $shortest_ms ms), at most $most frame a refresh"
}
log_holds() { [ -f "$1" ] && [ "$(wc -l <"$1")" -ge "$2" ]; }
near() { awk -v v="$1" -v want="$2" -v by="$3" 'BEGIN { exit !(v >= want - by && v <= want + by) }'; }

for hz in 60 75 120 144 165 240; do
    paced "$hz"
    near "$fps" 60 0.6 || fail "$fps frames a second at $hz Hz, want 60"
    [ "$most" -eq 1 ] || fail "$most frames on one refresh at $hz Hz"
    if [ $((hz % 60)) -eq 0 ]; then
        [ "$shortest" -eq $((hz / 60)) ] && [ "$longest" -eq $((hz / 60)) ] ||
            fail "gaps of $shortest-$longest refreshes at $hz Hz, want $((hz / 60)) each"
    else
        [ $((longest - shortest)) -le 1 ] || fail "gaps of $shortest-$longest refreshes at $hz Hz"
    fi
done
# Faster than any display: taken for a present that does not wait, so the floor paces it.
paced 1000
near "$fps" 62.5 0.7 || fail "$fps frames a second on a present that does not wait, want 62.5"
awk -v v="$shortest_ms" 'BEGIN { exit !(v >= 16) }' || fail "a frame after $shortest_ms ms"
echo "PASS"
