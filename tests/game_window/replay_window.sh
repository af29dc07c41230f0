#!/usr/bin/env bash
# A round played with real keys that sets a high score leaves a kept record: --verify proves the
# score vorn.dat holds, and watching the record from the title ends on the very picture the
# round ended on, then goes back to the title without touching vorn.dat.
source "$(dirname "$0")/common.sh"
round_references

start_game
wait_window 30
wait_picture 20 "title" region_is 176x32+232+304 "$work/title_prompt.png"

# Rounds of bombs held while climbing, then down into the ground, until one scores.
high=0
for round in 1 2 3 4 5 6; do
    press s
    wait_picture 20 "round $round under way" region_is_not 176x32+232+352 "$work/over_prompt.png"
    key_down z
    key_down Up
    sleep 4 # time is the player's here: a climb held 4 s, then down; any length makes a round
    key_up Up
    key_down Down
    wait_picture 60 "round $round over" region_is 176x32+232+352 "$work/over_prompt.png"
    key_up Down
    key_up z
    high="$(od -An -tu4 -N4 "$game_dir/vorn.dat" | tr -d ' ')"
    [ "$high" -gt 0 ] && break
done
[ "$high" -gt 0 ] || fail "six rounds scored nothing"
[ -s "$game_dir/vorn.rep" ] || fail "a round set the high score $high and left no vorn.rep"
note "round $round set the high score $high"
shot "$work/live_end.png"
press Escape
wait_game_end 10 || fail "the game still runs 10 s after Escape"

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
press r
wait_for 10 "the caption of a watch" sh -c "xdotool getwindowname '$win' | grep -q 'watching a replay'"
wait_picture 120 "the watched round's last picture, as the round showed it" \
    region_is 640x400+0+0 "$work/live_end.png"
wait_picture 20 "the title after the watch" region_is 176x32+232+304 "$work/title_prompt.png"
press Escape
wait_game_end 10 || fail "the game still runs 10 s after Escape"
expect_untouched "$game_dir/vorn.dat" "$work/vorn.dat.before" "$stamp" "by the watch"
echo "PASS"
