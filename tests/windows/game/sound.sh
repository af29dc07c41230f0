#!/usr/bin/env bash
# What the Windows game plays, caught by ALSA's file plugin under Wine: on the title the theme,
# sample for sample as the mixer makes it; the round sound when a round starts; the crash when
# the aircraft meets the ground. Without a sound device the game says so once and plays on.
source "$(dirname "$0")/common.sh"
audio_match="$tools/audio_match.exe"
rate=22050
channels=2
sound_capture "$work/capture.raw" "$rate" "$channels"

# Every sound the game makes goes to a file, and nowhere else.
alsa_conf="$work/asound.conf"
printf 'pcm.!default { type file; slave.pcm "null"; file "%s"; format "raw" }\n' "$capture" \
    >"$alsa_conf"
alsa_path="/usr/share/alsa/alsa.conf:$alsa_conf"

round_references

start_game ALSA_CONFIG_PATH="$alsa_path"
wait_window 30
wait_capture 3 20
start_at="$(capture_seconds)"
press_until 20 "round" s region_is_not 176x32+232+304 "$work/title_prompt.png"
key_down Down
wait_picture 20 "game-over prompt after holding Down" region_is 176x32+232+352 \
    "$work/over_prompt.png"
over_at="$(capture_seconds)"
key_up Down
wait_capture "$(awk -v t="$over_at" 'BEGIN { print t + 1.5 }')" 20
end_game_with 10 Escape || fail "the game still runs 10 s after Escape"
[ "$game_status" -eq 0 ] || fail "exit status $game_status"
grep -q "no sound device" "$work/game.err" && fail "the file sink did not open: $(cat "$work/game.err")"
note "captured $(capture_seconds) s; round started at $start_at s, game over at $over_at s"

cp "$game_dir"/vorn1[1-4].wav "$work/"
# match SOUND FROM_S TO_S [OPTION...]: sets corr, at and (with --exact) frames.
match() {
    local from="$2" to="$3" sound="$1"
    shift 3
    awk -v f="$from" 'BEGIN { exit !(f < 0) }' && from=0
    read -r corr at frames gaps < <(timeout 60 "$wine64" "$audio_match" "$(winepath_of "$capture")" \
        "$rate" "$channels" "$(winepath_of "$work/$sound")" "$from" "$to" "$@" 2>/dev/null |
        tr -d '\r') || fail "audio_match $sound failed"
}
# The opening is heard on the mixer's stream, the sink's silence taken out as for the sounds
# below: a busy machine can leave a stretch of it within the theme's first second.
match vorn11.wav 0 1 --close-gaps
opening_corr="$corr"
match vorn11.wav 0 1 --exact
theme_frames=$(awk -v t="$start_at" -v a="$at" -v r="$rate" 'BEGIN { printf "%d", (t - a) * r }')
note "theme (vorn11.wav): correlation $opening_corr on the mixer's stream, at $at s of the" \
    "capture; then $frames frames exactly the theme's, with $gaps silent frames of the file" \
    "sink's between them"
awk -v c="$opening_corr" 'BEGIN { exit !(c >= 0.99) }' || fail "the theme does not open the sound"
# Up to the round's start, nothing but the theme, sample for sample. The file sink has no clock
# and plays silence where the game's pace left it waiting, more of it the busier the machine:
# the theme itself must still be most of what was played.
[ $((frames + gaps)) -ge "$theme_frames" ] && [ "$gaps" -le $((theme_frames / 2)) ] ||
    fail "only $frames frames are the theme's own ($gaps silent), want the $theme_frames up to" \
        "the round's start, at most half of them silent"

# Wine fills the sink's silence in wherever the game's pace left it waiting, so times in the
# capture drift from the game's; with that silence taken out, the rest is the mixer's stream.
# The round sound and the crash are each found wherever they are best heard, theme taken out,
# and must come in the order the game played them.
match vorn12.wav 0 60 --minus "$work/vorn11.wav" --plain-sum --close-gaps
round_at="$at"
note "round sound (vorn12.wav): correlation $corr at $at s of the mixer's stream"
awk -v c="$corr" 'BEGIN { exit !(c >= 0.99) }' || fail "the round sound is not heard"
# A missile that meets the ground plays the crash sound as well, and its tail can overlap the
# aircraft's own crash: a little less than 0.99 is allowed there.
match vorn14.wav 0 60 --minus "$work/vorn11.wav" --plain-sum --close-gaps
note "crash sound (vorn14.wav): correlation $corr at $at s of the mixer's stream"
awk -v c="$corr" 'BEGIN { exit !(c >= 0.98) }' || fail "the crash sound is not heard"
awk -v r="$round_at" -v c="$at" 'BEGIN { exit !(r + 0.5 < c) }' ||
    fail "the crash is not heard after the round's start"

# No device: one line on stderr, and the title all the same.
start_game ALSA_CONFIG_PATH="/usr/share/alsa/alsa.conf"
wait_window 30
wait_for 20 "line saying there is no sound device" grep -q "no sound device" "$work/game.err"
lines="$(grep -c "no sound device" "$work/game.err")"
note "without a device: $lines line(s): $(grep "no sound device" "$work/game.err")"
[ "$lines" -eq 1 ] || fail "want one line saying there is no sound device"
end_game_with 10 Escape || fail "the silent game still runs 10 s after Escape"
[ "$game_status" -eq 0 ] || fail "the silent game ended with status $game_status"
echo "PASS"
