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

# board_launch PROGRAM DB [ARGS...]: starts `PROGRAM serve` on a free loopback port without
# waiting (through the command in board_prefix, when set), setting board_pid and board_log;
# board_wait PID LOG waits until it answers and sets board_port. board_start is both.
board_prefix=()
board_launch() {
    local program="$1" db="$2"
    shift 2
    board_log="$(mktemp "${TMPDIR:-/tmp}/brakka-board-log.XXXXXX")"
    on_exit "rm -f '$board_log'"
    "${board_prefix[@]}" "$program" serve --listen 127.0.0.1:0 --db "$db" "$@" >"$board_log" 2>&1 &
    board_pid=$!
    board_pids+=("$board_pid")
}

board_answers() {
    board_port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9][0-9]*\).*/\1/p' "$2" | head -n 1)"
    seen="$(tail -n 3 "$2")"
    [ -n "$board_port" ] && curl -sf -o /dev/null "http://127.0.0.1:$board_port/health" && return 0
    ! kill -0 "$1" 2>/dev/null
}

board_wait() {
    wait_for 60 "board server answering" board_answers "$1" "$2"
    kill -0 "$1" 2>/dev/null || { cat "$2"; return 1; }
}

board_start() {
    board_launch "$@"
    board_wait "$board_pid" "$board_log"
}

board_kill() {
    kill -KILL "$1" 2>/dev/null
    wait "$1" 2>/dev/null
    return 0
}

# make_records AUTOPILOT FOLDER COUNT: COUNT records of different rounds in FOLDER (0.rep ...),
# flown by the game's own autopilot for longer and longer.
make_records() {
    local autopilot="$1" folder="$2" count="$3" i
    mkdir -p "$folder"
    for ((i = 0; i < count; i++)); do
        "$autopilot" $((100 + 48 * i)) "$folder/$i.rep" >/dev/null || return 1
    done
    [ "$(cat "$folder"/*.rep | wc -c)" -gt 0 ] &&
        [ "$(md5sum "$folder"/*.rep | cut -d' ' -f1 | sort -u | wc -l)" -eq "$count" ] ||
        { echo "the autopilot flew the same round twice"; return 1; }
}

# post PORT FILE NAME OUT: sends the record, its answer's body in OUT; prints the status.
post() {
    curl -s -o "$4" -w '%{http_code}' --max-time 60 --data-binary "@$2" \
        -H 'Content-Type: application/octet-stream' "http://127.0.0.1:$1/api/records?name=$3"
}

# board_ids PORT [LIMIT]: the ids on the current board, best first, one a line.
board_ids() {
    curl -sf --max-time 60 "http://127.0.0.1:$1/api/board?limit=${2:-1000}" | jq -r '.entries[].id'
}
