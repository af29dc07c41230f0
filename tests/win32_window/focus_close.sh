#!/usr/bin/env bash
# The Windows game stands still while another window is in front and goes on when it is back;
# closing its window ends it as Escape does, with status 0 and vorn.dat untouched.
source "$(dirname "$0")/common.sh"
other_pid=""
end_other() { [ -z "$other_pid" ] || kill "$other_pid" 2>/dev/null; }
trap 'end_other; cleanup' EXIT

round_references

touch -d '2001-01-01 00:00' "$game_dir/vorn.dat"
stamp_before="$(file_stamp "$game_dir/vorn.dat")"

# The other window first, so that switching to it later is quick.
xmessage -geometry 300x80+0+0 -name other "another program" &
other_pid=$!
for _ in $(seq 50); do
    other="$(find_window other)"
    [ -n "$other" ] && break
    sleep 0.1
done
[ -n "$other" ] || fail "the other window did not open"

start_game
wait_window 20
wait_picture 5 "title" region_is 176x32+232+304 "$work/title_prompt.png"
# A round scrolls the field every frame: pictures taken apart differ while frames run.
press s
wait_picture 5 "round" region_is_not 176x32+232+304 "$work/title_prompt.png"
xdotool windowactivate --sync "$other" || fail "cannot bring the other window to the front"
sleep 0.3
shot "$work/away_1.png"
sleep 0.8
shot "$work/away_2.png"
away_diff="$(differing "$work/away_1.png" "$work/away_2.png")"
note "another window in front: $away_diff pixels changed in 0.8 s"
[ "$away_diff" -eq 0 ] || fail "frames ran while another window was in front"
[ "$(lit_pixels "$work/away_1.png")" -gt 0 ] || fail "the game's window shows nothing"

xdotool windowactivate --sync "$win" || fail "cannot bring the game back to the front"
back_at=$(date +%s%N)
deadline=$((SECONDS + 3))
while shot "$work/now.png" && [ "$(differing "$work/away_2.png" "$work/now.png")" -eq 0 ]; do
    if [ "$SECONDS" -ge "$deadline" ]; then
        region_is 176x32+232+352 "$work/over_prompt.png" &&
            fail "the round had already ended: the picture is the frozen game-over field"
        fail "the game did not go on within 3 s of coming back to the front" \
            "(focus on $(xdotool getwindowfocus), the game's window is $win)"
    fi
    sleep 0.05
done
note "back in front: the picture moved again within" \
    "$(( ($(date +%s%N) - back_at) / 1000000 )) ms"

# Closed during the round: no round end, so no rewrite of vorn.dat.
wmctrl -i -c "$win" || fail "wmctrl could not close the window"
wait_game_end 10 || fail "the game still runs 10 s after its window was closed"
note "closing the window ended the game with status $game_status"
[ "$game_status" -eq 0 ] || fail "exit status $game_status, want 0: $(cat "$work/game.err")"
expect_untouched "$game_dir/vorn.dat" "$replay_dir/vorn.dat" "$stamp_before"
echo "PASS"
