#!/usr/bin/env bash
# The window made larger, smaller, maximised and full screen, under a window manager as on a
# desktop: the title at the largest whole-number scale that fits, centred on black, pixel for
# pixel; full screen and back with Alt+Enter and F11; a round played across two switches ends
# as it does without them.
#
# Every picture is the headless title frame (it stands still) enlarged by pixel replication and
# laid on black, compared with the client area, on both present paths. The screen is larger than a 2000x1300 client
# with its frame, and its full-screen picture has bars on all four sides.
#
# usage: scaled_window.sh BRAKKA REPLAY DATA_DIR PART, PART one of surface and vsync (every size
# on that present path) or rounds (the two rounds), each on an X server of its own.
part="${4:?usage: scaled_window.sh BRAKKA REPLAY DATA_DIR surface|vsync|rounds}"
own_screen=2500x1500x24
screen_w=2500
screen_h=1500
source "$(dirname "$0")/common.sh"

# The window manager, up before the game so that its window is managed from the start.
wm_start

# The references: the title frame, and a round played with Up and Z held from before S until
# the aircraft is wrecked. Held from before the start, the keys give the same frames whenever S
# comes, so the frozen game-over picture and the high-score file are known in advance; that
# round scores 10 and lasts about 700 frames, long enough for two switches in its middle.
hex_bytes() { od -An -v -tx1 "$1" | tr -d ' \n'; }
run_replay "5 0\n" --shot "4=$work/title.png"
run_replay "3 0x18\n9 0x118\n1200 0x18\n" --shot "1211=$work/over.png"
round_end="$(awk '$2 == 5 { print $1; exit }' "$replay_dir/trace.txt")"
[ -n "$round_end" ] && [ "$(replay_state 1211)" = 5 ] ||
    fail "the headless round with Up and Z held did not end in a game-over screen"
over_bytes="$(hex_bytes "$replay_dir/vorn.dat")"
note "headless round: wrecked in frame $round_end, vorn.dat $over_bytes"

client_geometry() { window_geometry "$win"; }

# wait_geometry WHAT SECONDS PATTERN: waits until client_geometry matches the extended regular
# expression, e.g. '^1280 800 ' for a size wherever the window is.
wait_geometry() { wait_for "$2" "$1 client area /$3/ (W H X Y)" x_geometry_matches "$3"; }
x_geometry_matches() {
    seen="$(client_geometry)"
    [[ "$seen" =~ $1 ]]
}

# scaled_title W H OUT: the picture a W x H client area must show, the title N times as large
# (N the largest whole number that fits, at least 1) with its top left at ((W - 640N) / 2,
# (H - 400N) / 2), black around it. Sets placed to "Nx at +X+Y".
scaled_title() {
    local n=$(($1 / 640 < $2 / 400 ? $1 / 640 : $2 / 400))
    [ "$n" -ge 1 ] || n=1
    local x=$((($1 - 640 * n) / 2)) y=$((($2 - 400 * n) / 2))
    convert -size "$1x$2" xc:black \( "$work/title.png" -sample "$((100 * n))%" \) \
        -geometry "+$x+$y" -composite "png:$3"
    placed="${n}x at +$x+$y"
}

# differing_box A B: the box (WxH+X+Y) around the pixels that differ.
differing_box() {
    compare -metric AE -highlight-color white -lowlight-color black "$1" "$2" \
        "png:$work/difference.png" 2>/dev/null
    convert "$work/difference.png" -format '%@' info:
}

# shows_scaled_title CASE SECONDS: screenshots until the client area is the title as
# scaled_title draws it for the client's size. The pictures are kept as CASE-window.png and
# CASE-want.png.
shows_scaled_title() {
    drawn_for=""
    within "$2" x_scaled_title_shown "$1" && {
        note "$1: client ${w}x$h at +$x+$y shows the title $placed, 0 pixels differ"
        return 0
    }
    [ "$got" = "$drawn_for" ] &&
        diff="$diff pixels, within $(differing_box "$work/$1-window.png" "$work/$1-want.png")"
    fail "$1: client ${w}x$h at +$x+$y should show the title $placed; differing: $diff" \
        "(see $1-window.png and $1-want.png, kept with BRAKKA_KEEP_WORK=1)"
}
x_scaled_title_shown() {
    read -r w h x y < <(client_geometry)
    [ "$w" -ge 640 ] && [ "$h" -ge 400 ] || fail "$1: the client area is ${w}x$h, below 640x400"
    if [ "$drawn_for" != "${w}x$h" ]; then
        scaled_title "$w" "$h" "$work/$1-want.png"
        drawn_for="${w}x$h"
    fi
    shot "$work/$1-window.png"
    got="$(identify -format '%wx%h' "$work/$1-window.png")"
    if [ "$got" = "$drawn_for" ]; then
        diff="$(differing "$work/$1-window.png" "$work/$1-want.png")"
        [ "$diff" -eq 0 ]
    else
        diff="a ${got} screenshot of a ${drawn_for} client"
        return 1
    fi
}

# ---- The title in every size ------------------------------------------------------------------

# resize CASE W H WANT_W WANT_H: asks the window manager for a W x H client and checks the size
# it is given and the picture.
resize() {
    xdotool windowsize "$win" "$2" "$3" || fail "$1: xdotool windowsize failed"
    wait_geometry "$1" 10 "^$4 $5 "
    shows_scaled_title "$1" 10
}

# switch CASE KEY: full screen with KEY and back with KEY again, to the window as it was.
switch() {
    local before
    before="$(client_geometry)"
    xdotool key "$2" || fail "$1: xdotool key $2 failed"
    wait_geometry "$1 full screen" 10 "^$screen_w $screen_h 0 0$"
    shows_scaled_title "$1-full" 10
    game_running || fail "$1: the game ended in full screen"
    xdotool key "$2" || fail "$1: xdotool key $2 failed"
    wait_geometry "$1 back to the window" 10 "^$before$"
    shows_scaled_title "$1-back" 10
}

x_maximised() {
    seen="$(xprop -id "$win" _NET_WM_STATE), $(client_geometry)"
    xprop -id "$win" _NET_WM_STATE | grep -q '_NET_WM_STATE_MAXIMIZED_HORZ' &&
        [[ ! "$(client_geometry)" =~ ^2000\ 1300\  ]]
}

# every_size PATH: one game through every size, presenting on PATH (BRAKKA_PRESENT): the window
# surface, as under Xvfb by default, or the vsync renderer that a real display gets.
every_size() {
    local p="$1"
    start_game BRAKKA_PRESENT="$p"
    wait_window 10
    wait_geometry "$p opened" 10 '^640 400 '
    shows_scaled_title "$p-opened" 10
    resize "$p-twice" 1280 800 1280 800
    # Odd margins: the left bar is 180 pixels, the right 181.
    resize "$p-once-centred" 1001 701 1001 701
    resize "$p-below-smallest" 320 200 640 400
    # Room for 3x across but 2x down, then the other way round: the smaller scale wins.
    resize "$p-wide" 1950 820 1950 820
    resize "$p-tall" 1300 1250 1300 1250
    resize "$p-thrice" 2000 1300 2000 1300
    switch "$p-alt-enter" alt+Return
    switch "$p-f11" F11

    wmctrl -i -r "$win" -b add,maximized_vert,maximized_horz || fail "$p: wmctrl could not maximise"
    wait_for 10 "$p maximised window" x_maximised
    shows_scaled_title "$p-maximised" 10

    end_game_with 10 Escape || fail "$p: the game still runs 10 s after Escape"
    [ "$game_status" -eq 0 ] || fail "$p: the game ended with status $game_status after Escape"
    note "$p: Escape ended the game with status 0"
}

# ---- A round across two switches ------------------------------------------------------------

x_prompt_gone() {
    shot "$work/$1-now.png"
    crop "$work/$1-now.png" 176x32+232+304 "$work/$1-prompt.png"
    [ "$(differing "$work/$1-prompt.png" "$work/title-prompt.png")" -gt 0 ]
}
x_round_over() {
    local diff
    shot "$work/$1-now.png"
    diff="$(differing "$work/$1-now.png" "$work/over.png")"
    [ "$diff" -eq 0 ] && return 0
    game_running || fail "$1: the game ended during the round: $(cat "$work/game.err")"
    seen="$diff pixels differ, vorn.dat $(hex_bytes "$game_dir/vorn.dat"); see $1-now.png and over.png"
    return 1
}

# play_round NAME SWITCHES: a fresh game plays the Up and Z round, switching to full screen and
# back SWITCHES times with Alt+Enter while the round runs; the frozen game-over picture and
# vorn.dat must be the headless ones, and the game must go on until Escape.
play_round() {
    local i
    cp "$data/vorn.dat" "$game_dir/vorn.dat"
    start_game
    wait_window 10
    wait_geometry "$1" 10 '^640 400 '
    shows_scaled_title "$1-title" 10
    local before
    before="$(client_geometry)"
    key_down Up
    key_down z
    # X delivers the keys in order, so Up and Z are down by the frame that sees S.
    key_down s
    crop "$work/title.png" 176x32+232+304 "$work/title-prompt.png"
    wait_for 10 "$1: change of the start prompt after S" x_prompt_gone "$1"
    key_up s
    for ((i = 0; i < $2; i++)); do
        xdotool key alt+Return || fail "$1: xdotool key alt+Return failed"
        wait_geometry "$1 full screen" 10 "^$screen_w $screen_h 0 0$"
        xdotool key alt+Return || fail "$1: xdotool key alt+Return failed"
        wait_geometry "$1 back to the window" 10 "^$before$"
    done
    # The round must still be on after the switches, or they were not in its middle.
    if [ "$2" -gt 0 ]; then
        shot "$work/$1-after-switches.png"
        [ "$(differing "$work/$1-after-switches.png" "$work/over.png")" -gt 0 ] ||
            fail "$1: the round was over before the switches were done"
    fi
    wait_for 40 "$1: headless game-over picture" x_round_over "$1"
    key_up Up
    key_up z
    local bytes
    bytes="$(hex_bytes "$game_dir/vorn.dat")"
    [ "$bytes" = "$over_bytes" ] || fail "$1: vorn.dat is $bytes, the headless round wrote $over_bytes"
    # A fixed second on purpose: the game must still be running a while after the round's end.
    sleep 1
    game_running || fail "$1: the game ended after the round: $(cat "$work/game.err")"
    note "$1: the game-over picture is the headless one, vorn.dat $bytes, the game runs on"
    end_game_with 10 Escape || fail "$1: the game still runs 10 s after Escape"
    [ "$game_status" -eq 0 ] || fail "$1: the game ended with status $game_status after Escape"
}
case "$part" in
    surface | vsync) every_size "$part" ;;
    rounds)
        play_round round-plain 0
        play_round round-switched 2
        ;;
    *) fail "no part $part: surface, vsync or rounds" ;;
esac

echo "PASS"
