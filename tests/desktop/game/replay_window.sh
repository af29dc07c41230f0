#!/usr/bin/env bash
# A round played with real keys that sets a high score leaves a kept record: --verify proves the
# score vorn.dat holds, and watching the record from the title ends on the very picture the
# round ended on, then goes back to the title without touching vorn.dat.
source "$(dirname "$0")/common.sh"
round_references

start_game
wait_window 30
wait_picture 20 "title" region_is 176x32+232+304 "$work/title_prompt.png"

# Up and the bomb key held from the title on: a fresh run's first round draws the same terrain
# every time (the seed is fixed) and its keys never change, so it plays frame for frame as the
# headless game plays it however the frames fall. There the craft climbs to the top, a bomb
# kills an enemy, and a missile or the terrain ends the round by itself.
run_replay "1 0x18\n1 0x118\n2000 0x18\n" --shot "2001=$work/headless_end.png"
[ "$(replay_state 2001)" = 5 ] || fail "the headless round held to the top did not end"
headless_high="$(awk '$1 == 2001 { print $3 }' "$replay_dir/trace.txt")"
[ "$headless_high" -gt 0 ] || fail "the headless round held to the top scored nothing"

key_down Up z
press_until 20 "the round under way" s region_is_not 176x32+232+304 "$work/title_prompt.png"
wait_picture 60 "the round over" region_is 176x32+232+352 "$work/over_prompt.png"
key_up Up z
region_is 640x400+0+0 "$work/headless_end.png" ||
    fail "the round ended otherwise than the headless game ends it ($work/now.png)"
high="$(od -An -tu4 -N4 "$game_dir/vorn.dat" | tr -d ' ')"
[ "$high" = "$headless_high" ] || fail "vorn.dat holds the high score $high, not $headless_high"
[ -s "$game_dir/vorn.rep" ] || fail "a round set the high score $high and left no vorn.rep"
note "the round set the high score $high, and ended as the headless game ends it"
shot "$work/live_end.png"
end_game_with 10 Escape || fail "the game still runs 10 s after Escape"

(cd "$game_dir" && "$brakka" --verify > "$work/verify.txt" 2>&1)
status=$?
sed 's/^/  /' "$work/verify.txt"
[ "$status" -eq 0 ] || fail "--verify of the kept record exited $status"
grep -qx "score earned: $high" "$work/verify.txt" || fail "the kept record does not earn $high"

cp "$game_dir/vorn.dat" "$work/vorn.dat.before"
stamp="$(file_stamp "$game_dir/vorn.dat")"
start_game
wait_window 30
wait_picture 20 "title" region_is 176x32+232+304 "$work/title_prompt.png"
key_down r
wait_for 10 "the caption of a watch" sh -c "xdotool getwindowname '$win' | grep -q 'watching a replay'"
key_up r
wait_picture 120 "the watched round's last picture, as the round showed it" \
    region_is 640x400+0+0 "$work/live_end.png"
wait_picture 20 "the title after the watch" region_is 176x32+232+304 "$work/title_prompt.png"
end_game_with 10 Escape || fail "the game still runs 10 s after Escape"
expect_untouched "$game_dir/vorn.dat" "$work/vorn.dat.before" "$stamp" "by the watch"
echo "PASS"
