# Helpers shared by the Windows game's real-window tests, run under Wine in an X server with a
# window manager (openbox), which the test stage provides in DISPLAY along with the Wine prefix
# and its kept-alive server in WINEPREFIX.
set -uo pipefail

# Sourced with the arguments ZIP WINE64 REPLAY_EXE TOOLS_DIR: the downloadable zip, Wine's
# loader, brakka-replay.exe (the game on the headless kit, for the reference pictures) and the
# folder of the test tools built for Windows. BRAKKA_KEEP_WORK=1 keeps the scratch folder.
zip="$1"
wine64="$2"
replay="$3"
tools="$4"
work="$(mktemp -d "${TMPDIR:-/tmp}/brakka-wine.XXXXXX")"
game_pid=""
game_status=""
held_keys=()

source "$(dirname "${BASH_SOURCE[0]}")/../support/screen_checks.sh"

cleanup() {
    local key
    for key in "${held_keys[@]}"; do
        xdotool keyup "$key" 2>/dev/null
    done
    # timeout passes TERM on to the game; a KILL would leave the game running without it.
    if [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; then
        kill -TERM "$game_pid" 2>/dev/null
        sleep 0.5
        pkill -9 -P "$game_pid" 2>/dev/null
        kill -9 "$game_pid" 2>/dev/null
        wait "$game_pid" 2>/dev/null
    fi
    if [ -n "${BRAKKA_KEEP_WORK:-}" ]; then
        echo "scratch folder kept: $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM

[ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1 || fail "no X display at '${DISPLAY:-}'"
[ -n "${WINEPREFIX:-}" ] || fail "no WINEPREFIX"
xdotool keyup s z Right Down Escape Return Alt_L F11 2>/dev/null

# The game as a player has it: the zip unpacked into a folder of its own.
(cd "$work" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
game_dir="$work/brakka-vornathrix"
[ -f "$game_dir/brakka.exe" ] || fail "the zip holds no brakka-vornathrix/brakka.exe"
replay_dir="$work/replay"
mkdir -p "$replay_dir"
cp "$game_dir"/vorn* "$replay_dir/" || fail "cannot copy the data files"

# start_game [VAR=VALUE...]: starts brakka.exe in its folder, as a double click would.
start_game() {
    (cd "$game_dir" && exec env "$@" timeout 120 "$wine64" brakka.exe >"$work/game.out" \
        2>"$work/game.err") &
    game_pid=$!
}

game_running() { kill -0 "$game_pid" 2>/dev/null; }


# find_window NAME: the X window of that title, or nothing.
find_window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }

# wait_window SECONDS: sets win to the game's window once it has the input focus.
wait_window() {
    local deadline=$((SECONDS + $1))
    win=""
    while [ "$SECONDS" -lt "$deadline" ]; do
        game_running || fail "the game ended before its window was up: $(cat "$work/game.err")"
        win="$(find_window 'Brakka Vornathrix')"
        if [ -n "$win" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$win" ]; then
            return 0
        fi
        sleep 0.1
    done
    fail "no focused window \"Brakka Vornathrix\" within $1 s (found: '${win}')"
}

# shot FILE [WINDOW]: the window's contents (the game's client area by default) as a PNG.
shot() {
    import -window "${2:-$win}" "png:$1" 2>"$work/import.err" ||
        fail "screenshot failed: $(cat "$work/import.err")"
}
client_size() {
    xwininfo -id "$1" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'
}

# Real key events through XTEST, held long enough to span a frame: Wine ignores events sent to
# a window directly, and reads the keyboard once a frame.
press() {
    key_down "$1"
    sleep 0.15
    key_up "$1"
}
key_down() {
    held_keys+=("$1")
    xdotool keydown "$1" || fail "xdotool keydown $1"
}
key_up() { xdotool keyup "$1" || fail "xdotool keyup $1"; }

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
