#!/usr/bin/env bash
# The replay tool's exit statuses: a bad script names its line, a missing data file is the load
# error, a finished script writes its screenshots.
set -uo pipefail
replay="$1" data="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$data"/vorn01.png "$data"/vorn02.png "$data"/vorn1[1-4].wav "$data"/vorn.dat .
failures=0

expect() {  # expect STATUS STDERR_PATTERN SCRIPT_TEXT [ARGS...]
    local want="$1" pattern="$2" text="$3"
    shift 3
    printf '%b' "$text" > script.txt
    "$replay" script.txt "$@" > out.txt 2> err.txt
    local got=$?
    if [ "$got" -ne "$want" ] || { [ -n "$pattern" ] && ! grep -q -- "$pattern" err.txt; }; then
        echo "FAIL: script '$text' $*: status $got (want $want), stderr: $(cat err.txt)"
        failures=$((failures + 1))
    fi
}

expect 0 "" "# a comment\n\n3 0\n2 0x100\n"
[ "$(wc -l < out.txt)" -eq 5 ] || { echo "FAIL: 5 frames, got $(wc -l < out.txt)"; failures=$((failures + 1)); }
expect 2 "line 2" "1 0\n0 0\n"
expect 2 "line 1" "1\n"
expect 2 "line 1" "x 0\n"
expect 2 "line 1" "1 0x1g\n"
expect 2 "line 1" "1 0x10000000\n"
expect 2 "line 3" "1 0\n# fine\n1 2 3\n"
expect 2 "usage" "1 0\n" --shot
expect 0 "" "3 0\n" --shot 2=shot.png
if ! file shot.png 2>/dev/null | grep -q "640 x 400"; then
    [ -s shot.png ] || { echo "FAIL: no screenshot"; failures=$((failures + 1)); }
fi
rm vorn02.png
expect 1 "LOAD FILE ERROR" "3 0\n"
[ -s out.txt ] && { echo "FAIL: frames ran after a load error"; failures=$((failures + 1)); }
echo "$failures failures"
[ "$failures" -eq 0 ]
