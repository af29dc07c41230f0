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
    board_port="$(sed -n 's/^brakka-board: serving http:\/\/127\.0\.0\.1:\([0-9][0-9]*\)\/.*/\1/p' "$2" | head -n 1)"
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

# make_records AUTOPILOT FOLDER COUNT [FIRST STEP JOBS]: COUNT records of different rounds in
# FOLDER (0.rep, 1.rep, ...), flown by the game's own autopilot for at least FIRST (100) frames,
# FIRST + STEP (48), ..., JOBS (2) at a time. Two lengths may end in the same round: each round is
# kept once, and a few lengths more are flown for the ones missing (at most 4 COUNT in all).
make_records() {
    local autopilot="$1" folder="$2" count="$3" first="${4:-100}" step="${5:-48}" jobs="${6:-2}"
    local tried=0 kept=0 batch candidates sum f
    mkdir -p "$folder" "$folder/.try"
    declare -A sums=()
    while [ "$kept" -lt "$count" ]; do
        [ "$tried" -lt $((4 * count)) ] || { echo "the autopilot flew too few rounds of their own"; return 1; }
        batch=$((count - kept))
        seq "$tried" $((tried + batch - 1)) | xargs -P "$jobs" -I{} sh -c \
            "'$autopilot' \$(($first + $step * {})) '$folder/.try/{}.rep' >/dev/null 2>&1" || return 1
        for ((f = tried; f < tried + batch; f++)); do
            sum="$(md5sum <"$folder/.try/$f.rep")"
            [ -z "${sums[$sum]:-}" ] && [ "$kept" -lt "$count" ] || continue
            sums[$sum]=1
            mv "$folder/.try/$f.rep" "$folder/$kept.rep"
            kept=$((kept + 1))
        done
        tried=$((tried + batch))
    done
    rm -rf "$folder/.try"
}

# post PORT FILE NAME OUT: sends the record, its answer's body in OUT; prints the status.
post() {
    curl -s -o "$4" -w '%{http_code}' --max-time 60 --data-binary "@$2" \
        -H 'Content-Type: application/octet-stream' "http://127.0.0.1:$1/api/records?name=$3"
}

# board_ids PORT [LIMIT]: the ids on the current board, best first, one a line.
board_ids() {
    curl -sf --max-time 60 "http://127.0.0.1:$1/api/board?limit=${2:-200}" | jq -r '.entries[].id'
}
