#!/usr/bin/env bash
# A round played to its end with real keys, seen on the screen, in vorn.dat and in the sound.
#
# The aircraft flies right, its bombs fall, it is steered into the ground, the game-over prompt
# appears and the high-score file is rewritten; the round and crash sounds are heard.
source "$(dirname "$0")/common.sh"
audio_match="$4"
rate="$5"
channels="$6"
capture="$work/capture.raw"
bytes_per_second=$((rate * channels * 2))

round_references

# capture_seconds: how much sound the disk driver has written so far, which is the capture's
# own clock for when something happened.
capture_seconds() {
    awk -v b="$(stat -c %s "$capture" 2>/dev/null || echo 0)" -v r="$bytes_per_second" \
        'BEGIN { printf "%.2f", b / r }'
}

touch -d '2001-01-01 00:00' "$game_dir/vorn.dat"
stamp_before="$(file_stamp "$game_dir/vorn.dat")"

start_game SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$capture"
wait_window 10
wait_picture 5 "title" region_is 176x32+232+304 "$work/title_prompt.png"

start_at="$(capture_seconds)"
press s
wait_picture 5 "round with the aircraft at its start" region_is 48x32+360+200 "$work/craft.png"
region_is_not 176x32+232+304 "$work/title_prompt.png" || fail "the title prompt stays in the round"
note "round started at $start_at s of sound; the aircraft is at 360,200"

# Right and Z held: the aircraft flies to the right bound of its box (x 520) and bombs drop.
key_down Right
key_down z
watch_bomb_fall 4
wait_picture 3 "aircraft at the right bound 520,200" region_is 48x32+520+200 "$work/craft.png"
region_is_not 48x32+360+200 "$work/craft.png" || fail "the aircraft is still drawn at its start"
note "the aircraft flew from 360,200 to 520,200"

# Down held: from y 200 the aircraft meets the ground in under two seconds.
key_up Right
key_up z
key_down Down
wait_picture 6 "game-over prompt" region_is 176x32+232+352 "$work/over_prompt.png"
over_at="$(capture_seconds)"
key_up Down
note "game-over prompt shown at $over_at s of sound, equal to the headless game-over frame"
stamp_after="$(file_stamp "$game_dir/vorn.dat")"
note "vorn.dat (mtime size) before: $stamp_before, after: $stamp_after"
[ "$stamp_after" != "$stamp_before" ] || fail "vorn.dat was not rewritten at the round's end"
[ "$(stat -c %s "$game_dir/vorn.dat")" -eq 8 ] || fail "vorn.dat is not 8 bytes"

# Let the whole opening of the crash sound reach the capture before the game ends.
deadline=$((SECONDS + 5))
while awk -v now="$(capture_seconds)" -v t="$over_at" 'BEGIN { exit !(now < t + 1.0) }'; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the sound capture stopped growing at $(capture_seconds) s"
    sleep 0.1
done
press Escape
wait_game_end 5 || fail "the game still runs 5 s after Escape"
grep -q "no sound device" "$work/game.err" && fail "the disk driver did not open: $(cat "$work/game.err")"

# match SOUND FROM_S TO_S: sets corr and at, for the sound's opening in the capture with the
# theme, which loops through the whole run, taken out.
match() {
    local from="$2"
    awk -v f="$from" 'BEGIN { exit !(f < 0) }' && from=0
    read -r corr at < <("$audio_match" "$capture" "$rate" "$channels" "$data/$1" "$from" "$3" \
        --minus "$data/vorn11.wav") || fail "audio_match $1 failed"
}
# The round sound starts with the round (it loops every 4 s, so look near the start); the crash
# comes with the game-over prompt, give or take the sound's lag behind the picture.
match vorn12.wav "$(awk -v t="$start_at" 'BEGIN { print t - 0.5 }')" \
    "$(awk -v t="$start_at" 'BEGIN { print t + 2.0 }')"
note "round sound (vorn12.wav): correlation $corr at $at s"
awk -v c="$corr" 'BEGIN { exit !(c >= 0.8) }' || fail "the round sound is not heard at the round's start"
match vorn14.wav "$start_at" "$(awk -v t="$over_at" 'BEGIN { print t + 0.5 }')"
note "crash sound (vorn14.wav): correlation $corr at $at s"
awk -v c="$corr" 'BEGIN { exit !(c >= 0.8) }' || fail "the crash sound is not heard"
echo "PASS"
