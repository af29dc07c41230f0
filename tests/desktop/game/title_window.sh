#!/usr/bin/env bash
# The title in a real window, S starting a round, Escape ending the program.
#
# The window shows exactly the headless title frame, then one of the headless round's frames;
# Escape leaves the high-score file alone.
source "$(dirname "$0")/common.sh"

# Five title frames, S in the sixth, then the round with no input: frame 6 is its first picture.
play_frames=150
shots=(--shot "4=$work/title.png")
for ((f = 6; f < 6 + play_frames; f++)); do
    shots+=(--shot "$f=$work/round_$f.png")
done
run_replay "5 0\n1 0x100\n$play_frames 0\n" "${shots[@]}"
[ "$(replay_state 4)" = 0 ] && [ "$(replay_state 5)" = 3 ] && [ "$(replay_state 155)" = 3 ] ||
    fail "the replay did not run title, start, round as scripted"
crop "$work/title.png" 176x32+232+304 "$work/title_prompt.png"
crop "$work/round_6.png" 304x32+8+8 "$work/round_panel.png"

touch -d '2001-01-01 00:00' "$game_dir/vorn.dat"
stamp_before="$(file_stamp "$game_dir/vorn.dat")"

start_game
wait_window 30
size="$(window_size "$win")"
note "window $win, client area $size"
[ "$size" = 640x400 ] || fail "client area is $size, want 640x400"

# The title never moves, so once it is up every screenshot is the headless title frame.
title_shown() {
    shot "$work/window_title.png"
    title_diff="$(differing "$work/window_title.png" "$work/title.png")"
    seen="$title_diff pixels differ"
    [ "$title_diff" -eq 0 ]
}
wait_for 10 "title frame in the window" title_shown
note "title: $title_diff pixels differ from the headless title frame"

# S held until the prompt changes: the game reads keys once a frame, and a tap can fall between
# two frames of a busy machine.
key_down s
prompt_gone() {
    shot "$work/window_round.png"
    crop "$work/window_round.png" 176x32+232+304 "$work/window_prompt.png"
    prompt_diff="$(differing "$work/window_prompt.png" "$work/title_prompt.png")"
    [ "$prompt_diff" -gt 0 ]
}
wait_for 10 "change of the start prompt after S" prompt_gone
key_up s
note "after S: $prompt_diff pixels of the start prompt changed"

# Escape at once: a round left alone ends in about 10 s and writes the high score, and the
# pictures are checked after the game has ended.
end_game_with 10 Escape || fail "the game still runs 10 s after Escape"
note "the game ended after Escape with status $game_status"
expect_untouched "$game_dir/vorn.dat" "$data/vorn.dat" "$stamp_before"

crop "$work/window_round.png" 304x32+8+8 "$work/window_panel.png"
panel_lit="$(lit_pixels "$work/window_panel.png")"
panel_diff="$(differing "$work/window_panel.png" "$work/round_panel.png")"
note "score panel: $panel_lit lit pixels, $panel_diff differ from the headless panel"
[ "$panel_lit" -gt 0 ] && [ "$panel_diff" -eq 0 ] || fail "the score panel is not shown"

# Nothing but S was pressed, so the round's pictures are those of the replay, frame for frame.
window_sig="$(identify -format '%#' "$work/window_round.png")"
match="$(cd "$work" && identify -format '%# %f\n' round_*.png | awk -v s="$window_sig" \
    '$1 == s { sub(/round_/, "", $2); sub(/\.png/, "", $2); print $2 - 5; exit }')"
[ -n "$match" ] || fail "the window's round picture is none of the first $play_frames round frames"
note "the window shows round frame $match of the headless round"
echo "PASS"
