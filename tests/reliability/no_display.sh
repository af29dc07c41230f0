#!/usr/bin/env bash
# Without a display the game says so in one line on stderr and ends with a failure status,
# instead of hanging or opening nothing silently.
# usage: no_display.sh BRAKKA DATA_DIR
set -uo pipefail
brakka="$(realpath "$1")" data="$(realpath "$2")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$data"/vorn01.png "$data"/vorn02.png "$data"/vorn1[1-4].wav "$data"/vorn.dat "$work"/
cd "$work"
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 20 "$brakka" > out.txt 2> err.txt
status=$?
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
[ "$status" -eq 124 ] && fail "still running after 20 s"
[ "$status" -eq 0 ] && fail "exit status 0"
[ "$(grep -c . err.txt)" -eq 1 ] || fail "stderr has $(grep -c . err.txt) lines, not one"
grep -qi "display" err.txt || fail "stderr does not name the display"
[ -s out.txt ] && fail "wrote to stdout"
echo "status $status, stderr:"
cat err.txt
[ "$failures" -eq 0 ]
