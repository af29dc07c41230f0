#!/usr/bin/env bash
# A missing glyph sheet: the "MESSAGE" box, no game picture shown, Return ends the program.
source "$(dirname "$0")/common.sh"

rm "$game_dir/vorn02.png"
shot "$work/screen_before.png" root

start_game
# The box has no class and xdotool does not list it; the window tree names it by its caption.
box_listed() {
    game_running || fail "the game ended without a message box: $(cat "$work/game.err")"
    read -r box box_geometry < <(xwininfo -root -tree |
        awk '$2 == "\"MESSAGE\":" { for (i = 3; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+\+/) {
                print $1, $i; exit } }')
    [ -n "$box" ]
}
wait_for 20 "\"MESSAGE\" box" box_listed
note "message box $box"

# The tree lists the box as soon as it exists; wait until it is mapped and drawn. Anything the
# game presented would show outside the box: compare the screen there with the screen before
# the game started.
box_drawn() {
    game_running || fail "the game did not wait for the box to be closed"
    xwininfo -id "$box" 2>/dev/null | grep -q IsViewable || return 1
    box_geometry="$(window_geometry "$box" | awk '{ print $1 "x" $2 "+" $3 "+" $4 }')"
    shot "$work/screen_during.png" root
    crop "$work/screen_during.png" "$box_geometry" "$work/box.png"
    box_lit="$(lit_pixels "$work/box.png")"
    seen="box at $box_geometry with $box_lit lit pixels"
    [ "$box_lit" -gt 0 ]
}
wait_for 20 "drawn box" box_drawn
read -r bw bh bx by < <(echo "$box_geometry" | tr 'x+' '  ')
mask=(-fill magenta -draw "rectangle $bx,$by $((bx + bw - 1)),$((by + bh - 1))")
convert "$work/screen_before.png" "${mask[@]}" "$work/before_masked.png"
convert "$work/screen_during.png" "${mask[@]}" "$work/during_masked.png"
outside="$(differing "$work/before_masked.png" "$work/during_masked.png")"
game_window="$(xdotool search --pid "$game_pid" --name '^Brakka Vornathrix$' 2>/dev/null |
    head -n 1)"
note "message box at $box_geometry; game window: ${game_window:-none};" \
    "$outside pixels changed outside the box;" \
    "$box_lit lit pixels in the box"
[ "$outside" -eq 0 ] || fail "something was drawn on the screen besides the box"

# The box takes its key only once it has the focus.
timeout 5 xdotool windowfocus --sync "$box" || fail "cannot focus the box"
return_closes_box
echo "PASS"
