#!/usr/bin/env bash
# The game started by the packaged command from an unpacked package, in a real window.
#
# Arguments: COMMAND REPLAY DATA_DIR, the unpacked usr/games/brakka-vornathrix, brakka-replay and
# the unpacked usr/share/games/brakka-vornathrix. The command finds the program and the data
# beside itself. A first player (XDG_DATA_HOME set) sees the title, ends a round and gets a
# vorn.dat of their own; a second (HOME only) keeps the high score they already had.
own_screen=1024x768x24
source "$(dirname "$0")/../desktop/game/common.sh"
shipped_high_score="$(od -An -tx1 "$data/vorn.dat")"
shipped_stamp="$(file_stamp "$data/vorn.dat")"

# The headless references, from the package's own data.
round_references

# wait_shot SECONDS DESCRIPTION REFERENCE [GEOMETRY]: screenshots until the window (or its
# region) equals the reference.
wait_shot() {
    local geometry="${4:-$(window_size "$win")+0+0}"
    wait_picture "$1" "$2" region_is "$geometry" "$3"
}

# play_to_the_ground HIGH_SCORE_FILE: S, then Down until the game-over prompt, and the file
# rewritten in the meantime; then Escape, which must end the game with status 0.
play_to_the_ground() {
    touch -d '2001-01-01 00:00' "$1"
    local before
    before="$(file_stamp "$1")"
    press_until 20 "round" s region_is_not 176x32+232+304 "$work/title_prompt.png"
    key_down Down
    wait_shot 20 "game-over prompt" "$work/over_prompt.png" 176x32+232+352
    key_up Down
    [ "$(file_stamp "$1")" != "$before" ] || fail "$1 was not rewritten at the round's end"
    end_game_with 10 Escape || fail "the game still runs 10 s after Escape"
    [ "$game_status" -eq 0 ] || fail "the game ended with status $game_status after Escape"
}

home="$work/home"
xdg="$work/xdg"
mkdir -p "$home"
folder="$xdg/brakka-vornathrix"
start_game SDL_AUDIODRIVER=dummy HOME="$home" XDG_DATA_HOME="$xdg"
wait_window 30
size="$(window_size "$win")"
[ "$size" = 640x400 ] || fail "client area is $size, want 640x400"
wait_shot 20 "title equal to the headless title frame" "$work/title.png"
note "window $win, $size, shows the headless title frame"
for f in vorn01.png vorn02.png vorn11.wav vorn12.wav vorn13.wav vorn14.wav vorn.dat; do
    cmp -s "$folder/$f" "$data/$f" || fail "the player's folder has no copy of $f"
done
play_to_the_ground "$folder/vorn.dat"
[ "$(od -An -tx1 "$folder/vorn.dat")" = "$shipped_high_score" ] ||
    fail "the player's vorn.dat after a round of 0 points is $(od -An -tx1 "$folder/vorn.dat")"
[ "$(file_stamp "$data/vorn.dat")" = "$shipped_stamp" ] || fail "the shipped vorn.dat was touched"
[ ! -e "$home/.local" ] || fail "with XDG_DATA_HOME set the game wrote under HOME"
note "round ended by the ground, $folder/vorn.dat rewritten, Escape ended the game with 0"

# A player with no XDG_DATA_HOME and a high score of 120 from an earlier round of 55.
folder="$home/.local/share/brakka-vornathrix"
mkdir -p "$folder"
printf '\170\0\0\0\67\0\0\0' >"$folder/vorn.dat"
start_game -u XDG_DATA_HOME SDL_AUDIODRIVER=dummy HOME="$home"
wait_window 30
wait_shot 20 "title" "$work/title.png"
play_to_the_ground "$folder/vorn.dat"
[ "$(od -An -tu1 "$folder/vorn.dat" | xargs)" = "120 0 0 0 0 0 0 0" ] ||
    fail "the kept high score is lost: vorn.dat is $(od -An -tu1 "$folder/vorn.dat")"
note "HOME only: $folder/vorn.dat keeps the high score of 120 after a round of 0"
echo "PASS"
