#!/usr/bin/env bash
# Alt+Enter and F11 put the Windows game's window over the whole screen, the picture at the
# largest whole-number scale that fits, centred on black; pressed again, the window is back at
# its size.
source "$(dirname "$0")/common.sh"

run_replay "5 0\n" --shot "4=$work/title.png"
read -r screen_w screen_h < <(screen_size)
scale=$(( screen_w / 640 < screen_h / 400 ? screen_w / 640 : screen_h / 400 ))
left=$(( (screen_w - 640 * scale) / 2 ))
top=$(( (screen_h - 400 * scale) / 2 ))
convert "$work/title.png" -scale "$((scale * 100))%" "$work/title_scaled.png"
convert -size "${screen_w}x${screen_h}" xc:black "$work/title_scaled.png" -geometry "+$left+$top" \
    -composite "$work/expected.png"
note "screen ${screen_w}x${screen_h}: the title at ${scale}x, at $left,$top"

start_game
wait_window 20

# wait_size SECONDS WxH: until the game's window is that size.
wait_size() { wait_for "$1" "game window of $2" x_size_is "$2"; }
x_size_is() {
    seen="$(window_size "$win")"
    [ "$seen" = "$1" ]
}
# covers_screen HOW: the screen shows exactly the scaled title on black. The window reaches the
# screen's size before the picture is drawn at it: wait for the picture itself.
covers_screen() {
    wait_for 20 "scaled title over the whole screen after $1" x_screen_is_title
    note "$1: the screen shows the title at ${scale}x on black, 0 pixels differ"
}
x_screen_is_title() {
    shot "$work/screen.png" root
    local diff
    diff="$(differing "$work/screen.png" "$work/expected.png")"
    seen="$diff pixels differ, the game's client area at $(window_geometry "$win") (W H X Y)"
    [ "$diff" -eq 0 ]
}
# shows_title: the window shows the title again within 20 s.
shows_title() { within 20 x_window_is_title; }
x_window_is_title() {
    shot "$work/window.png"
    [ "$(differing "$work/window.png" "$work/title.png")" -eq 0 ]
}

shows_title || fail "the window does not show the title"
for keys in "Alt_L Return" "F11"; do
    press $keys
    wait_size 20 "${screen_w}x${screen_h}"
    covers_screen "${keys/ /+}"
    press $keys
    wait_size 20 640x400
    shows_title || fail "the window no longer shows the title after ${keys/ /+} again"
    game_running || fail "the game ended on ${keys/ /+}"
    note "${keys/ /+} again: back to a 640x400 window showing the title"
done

end_game_with 10 Escape || fail "the game still runs 10 s after Escape"
[ "$game_status" -eq 0 ] || fail "exit status $game_status, want 0"
echo "PASS"
