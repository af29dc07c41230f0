#!/usr/bin/env bash
# Replays a script through the real game and compares the trace with its reviewed expectation.
# usage: check_replay.sh REPLAY DATA_DIR SCRIPT EXPECTED_TRACE
set -euo pipefail
replay="$1" data="$2" script="$3" expected="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$data"/vorn01.png "$data"/vorn02.png "$data"/vorn1[1-4].wav "$data"/vorn.dat "$work"/
(cd "$work" && "$replay" "$script" > trace.txt)
if ! diff -u "$expected" "$work/trace.txt" > "$work/diff.txt"; then
    echo "trace differs from $expected:"
    head -40 "$work/diff.txt"
    exit 1
fi
echo "$(wc -l < "$expected") frames as expected"
