#!/usr/bin/env bash
# The theme is heard on the title, and nothing else.
#
# The game's mixed output, written to a file by SDL's disk driver, holds the opening of
# vorn11.wav within its first 2 s; with the theme taken out, no round sound is left.
source "$(dirname "$0")/common.sh"
capture_sound "$5" "$6"

start_game "${capture_env[@]}"
wait_window 30

# The disk driver writes in real time: wait for 3 s of output.
wait_capture 3 30
end_game_with 10 Escape || fail "the game still runs 10 s after Escape"
expect_sound_device

seconds="$(capture_seconds)"
match vorn11.wav 0 2
note "theme (vorn11.wav): correlation $corr at $at s of $seconds s captured"
awk -v c="$corr" 'BEGIN { exit !(c >= 0.8) }' || fail "the theme is not in the sound output"
# With the theme taken out, what is left is silence.
match vorn12.wav 0 "$seconds" --minus "$data/vorn11.wav"
note "round sound (vorn12.wav) besides the theme: correlation $corr at $at s"
awk -v c="$corr" 'BEGIN { exit !(c < 0.5) }' || fail "the round sound plays on the title"
echo "PASS"
