#!/usr/bin/env bash
# A round played to its end with real keys, seen on the screen, in vorn.dat and in the sound.
#
# The aircraft flies right, its bombs fall, it is steered into the ground, the game-over prompt
# appears and the high-score file is rewritten; the round and crash sounds are heard.
source "$(dirname "$0")/common.sh"
capture_sound "$5" "$6"

round_references

touch -d '2001-01-01 00:00' "$game_dir/vorn.dat"
stamp_before="$(file_stamp "$game_dir/vorn.dat")"

start_game "${capture_env[@]}"
wait_window 30
wait_picture 20 "title" region_is 176x32+232+304 "$work/title_prompt.png"

play_round_to_end "$stamp_before" capture_seconds
start_at="$round_start" over_at="$round_over"
note "round started at $start_at s of sound, game-over prompt at $over_at s"

# Let the whole opening of the crash sound reach the capture before the game ends.
wait_capture "$(awk -v t="$over_at" 'BEGIN { print t + 1.0 }')" 10
end_game_with 10 Escape || fail "the game still runs 10 s after Escape"
expect_sound_device

# The theme loops through the whole run and is taken out of each match. The round sound starts
# with the round (it loops every 4 s, so look near the start); the crash comes with the
# game-over prompt, give or take the sound's lag behind the picture.
match vorn12.wav "$(awk -v t="$start_at" 'BEGIN { print t - 0.5 }')" \
    "$(awk -v t="$start_at" 'BEGIN { print t + 2.0 }')" --minus "$data/vorn11.wav"
note "round sound (vorn12.wav): correlation $corr at $at s"
awk -v c="$corr" 'BEGIN { exit !(c >= 0.8) }' || fail "the round sound is not heard at the round's start"
match vorn14.wav "$start_at" "$(awk -v t="$over_at" 'BEGIN { print t + 0.5 }')" \
    --minus "$data/vorn11.wav"
note "crash sound (vorn14.wav): correlation $corr at $at s"
awk -v c="$corr" 'BEGIN { exit !(c >= 0.8) }' || fail "the crash sound is not heard"
echo "PASS"
