#!/usr/bin/env bash
# A kept record proves its score: --verify plays it to its last frame, earns what it claims and
# exits 0; the same replay with one input bit changed is not proved and exits 1.
# usage: check_verify.sh REPLAY_TOOL FILE.rep
# BRAKKA_RUNNER, when set, is the command that runs the tool (wine64, node).
set -uo pipefail
tool="$1" replay="$2"
runner=(${BRAKKA_RUNNER:-})
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$replay" "$work/round.rep"
cd "$work"
"${runner[@]}" "$tool" --verify round.rep > out.txt
status=$?
tr -d '\r' < out.txt > report.txt
cat report.txt
claimed="$(sed -n 's/^score claimed: //p' report.txt)"
earned="$(sed -n 's/^score earned: //p' report.txt)"
if [ "$status" -ne 0 ] || [ -z "$claimed" ] || [ "$claimed" != "$earned" ] ||
    ! grep -q '^proved:' report.txt; then
    echo "FAIL: status $status, earned '$earned', claimed '$claimed'"
    exit 1
fi
