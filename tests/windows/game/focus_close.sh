#!/usr/bin/env bash
# The Windows game stands still while another window is in front and goes on when it is back;
# closing its window ends it as Escape does, with status 0 and vorn.dat untouched.
source "$(dirname "$0")/common.sh"

round_references

touch -d '2001-01-01 00:00' "$game_dir/vorn.dat"
stamp_before="$(file_stamp "$game_dir/vorn.dat")"

# The other window first, so that switching to it later is quick.
xmessage -geometry 300x80+0+0 -name other "another program" &
on_exit "stop_process $!"
other_shown() { other="$(find_window other)" && [ -n "$other" ]; }
wait_for 20 "other window" other_shown

start_game
wait_window 30
wait_picture 20 "title" region_is 176x32+232+304 "$work/title_prompt.png"
# A round scrolls the field every frame: pictures taken apart differ while frames run.
press_until 20 "round" s region_is_not 176x32+232+304 "$work/title_prompt.png"
xdotool windowactivate --sync "$other" || fail "cannot bring the other window to the front"
other_focused() {
    seen="focus on $(focused_window)"
    [ "$(focused_window)" = "$other" ]
}
wait_for 10 "focus on the other window" other_focused
# The game stops at its next frame: wait until two pictures a few frames apart are the same,
# then give it a fixed 0.8 s, which is what this checks: nothing moves in that time.
still() {
    shot_pair "$work/away_0.png" "$work/away_1.png"
    [ "$(differing "$work/away_0.png" "$work/away_1.png")" -eq 0 ]
}
wait_for 10 "still picture with the other window in front" still
sleep 0.8
shot "$work/away_2.png"
away_diff="$(differing "$work/away_1.png" "$work/away_2.png")"
note "another window in front: $away_diff pixels changed in 0.8 s"
[ "$away_diff" -eq 0 ] || fail "frames ran while another window was in front"
[ "$(lit_pixels "$work/away_1.png")" -gt 0 ] || fail "the game's window shows nothing"

xdotool windowactivate --sync "$win" || fail "cannot bring the game back to the front"
back_at=$(date +%s%N)
moving_again() {
    shot "$work/now.png"
    [ "$(differing "$work/away_2.png" "$work/now.png")" -gt 0 ]
}
if ! within 10 moving_again; then
    region_is 176x32+232+352 "$work/over_prompt.png" &&
        fail "the round had already ended: the picture is the frozen game-over field"
    fail "the game did not go on within 10 s of coming back to the front" \
        "(focus on $(focused_window), the game's window is $win)"
fi
note "back in front: the picture moved again within" \
    "$(( ($(date +%s%N) - back_at) / 1000000 )) ms"

# Closed during the round: no round end, so no rewrite of vorn.dat.
wmctrl -i -c "$win" || fail "wmctrl could not close the window"
wait_game_end 10 || fail "the game still runs 10 s after its window was closed"
note "closing the window ended the game with status $game_status"
[ "$game_status" -eq 0 ] || fail "exit status $game_status, want 0: $(cat "$work/game.err")"
expect_untouched "$game_dir/vorn.dat" "$replay_dir/vorn.dat" "$stamp_before"
echo "PASS"
