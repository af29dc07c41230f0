# shellcheck shell=bash
# The plumbing of every real-window test, bench and package check: a scratch folder, an X server
# of its own on a free display, a window manager when asked, windows, screenshots, held keys, one
# wait with a timeout, and clean-up on every exit. Sourced by bash scripts; sets no shell options.
#
# A script that started something registers how to end it with on_exit; the EXIT trap set here
# runs every registration, newest first, however the script ends (INT and TERM end it too).
# BRAKKA_KEEP_WORK=1 keeps the scratch folder (screenshots, logs) and says where it is.

x_cleanups=()
x_held_keys=()
seen=""

# note TEXT...: a line of the test's story, on stdout.
note() { echo "$@"; }

# fail TEXT...: says why on stdout and ends the script with status 1 (clean-up runs).
fail() {
    echo "FAIL: $*"
    exit 1
}

# BRAKKA_TIME_SCALE, a whole number (1 unless set), multiplies every wait's bound for a slow
# machine; ctest's time limits and the page programs' waits read it too.
x_time_scale="${BRAKKA_TIME_SCALE:-1}"
[[ "$x_time_scale" =~ ^[1-9][0-9]*$ ]] ||
    fail "BRAKKA_TIME_SCALE is a whole number of 1 or more, not \"$x_time_scale\""

# on_exit COMMAND: a shell command to run when the script ends, before those registered
# earlier.
on_exit() { x_cleanups+=("$1"); }

x_run_cleanups() {
    local i
    for ((i = ${#x_cleanups[@]} - 1; i >= 0; i--)); do
        eval "${x_cleanups[i]}"
    done
    x_cleanups=()
}
trap x_run_cleanups EXIT
trap 'exit 1' INT TERM HUP

# scratch_folder NAME: makes the folder $work (under TMPDIR), removed at exit unless
# BRAKKA_KEEP_WORK is set.
scratch_folder() {
    work="$(mktemp -d "${TMPDIR:-/tmp}/brakka-$1.XXXXXX")" || fail "cannot make a scratch folder"
    on_exit x_remove_work
}
x_remove_work() {
    if [ -n "${BRAKKA_KEEP_WORK:-}" ]; then
        echo "scratch folder kept: $work"
    else
        rm -rf "$work"
    fi
}

# now_us: the wall clock in microseconds.
now_us() { echo "${EPOCHREALTIME/./}"; }

# within SECONDS COMMAND...: runs COMMAND every 0.1 s (x_poll seconds, where a bench sets it)
# until it succeeds (true) or SECONDS (times the time scale) have passed (false). COMMAND runs
# in this shell, so it may set variables; by convention it puts what it last observed in $seen,
# for the failure message.
within() {
    local deadline=$(($(now_us) + $1 * x_time_scale * 1000000))
    shift
    while :; do
        seen=""
        "$@" && return 0
        [ "$(now_us)" -lt "$deadline" ] || return 1
        sleep "${x_poll:-0.1}"
    done
}

# wait_for SECONDS WHAT COMMAND...: within, or fails with "no WHAT within SECONDS s" and what
# COMMAND last saw. The one way a test waits for a window, a picture, a file or a process: the
# timeout is a bound for a slow machine, never a guess of how fast this one is.
wait_for() {
    local limit="$1" what="$2"
    shift 2
    within "$limit" "$@" ||
        fail "no $what within $((limit * x_time_scale)) s${seen:+ (last seen: $seen)}"
}

# log_holds FILE LINES: FILE is there with at least LINES lines (a refresh log, for within).
log_holds() { [ -f "$1" ] && [ "$(wc -l <"$1")" -ge "$2" ]; }

# stop_process PID: ends a process this script started and the processes it started (a message
# box runs in a child): TERM, up to 5 s to go, then KILL.
stop_process() {
    local pid="$1" children
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
    children="$(pgrep -P "$pid")"
    kill -TERM "$pid" $children 2>/dev/null
    within 5 x_gone "$pid" || kill -KILL "$pid" $(pgrep -P "$pid") $children 2>/dev/null
    wait "$pid" 2>/dev/null
    return 0
}
x_gone() { ! kill -0 "$1" 2>/dev/null; }

# x_start [SCREEN]: an Xvfb of this script's own on the first free display (-displayfd), with a
# WxHxDEPTH screen (1024x768x24 unless given); exports DISPLAY and stops the server at exit.
# Each test has a server of its own, so no test can see another's windows or held keys.
x_start() {
    local log
    log="$(mktemp "${TMPDIR:-/tmp}/brakka-xvfb.XXXXXX")" || fail "cannot make the X server's log"
    Xvfb -displayfd 3 -screen 0 "${1:-1024x768x24}" -noreset -nolisten tcp 3>"$log.display" \
        2>"$log" &
    x_server_pid=$!
    on_exit "stop_process $x_server_pid; rm -f '$log' '$log.display'"
    x_log="$log"
    wait_for 30 "X server" x_server_answers
    note "X server on $DISPLAY, screen ${1:-1024x768x24}"
}
x_server_answers() {
    kill -0 "$x_server_pid" 2>/dev/null || fail "Xvfb ended: $(cat "$x_log")"
    [ -s "$x_log.display" ] || return 1
    DISPLAY=":$(head -n 1 "$x_log.display")"
    export DISPLAY
    seen="display $DISPLAY not answering"
    xdpyinfo >/dev/null 2>&1
}

# x_require: the X server a caller provides in DISPLAY (a stage whose programs must all share
# one, as Wine's do) answers.
x_require() {
    [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1 || fail "no X server at '${DISPLAY:-}'"
}

# wm_start: openbox on DISPLAY with its stock settings only (no player's configuration), up and
# managing before this returns; stopped at exit. Needed where a test moves, resizes, activates
# or closes windows as a desktop does.
wm_start() {
    local config
    # A font folder can be left without its index by the install (a new machine has several):
    # openbox would then stand for many seconds before it manages a window, past a test's
    # wait. Indexing them takes a fraction of a second, and nothing once they are.
    fc-cache >/dev/null 2>&1 || fail "fc-cache could not index the fonts (package fontconfig)"
    config="$(mktemp -d "${TMPDIR:-/tmp}/brakka-wm.XXXXXX")" || fail "cannot make openbox's folder"
    XDG_CONFIG_HOME="$config" openbox --sm-disable >"$config/openbox.log" 2>&1 &
    x_wm_pid=$!
    x_wm_log="$config/openbox.log"
    on_exit "stop_process $x_wm_pid; rm -rf '$config'"
    wait_for 30 "window manager" x_wm_manages
}
x_wm_manages() {
    kill -0 "$x_wm_pid" 2>/dev/null || fail "openbox ended: $(cat "$x_wm_log")"
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

# find_window NAME [PID]: the mapped top-level window with exactly that title (and of that
# process), or nothing.
find_window() {
    xdotool search --onlyvisible ${2:+--pid "$2"} --name "^$1\$" 2>/dev/null | head -n 1
}

# focused_window: the window that has the input focus.
focused_window() { xdotool getwindowfocus 2>/dev/null; }

# window_geometry WINDOW: "W H X Y", its inside and that inside's top left on the screen.
window_geometry() {
    xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X:/ { x = $4 }
        /Absolute upper-left Y:/ { y = $4 } /Width:/ { w = $2 } /Height:/ { h = $2 }
        END { print w, h, x, y }'
}

# window_size WINDOW: "WxH".
window_size() {
    local w h
    read -r w h _ < <(window_geometry "$1")
    echo "${w}x$h"
}

# screen_size: "W H" of the X screen.
screen_size() { xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }'; }

# shot FILE [WINDOW]: the window's contents as the X server holds them (root: the whole screen;
# the game's window $win by default), as a PNG.
shot() {
    import -window "${2:-$win}" "png:$1" 2>"$1.err" || fail "screenshot failed: $(cat "$1.err")"
    rm -f "$1.err"
}

# shot_pair FILE_A FILE_B [WINDOW]: two screenshots one right after the other, from one import,
# so that they are a few frames apart however slowly the machine starts a program.
shot_pair() {
    local stem="$1.pair"
    import -window "${3:-$win}" -snaps 2 "png:$stem-%d.png" 2>"$1.err" ||
        fail "screenshots failed: $(cat "$1.err")"
    mv "$stem-0.png" "$1" && mv "$stem-1.png" "$2" || fail "import took no two screenshots"
    rm -f "$1.err"
}

# key_down KEY... / key_up KEY...: real key events through XTEST, to whichever window has the
# focus (Wine ignores events sent to a window directly). A key still down at exit is let go: a
# key left down in a shared server would reach the next test.
key_down() {
    x_held_keys+=("$@")
    xdotool keydown "$@" || fail "xdotool keydown $*"
}
key_up() { xdotool keyup "$@" || fail "xdotool keyup $*"; }
x_release_keys() {
    [ "${#x_held_keys[@]}" -eq 0 ] || xdotool keyup "${x_held_keys[@]}" 2>/dev/null
    x_held_keys=()
}
on_exit x_release_keys

# press KEY...: the keys down together for 0.15 s and up again, a player's quick tap, for a key
# taken as an event (a dialog's, the full-screen switch). A key the game reads as a level once a
# frame is held until its effect is seen instead (press_until, end_game_with in
# screen_checks.sh): a busy machine's frame can last longer than the tap.
press() {
    key_down "$@"
    sleep 0.15
    key_up "$@"
}
