#!/usr/bin/env bash
# The theme is heard on the title, and nothing else.
#
# The game's mixed output, written to a file by SDL's disk driver, holds the opening of
# vorn11.wav within its first 2 s; with the theme taken out, no round sound is left.
source "$(dirname "$0")/common.sh"
audio_match="$4"
rate="$5"
channels="$6"
capture="$work/capture.raw"

start_game SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$capture"
wait_window 10

# The disk driver writes in real time: wait for 3 s of output.
want_bytes=$((3 * rate * channels * 2))
deadline=$((SECONDS + 15))
while [ "$(stat -c %s "$capture" 2>/dev/null || echo 0)" -lt "$want_bytes" ]; do
    [ "$SECONDS" -lt "$deadline" ] ||
        fail "only $(stat -c %s "$capture" 2>/dev/null || echo 0) bytes of sound written in 15 s;" \
            "game said: $(cat "$work/game.err")"
    sleep 0.1
done
press Escape
wait_game_end 5 || fail "the game still runs 5 s after Escape"
grep -q "no sound device" "$work/game.err" && fail "the disk driver did not open: $(cat "$work/game.err")"

# match SOUND FROM_S TO_S [--minus LOOP]: sets corr and at.
match() {
    local sound="$1" from="$2" to="$3"
    shift 3
    read -r corr at < <("$audio_match" "$capture" "$rate" "$channels" "$data/$sound" "$from" \
        "$to" "$@") || fail "audio_match $sound failed"
}
seconds="$(awk -v b="$(stat -c %s "$capture")" -v r="$rate" -v c="$channels" \
    'BEGIN { printf "%.2f", b / (r * c * 2) }')"
match vorn11.wav 0 2
note "theme (vorn11.wav): correlation $corr at $at s of $seconds s captured"
awk -v c="$corr" 'BEGIN { exit !(c >= 0.8) }' || fail "the theme is not in the sound output"
# With the theme taken out, what is left is silence.
match vorn12.wav 0 "$seconds" --minus "$data/vorn11.wav"
note "round sound (vorn12.wav) besides the theme: correlation $corr at $at s"
awk -v c="$corr" 'BEGIN { exit !(c < 0.5) }' || fail "the round sound plays on the title"
echo "PASS"
