# shellcheck shell=bash
# The Linux game's real-window tests: the game built here, on an X server of each test's own.
set -uo pipefail

# Sourced with the arguments BRAKKA REPLAY DATA_DIR. A test that needs a screen of its own size
# sets own_screen (WxHxDEPTH) before sourcing this file.
brakka="$1" replay="$2" data="$3"
# The sound tests also get AUDIO_MATCH RATE CHANNELS: the tool that finds a sound in a capture,
# and the format the SDL backend opens the mixer with, which its disk driver writes.
audio_match="${4:-}"

source "$(dirname "${BASH_SOURCE[0]}")/../../support/screen_checks.sh"

# The X server first, so that it is stopped last: a game whose server goes first can crash.
x_start "${own_screen:-1024x768x24}"
game_folders window
for f in vorn01.png vorn02.png vorn11.wav vorn12.wav vorn13.wav vorn14.wav vorn.dat; do
    cp "$data/$f" "$game_dir/" && cp "$data/$f" "$replay_dir/" || fail "cannot copy $data/$f"
done

# launch_game [VAR=VALUE...]: the game in the current folder, with extra environment.
launch_game() { exec env "$@" "$brakka"; }
# SDL names its window with the game's own pid.
game_window_pid() { echo "$game_pid"; }

# run_replay SCRIPT_TEXT [--shot N=FILE]...: plays the script on the headless kit in the replay
# folder and leaves the trace in $replay_dir/trace.txt.
run_replay() {
    local text="$1"
    shift
    printf '%b' "$text" >"$replay_dir/script.txt"
    (cd "$replay_dir" && "$replay" script.txt "$@" >trace.txt 2>replay.err) ||
        fail "brakka-replay failed: $(cat "$replay_dir/replay.err")"
}

# capture_sound RATE CHANNELS: SDL's disk driver writes what the game plays to
# $work/capture.raw; start the game with the environment in capture_env.
capture_sound() {
    sound_capture "$work/capture.raw" "$1" "$2"
    capture_env=(SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$capture")
}

# match SOUND FROM_S TO_S [OPTION...]: sets corr and at, for where the sound's opening is best
# heard in the capture between the two times (a negative start counts from 0).
match() {
    local sound="$1" from="$2" to="$3"
    shift 3
    awk -v f="$from" 'BEGIN { exit !(f < 0) }' && from=0
    read -r corr at < <("$audio_match" "$capture" "$capture_rate" "$capture_channels" \
        "$data/$sound" "$from" "$to" "$@") || fail "audio_match $sound failed"
}

# expect_sound_device: the disk driver opened (the game says so on stderr when it did not).
expect_sound_device() {
    ! grep -q "no sound device" "$work/game.err" ||
        fail "the disk driver did not open: $(cat "$work/game.err")"
}
