#!/usr/bin/env bash
# The Windows game from its zip: the title exactly as on the headless kit, a round played with
# real keys to its end, the high score rewritten, and Escape ending the program.
source "$(dirname "$0")/common.sh"

round_references

whole_is() { [ "$(differing "$work/now.png" "$1")" -eq 0 ]; }

# A high score of 1234 from an earlier session, which a round scoring less keeps.
printf '\xd2\x04\x00\x00\x00\x00\x00\x00' >"$game_dir/vorn.dat"
touch -d '2001-01-01 00:00' "$game_dir/vorn.dat"
stamp_before="$(file_stamp "$game_dir/vorn.dat")"

started=$(date +%s%N)
start_game
wait_window 30
size="$(window_size "$win")"
note "window $win, client area $size, up $(( ($(date +%s%N) - started) / 1000000 )) ms after start"
[ "$size" = 640x400 ] || fail "client area is $size, want 640x400"
wait_picture 20 "title equal to the headless title frame" whole_is "$work/title.png"
note "title: 0 pixels differ from the headless title frame"

play_round_to_end "$stamp_before"
read -r high last < <(od -An -tu4 -w8 "$game_dir/vorn.dat")
note "vorn.dat: high score $high, last score $last"
# Each wreck is 10 points; a bomb may have hit an enemy on the way.
[ "$high" -eq 1234 ] && [ $((last % 10)) -eq 0 ] && [ "$last" -lt 1234 ] ||
    fail "vorn.dat holds $high $last, want 1234 and the round's score"
cp "$game_dir/vorn.dat" "$work/after_round.dat"
touch -d '2001-01-01 00:00' "$game_dir/vorn.dat"
stamp_over="$(file_stamp "$game_dir/vorn.dat")"

end_game_with 10 Escape || fail "the game still runs 10 s after Escape"
note "the game ended after Escape with status $game_status"
[ "$game_status" -eq 0 ] || fail "exit status $game_status, want 0: $(cat "$work/game.err")"
expect_untouched "$game_dir/vorn.dat" "$work/after_round.dat" "$stamp_over" "on Escape"
echo "PASS"
