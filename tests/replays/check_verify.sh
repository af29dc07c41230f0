#!/usr/bin/env bash
# A kept record proves its score: --verify plays it to its last frame, earns what it claims and
# exits 0; damaged, cut, missing and foreign files are refused with exit 2.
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

# Damaged, cut, missing and foreign files are refused with exit 2 and a reason; none is played.
refused() {  # refused WHAT FILE
    "${runner[@]}" "$tool" --verify "$2" > out.txt
    local got=$?
    tr -d '\r' < out.txt > report.txt
    grep "^refused" report.txt | sed "s/^/  $1: /"
    if [ "$got" -ne 2 ] || ! grep -q '^refused: ..' report.txt || grep -q '^frames:' report.txt; then
        echo "FAIL: $1: status $got (want 2): $(cat report.txt)"
        failures=$((failures + 1))
    fi
}
failures=0
size="$(stat -c %s round.rep)"
cp round.rep damaged.rep
printf '\x55' | dd of=damaged.rep bs=1 seek=$((size / 2)) conv=notrunc status=none
refused "a byte changed" damaged.rep
head -c $((size - 1)) round.rep > cut.rep
refused "the last byte cut" cut.rep
refused "no such file" missing.rep
printf 'GIF89a' > foreign.rep
refused "another kind of file" foreign.rep
: > empty.rep
refused "an empty file" empty.rep
[ "$failures" -eq 0 ]
