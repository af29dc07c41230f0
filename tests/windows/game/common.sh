# shellcheck shell=bash
# The Windows game's real-window tests, run under Wine in the X server with a window manager
# (openbox) that the test stage provides in DISPLAY along with the Wine prefix and its
# kept-alive server in WINEPREFIX: Wine's desktop process stays on the display it first met, so
# every Wine program of a stage shares one server.
set -uo pipefail

# Sourced with the arguments ZIP WINE64 REPLAY_EXE TOOLS_DIR: the downloadable zip, Wine's
# loader, brakka-replay.exe (the game on the headless kit, for the reference pictures) and the
# folder of the test tools built for Windows.
zip="$1" wine64="$2" replay="$3" tools="$4"

source "$(dirname "${BASH_SOURCE[0]}")/../../support/screen_checks.sh"

x_require
[ -n "${WINEPREFIX:-}" ] || fail "no WINEPREFIX"
# A test killed from outside cannot let go of its keys in the shared server; start from a
# keyboard with none held.
xdotool keyup s z Up Down Right Escape Return Alt_L F11 2>/dev/null
game_folders wine
# The game as a player has it: the zip unpacked into a folder of its own.
rmdir "$game_dir"
(cd "$work" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
mv "$work/brakka-vornathrix" "$game_dir" || fail "the zip holds no brakka-vornathrix folder"
[ -f "$game_dir/brakka.exe" ] || fail "the zip holds no brakka-vornathrix/brakka.exe"
cp "$game_dir"/vorn* "$replay_dir/" || fail "cannot copy the data files"

# launch_game [VAR=VALUE...]: brakka.exe in the current folder, as a double click would start it.
# timeout passes a TERM on to the game.
launch_game() { exec env "$@" timeout 120 "$wine64" brakka.exe; }
# Wine's window carries no pid the test knows.
game_window_pid() { :; }

# run_replay SCRIPT_TEXT [--shot N=FILE]...: the same game on the headless kit, for the pictures
# the window must show.
run_replay() {
    local text="$1"
    shift
    printf '%b' "$text" >"$replay_dir/script.txt"
    local args=() arg
    for arg in "$@"; do
        case "$arg" in
            *=/*) args+=("${arg%%=*}=$(winepath_of "${arg#*=}")") ;;
            *) args+=("$arg") ;;
        esac
    done
    (cd "$replay_dir" && timeout 60 "$wine64" "$replay" script.txt "${args[@]}" >trace.txt \
        2>replay.err) || fail "brakka-replay.exe failed: $(cat "$replay_dir/replay.err")"
    tr -d '\r' <"$replay_dir/trace.txt" >"$replay_dir/trace.unix" &&
        mv "$replay_dir/trace.unix" "$replay_dir/trace.txt"
}
# A Unix path as the Windows programs see it: Wine maps the root folder to drive Z:.
winepath_of() { printf 'Z:%s' "$1" | tr / '\\'; }
