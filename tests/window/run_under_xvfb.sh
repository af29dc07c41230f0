#!/bin/sh
# Runs a command on an X server of its own: a 24-bit Xvfb screen on the first free display.
set -u
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$work/display" 2>"$work/log" &
xvfb=$!
tries=0
while [ ! -s "$work/display" ] && [ "$tries" -lt 100 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
if [ ! -s "$work/display" ]; then
    echo "run_under_xvfb: Xvfb did not start" >&2
    cat "$work/log" >&2
    kill "$xvfb" 2>/dev/null
    rm -rf "$work"
    exit 1
fi
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY
"$@"
status=$?
kill "$xvfb"
wait "$xvfb" 2>/dev/null
rm -rf "$work"
exit "$status"
