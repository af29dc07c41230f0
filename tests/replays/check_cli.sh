#!/usr/bin/env bash
# The replay tool's exit statuses: a bad script names its line, a missing data file is the load
# error, a finished script writes its screenshots.
# BRAKKA_RUNNER, when set, is the command that runs the replay tool (node for the Node build).
set -uo pipefail
replay="$1" data="$2"
runner=(${BRAKKA_RUNNER:-})
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$data"/vorn01.png "$data"/vorn02.png "$data"/vorn1[1-4].wav "$data"/vorn.dat .
failures=0

expect() {  # expect STATUS STDERR_PATTERN SCRIPT_TEXT [ARGS...]
    local want="$1" pattern="$2" text="$3"
    shift 3
    printf '%b' "$text" > script.txt
    "${runner[@]}" "$replay" script.txt "$@" > out.txt 2> err.txt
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
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# The screenshot is the whole back screen of the frame asked for, the right way up, in its own
# colours: the title shows its orange prompt at y 304 and black below it, and stands still, while
# the first frame of a round differs from it.
expect 0 "" "3 0\n" --shot 0=first.png --shot 2=shot.png
size="$(identify -format '%wx%h' shot.png 2>/dev/null)"
[ "$size" = "640x400" ] || fail "screenshot of size '$size', want 640x400"
read -r red blue <<<"$(convert shot.png -crop 640x16+0+304 +repage -format '%[fx:mean.r] %[fx:mean.b]' info: 2>/dev/null)"
awk -v r="${red:-0}" -v b="${blue:-0}" 'BEGIN { exit !(r > 0.05 && r > b) }' ||
    fail "the prompt band at y 304 is not orange (mean red ${red:-none}, blue ${blue:-none})"
below="$(convert shot.png -crop 640x64+0+336 +repage -format '%[fx:maxima]' info: 2>/dev/null)"
[ "$below" = "0" ] || fail "the title is not black below its prompt (brightest ${below:-none})"
[ "$(compare -metric AE first.png shot.png null: 2>&1)" = "0" ] || fail "the still title changed"
expect 0 "" "1 0\n2 0x100\n" --shot 2=round.png
[ "$(compare -metric AE round.png shot.png null: 2>&1)" != "0" ] ||
    fail "the shot of a round's first frame is the title"
# The sound log: the theme starts before the first frame, the round's loop in the frame of S.
expect 0 "" "1 0\n2 0x100\n" --sounds sounds.txt
[ "$(cat sounds.txt 2>/dev/null)" = "$(printf '0 start 0 0 1\n1 start 1 0 1')" ] ||
    fail "sound log '$(cat sounds.txt 2>/dev/null)', want the theme at 0 and the round at 1"
rm vorn02.png
expect 1 "LOAD FILE ERROR" "3 0\n"
[ -s out.txt ] && { echo "FAIL: frames ran after a load error"; failures=$((failures + 1)); }
echo "$failures failures"
[ "$failures" -eq 0 ]
