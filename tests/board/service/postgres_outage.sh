#!/usr/bin/env bash
# A board on PostgreSQL whose database stops in the middle of a stream of records and starts
# again: while it is down records and the health check get 503 with Retry-After, and the same
# server goes on once it is back; every record answered 201 is on the board, each once.
#
# Arguments: BOARD AUTOPILOT, the brakka-board and brakka-autopilot programs.
set -uo pipefail
source "$(dirname "$0")/postgres_test.sh"
postgres_test board-outage "$2" 24
board_program="$1"
board_start "$board_program" "$pg_url" --per-minute 0 || fail "the board did not start"
server="$board_pid"

# The stream: each record sent until it is answered with anything but 503, as a client that
# heeds Retry-After would (at most 2000 tries in all). Before record 8 it waits for the
# database to be stopped, so the rest of the stream meets it down and then back.
stream() {
    local i status tries=0
    for ((i = 0; i < 24; i++)); do
        if [ "$i" = 8 ]; then
            within 60 test -e "$work/stopped" || { echo "gate $i"; return 1; }
        fi
        while :; do
            tries=$((tries + 1))
            [ "$tries" -le 2000 ] || { echo "too many tries"; return 1; }
            status="$(post "$board_port" "$work/records/$i.rep" "R$i" "$work/answer.json")"
            echo "$i $status $(jq -r '.id // .error // empty' "$work/answer.json" 2>/dev/null)"
            [ "$status" = 503 ] || break
            sleep 0.05
        done
    done
}
stream >"$work/stream.log" 2>&1 &
stream_pid=$!
on_exit 'kill $stream_pid 2>/dev/null'

accepted() { seen="$(grep -c ' 201 ' "$work/stream.log")"; [ "$seen" -ge 8 ]; }
wait_for 60 "8 records accepted before the stop" accepted
pg_stop || fail "PostgreSQL did not stop"
touch "$work/stopped"
refused() { seen="$(grep -c '^8 503' "$work/stream.log")"; [ "$seen" -ge 3 ]; }
wait_for 60 "503 for records while the database is down" refused
headers="$(curl -s -D - -o "$work/health.json" "http://127.0.0.1:$board_port/health")"
[[ "$headers" == "HTTP/1.1 503"* ]] || fail "/health with the database down: $(head -n 1 <<<"$headers")"
grep -qi '^Retry-After: [0-9]' <<<"$headers" || fail "a 503 without Retry-After: $headers"
headers="$(curl -s -D - -o /dev/null --data-binary "@$work/records/9.rep" \
    "http://127.0.0.1:$board_port/api/records?name=DOWN")"
grep -qi '^Retry-After: [0-9]' <<<"$headers" || fail "a record's 503 without Retry-After: $headers"
note "database down: records and /health answered 503 with Retry-After"

pg_resume || fail "PostgreSQL did not start again"
wait "$stream_pid" || fail "the stream stopped: $(tail -n 3 "$work/stream.log")"
kill -0 "$server" 2>/dev/null || fail "the board server ended"
note "stream: $(awk '{ print $2 }' "$work/stream.log" | sort | uniq -c | xargs)"

# Every record answered, each on the board once: 201 with its id, or (the one whose commit was
# under way as the database stopped) 409, already there.
board_ids "$board_port" >"$work/ids.txt" || fail "no board after the restart"
[ "$(sort "$work/ids.txt" | uniq -d)" = "" ] || fail "an id twice on the board"
for ((i = 0; i < 24; i++)); do
    last="$(grep "^$i " "$work/stream.log" | tail -n 1)"
    read -r _ status id <<<"$last"
    case "$status" in
    201) grep -qx "$id" "$work/ids.txt" || fail "record $i was answered 201 with id $id, not on the board" ;;
    409) ;;
    *) fail "record $i last answered $status" ;;
    esac
done
[ "$(wc -l <"$work/ids.txt")" -eq 24 ] || fail "$(wc -l <"$work/ids.txt") entries, not 24"
[ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$board_port/health")" = 200 ] ||
    fail "/health is not 200 after the database came back"
note "after the restart: all 24 on the board, each once, the same server answering"
echo PASS
