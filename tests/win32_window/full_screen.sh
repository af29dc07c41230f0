#!/usr/bin/env bash
# Alt+Enter and F11 put the Windows game's window over the whole screen, the picture at the
# largest whole-number scale that fits, centred on black; pressed again, the window is back at
# its size.
source "$(dirname "$0")/common.sh"

run_replay "5 0\n" --shot "4=$work/title.png"
read -r screen_w screen_h < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
scale=$(( screen_w / 640 < screen_h / 400 ? screen_w / 640 : screen_h / 400 ))
left=$(( (screen_w - 640 * scale) / 2 ))
top=$(( (screen_h - 400 * scale) / 2 ))
convert "$work/title.png" -scale "$((scale * 100))%" "$work/title_scaled.png"
convert -size "${screen_w}x${screen_h}" xc:black "$work/title_scaled.png" -geometry "+$left+$top" \
    -composite "$work/expected.png"
note "screen ${screen_w}x${screen_h}: the title at ${scale}x, at $left,$top"

start_game
wait_window 20

# toggle KEYS...: presses the keys together, as a player does.
toggle() {
    local key
    for key in "$@"; do key_down "$key"; done
    sleep 0.15
    for key in "$@"; do key_up "$key"; done
}
# wait_size SECONDS WxH: until the game's window is that size.
wait_size() {
    local deadline=$((SECONDS + $1))
    while [ "$(client_size "$win")" != "$2" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the window is $(client_size "$win"), want $2"
        sleep 0.1
    done
}
# covers_screen HOW: the screen shows exactly the scaled title on black.
covers_screen() {
    local deadline=$((SECONDS + 5)) diff
    while :; do
        shot "$work/screen.png" root
        diff="$(differing "$work/screen.png" "$work/expected.png")"
        [ "$diff" -eq 0 ] || [ "$SECONDS" -ge "$deadline" ] && break
        sleep 0.2
    done
    note "$1: $diff pixels of the screen differ from the title at ${scale}x on black"
    [ "$diff" -eq 0 ] || fail "$1 does not show the scaled picture over the whole screen"
}

# shows_title: the window shows the title again within 5 s.
shows_title() {
    local deadline=$((SECONDS + 5))
    while :; do
        shot "$work/window.png"
        [ "$(differing "$work/window.png" "$work/title.png")" -eq 0 ] && return 0
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

shows_title || fail "the window does not show the title"
for keys in "Alt_L Return" "F11"; do
    toggle $keys
    wait_size 5 "${screen_w}x${screen_h}"
    covers_screen "${keys/ /+}"
    toggle $keys
    wait_size 5 640x400
    shows_title || fail "the window no longer shows the title after ${keys/ /+} again"
    game_running || fail "the game ended on ${keys/ /+}"
    note "${keys/ /+} again: back to a 640x400 window showing the title"
done

press Escape
wait_game_end 10 || fail "the game still runs 10 s after Escape"
[ "$game_status" -eq 0 ] || fail "exit status $game_status, want 0"
echo "PASS"
