#!/usr/bin/env bash
# brakka-replay --send against a board server started here on loopback: a golden record goes on
# the board and its rank is printed; a damaged one prints the board's refusal and exits 1, as does
# a board that is not there.
# usage: check_send.sh BRAKKA_REPLAY BRAKKA_BOARD RECORD
# BRAKKA_RUNNER, when set, is the command that runs brakka-replay (wine64). Exit 77 (skipped)
# when there is no board server to send to.
set -uo pipefail
replay="$1" board="$2" record="$3"
runner=(${BRAKKA_RUNNER:-})
if [ ! -x "$board" ]; then
    echo "no board server at $board: build the Linux tree first"
    exit 77
fi
work="$(mktemp -d)"
pid=""
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
# Port 0: the board takes a free one and says which.
"$board" serve --listen 127.0.0.1:0 --db "sqlite:$work/board.db" >"$work/board.log" 2>&1 &
pid=$!
url=""
for _ in $(seq 400); do
    url="$(sed -n 's|.*serving \(http://[^ ]*/\).*|\1|p' "$work/board.log")"
    [ -z "$url" ] || break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
done
if [ -z "$url" ]; then
    echo "FAIL: the board did not start: $(cat "$work/board.log")"
    exit 1
fi
failed=0
# send FILE NAME: the tool's exit status in status, what it printed in out.
send() {
    "${runner[@]}" "$replay" --send "$url" "$1" --name "$2" >"$work/out.txt" 2>&1
    status=$?
    out="$(tr -d '\r' <"$work/out.txt")"
}
send "$record" "CLI 1"
if [ "$status" -ne 0 ] || [[ "$out" != "on the board at rank 1:"* ]]; then
    echo "FAIL: a golden record: exit $status, \"$out\""
    failed=1
fi
head -c $(($(stat -c %s "$record") / 2)) "$record" >"$work/cut.rep"
send "$work/cut.rep" CLI
if [ "$status" -ne 1 ] || [[ "$out" != *"the board refused"*"(422)"* ]]; then
    echo "FAIL: a damaged record: exit $status, \"$out\""
    failed=1
fi
# The board gone: said, exit 1.
kill "$pid" && wait "$pid" 2>/dev/null
pid=""
send "$record" "CLI 1"
if [ "$status" -ne 1 ] || [[ "$out" != *"cannot be reached"* ]]; then
    echo "FAIL: no board: exit $status, \"$out\""
    failed=1
fi
[ "$failed" -eq 0 ] && echo "PASS: --send puts a record on the board, prints the refusal of a damaged one, and says when there is no board"
exit "$failed"
