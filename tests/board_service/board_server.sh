# shellcheck shell=bash
# A board server started by a test: board_start PROGRAM DB [ARGS...] starts `PROGRAM serve` on a
# free loopback port and waits until it answers, setting board_pid and board_port; it is stopped
# at the script's exit (x_session.sh's on_exit). board_kill ends it at once (SIGKILL).
board_pids=()
board_stop_all() {
    local pid
    for pid in "${board_pids[@]}"; do
        stop_process "$pid"
    done
}
on_exit board_stop_all

board_started() {
    board_port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9][0-9]*\).*/\1/p' "$board_log" | head -n 1)"
    seen="$(tail -n 3 "$board_log")"
    [ -n "$board_port" ] && curl -sf -o /dev/null "http://127.0.0.1:$board_port/health" && return 0
    ! kill -0 "$board_pid" 2>/dev/null
}

board_start() {
    local program="$1" db="$2"
    shift 2
    board_log="$(mktemp "${TMPDIR:-/tmp}/brakka-board-log.XXXXXX")"
    on_exit "rm -f '$board_log'"
    "$program" serve --listen 127.0.0.1:0 --db "$db" "$@" >"$board_log" 2>&1 &
    board_pid=$!
    board_pids+=("$board_pid")
    wait_for 60 "board server answering" board_started
    kill -0 "$board_pid" 2>/dev/null || { cat "$board_log"; return 1; }
}

board_kill() {
    kill -KILL "$1" 2>/dev/null
    wait "$1" 2>/dev/null
    return 0
}
