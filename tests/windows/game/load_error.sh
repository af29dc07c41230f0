#!/usr/bin/env bash
# The Windows game with vorn02.png missing: the "MESSAGE" box says "LOAD FILE ERROR" with one OK
# and no owner, the game draws nothing, Return dismisses the box and the game ends.
source "$(dirname "$0")/common.sh"
box_text="$tools/box_text.exe"

rm "$game_dir/vorn02.png"
start_game
# box_text waits for the box with its text and button, and says what it last saw if none came.
box_seen="$(timeout 90 "$wine64" "$box_text" MESSAGE 60 | tr -d '\r' | sort)"
note "the box: $(echo "$box_seen" | paste -sd '|')"
[ "$box_seen" = "$(printf 'button OK\nowner none\ntext LOAD FILE ERROR')" ] ||
    fail "want a box with no owner, the text LOAD FILE ERROR and one OK button"
box_on_screen() { box="$(find_window MESSAGE)" && [ -n "$box" ]; }
wait_for 20 "box on the X screen" box_on_screen
game_window="$(find_window 'Brakka Vornathrix')"
if [ -n "$game_window" ]; then
    shot "$work/behind.png" "$game_window"
    lit="$(lit_pixels "$work/behind.png")"
    note "the game's window behind the box: $lit lit pixels"
    [ "$lit" -eq 0 ] || fail "the game drew into its window before the load failed"
else
    note "no game window is shown behind the box"
fi
game_running || fail "the game ended before the box was dismissed"

# Under a window manager the box has the focus and Return is its OK.
timeout 20 xdotool windowactivate --sync "$box" 2>/dev/null
return_closes_box
echo "PASS"
