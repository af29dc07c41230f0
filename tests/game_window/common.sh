# Helpers shared by the real-window tests of the whole game.
set -uo pipefail

# Sourced with the arguments BRAKKA REPLAY DATA_DIR. Provides an X display, a scratch folder with
# the data files, the game started in it, its window, screenshots, held keys and the headless
# replay. BRAKKA_KEEP_WORK=1 keeps the scratch folder (screenshots, sound capture) for a look.

brakka="$1"
replay="$2"
data="$3"
work="$(mktemp -d "${TMPDIR:-/tmp}/brakka-window.XXXXXX")"
game_pid=""
game_status=""
xvfb_pid=""
held_keys=()

source "$(dirname "${BASH_SOURCE[0]}")/../support/screen_checks.sh"

# Ends the game, its forked helpers (the X message box runs in a child) and our own X server,
# and lets go of every key we pressed: a key left down in the server would reach the next test.
cleanup() {
    local key
    for key in "${held_keys[@]}"; do
        xdotool keyup "$key" 2>/dev/null
    done
    if [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; then
        local child
        for child in $(pgrep -P "$game_pid"); do
            kill -9 "$child" 2>/dev/null
        done
        kill -9 "$game_pid" 2>/dev/null
        wait "$game_pid" 2>/dev/null
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    if [ -n "${BRAKKA_KEEP_WORK:-}" ]; then
        echo "scratch folder kept: $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# The test command provides the display; run by hand, the test starts an X server of its own.
# A test that needs a screen of its own size sets own_screen (WxHxDEPTH) before sourcing this
# file and always gets its own server, whatever DISPLAY says.
if [ -z "${DISPLAY:-}" ] || [ -n "${own_screen:-}" ]; then
    Xvfb -displayfd 3 -screen 0 "${own_screen:-1024x768x24}" -noreset -nolisten tcp \
        3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    DISPLAY=":$(head -n 1 "$work/display")"
    export DISPLAY
fi
xdpyinfo >/dev/null 2>&1 || fail "no X display at $DISPLAY"
# A test killed from outside cannot let go of its keys; start from a keyboard with none held.
xdotool keyup s z Right Down Escape Return 2>/dev/null

# The game's folder and the replay's folder, each with its own copy of the data files, so that
# a round ended in the replay cannot touch the game's high-score file.
game_dir="$work/game"
replay_dir="$work/replay"
mkdir -p "$game_dir" "$replay_dir"
for f in vorn01.png vorn02.png vorn11.wav vorn12.wav vorn13.wav vorn14.wav vorn.dat; do
    cp "$data/$f" "$game_dir/" && cp "$data/$f" "$replay_dir/" || fail "cannot copy $data/$f"
done

# start_game [VAR=VALUE...]: starts the game in its folder with extra environment.
start_game() {
    (cd "$game_dir" && exec env "$@" "$brakka" >"$work/game.out" 2>"$work/game.err") &
    game_pid=$!
}

game_running() { kill -0 "$game_pid" 2>/dev/null; }


# wait_window SECONDS: sets win to the game's mapped window once it has the input focus (the game
# stands still without it; with no window manager SDL focuses its own window).
wait_window() {
    local deadline=$((SECONDS + $1))
    win=""
    while [ "$SECONDS" -lt "$deadline" ]; do
        game_running || fail "the game ended before its window was up: $(cat "$work/game.err")"
        win="$(xdotool search --onlyvisible --pid "$game_pid" --name '^Brakka Vornathrix$' \
            2>/dev/null | head -n 1)"
        if [ -n "$win" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$win" ]; then
            return 0
        fi
        sleep 0.1
    done
    fail "no focused window \"Brakka Vornathrix\" within $1 s (found: '${win}')"
}

# shot FILE: the client area of the game's window as a PNG.
shot() {
    import -window "$win" "png:$1" 2>"$work/import.err" ||
        fail "screenshot failed: $(cat "$work/import.err")"
}

 IMAGE: prints how many pixels are not black.
lit_pixels() {
    convert "$1" -fill white +opaque black -format '%[fx:round(mean*w*h)]' info:
}

# press KEY: holds the key 150 ms, long enough to span a frame, as a real key event (the window
# has the focus, so xdotool goes through XTEST).
press() {
    key_down "$1"
    sleep 0.15
    key_up "$1"
}
key_down() {
    held_keys+=("$1")
    xdotool keydown --window "$win" "$1" || fail "xdotool keydown $1"
}
key_up() { xdotool keyup "$1" || fail "xdotool keyup $1"; }

# run_replay SCRIPT_TEXT [--shot N=FILE]...: plays the script on the headless kit in the replay
# folder and leaves the trace in $replay_dir/trace.txt.
run_replay() {
    local text="$1"
    shift
    printf '%b' "$text" >"$replay_dir/script.txt"
    (cd "$replay_dir" && "$replay" script.txt "$@" >trace.txt 2>replay.err) ||
        fail "brakka-replay failed: $(cat "$replay_dir/replay.err")"
}

# replay_state FRAME: the screen state after that replay frame (second trace field).

