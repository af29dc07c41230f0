#!/usr/bin/env bash
# Two board servers on loopback against one real PostgreSQL, started at the same moment (so
# both meet an empty database): records sent to either, several at once, are on both's board,
# in one order, each answered with its rank among those committed before it, and a record
# hidden through the database leaves both.
#
# Arguments: BOARD AUTOPILOT, the brakka-board and brakka-autopilot programs.
set -uo pipefail
source "$(dirname "$0")/postgres_test.sh"
postgres_test board-two "$2" 20
board_program="$1"

# Both at once: one brings the schema up, the other waits for it and finds it done.
board_launch "$board_program" "$pg_url" --per-minute 0
pid_a="$board_pid"
log_a="$board_log"
board_launch "$board_program" "$pg_url" --per-minute 0
board_wait "$pid_a" "$log_a" || fail "the first board did not start"
port_a="$board_port"
board_wait "$board_pid" "$board_log" || fail "the second board did not start"
port_b="$board_port"
note "two boards on one database: 127.0.0.1:$port_a and 127.0.0.1:$port_b"

# Four senders at once, the even records to one server and the odd to the other.
send_some() {
    local i port
    for ((i = $1; i < 20; i += 4)); do
        port="$port_a"
        [ $((i % 2)) = 0 ] || port="$port_b"
        echo "$i $(post "$port" "$work/records/$i.rep" "R$i" "$work/answer$1.json") $(jq -r '"\(.id // .error) \(.rank // "-")"' "$work/answer$1.json")"
    done
}
senders=()
for s in 0 1 2 3; do
    send_some "$s" >"$work/sent$s.log" &
    senders+=($!)
done
wait "${senders[@]}"
cat "$work"/sent*.log >"$work/sent.log"
[ "$(grep -c ' 201 ' "$work/sent.log")" = 20 ] || fail "not every record was taken: $(cat "$work/sent.log")"

curl -sf "http://127.0.0.1:$port_a/api/board?limit=100" | jq -c '.entries' >"$work/a.json"
curl -sf "http://127.0.0.1:$port_b/api/board?limit=100" | jq -c '.entries' >"$work/b.json"
[ "$(jq length "$work/a.json")" = 20 ] || fail "board a has $(jq length "$work/a.json") entries"
cmp -s "$work/a.json" "$work/b.json" || fail "the two boards differ: $(diff <(jq -c '.[]' "$work/a.json") <(jq -c '.[]' "$work/b.json"))"
while read -r i status id _; do
    [ "$(jq --argjson id "$id" '[.[] | select(.id == $id)] | length' "$work/a.json")" = 1 ] ||
        fail "record $i (id $id) is not on the boards once"
done <"$work/sent.log"
# One order: best score first, the earlier of equal scores first, ranks 1 to 20.
ordered="$(jq -r '. as $e | [range(1; length) | select(($e[.-1].score < $e[.].score) or
          ($e[.-1].score == $e[.].score and $e[.-1].id > $e[.].id))] | length' "$work/a.json")"
[ "$ordered" = 0 ] || fail "the board is not best first, earlier first: $(cat "$work/a.json")"
[ "$(jq -c '[.[].rank]' "$work/a.json")" = "$(jq -c '[range(1; 21)]' -n)" ] ||
    fail "ranks are not 1 to 20"
# Each answer's rank counted every record committed before it, whichever server took that one:
# ids follow the order of the commits, so a record's rank then is 1 + those of lower id above it.
while read -r i status id rank; do
    then="$(jq --argjson id "$id" '(.[] | select(.id == $id)) as $me |
        [.[] | select(.id < $id and (.score > $me.score or .score == $me.score))] | length + 1' \
        "$work/a.json")"
    [ "$rank" = "$then" ] || fail "record $i (id $id) was answered rank $rank, not $then"
done <"$work/sent.log"
note "20 records sent to either: both boards hold all of them in one order, each answered its rank"

# Hidden through the database by the command: gone from both at once.
hidden="$(jq -r '.[0].id' "$work/a.json")"
"$board_program" hide "$hidden" --db "$pg_url" >/dev/null || fail "hide $hidden failed"
for port in "$port_a" "$port_b"; do
    ! board_ids "$port" | grep -qx "$hidden" || fail "hidden $hidden still on the board of $port"
done
note "record $hidden hidden: off both boards"
echo PASS
