#!/usr/bin/env bash
# Runs a Windows test program under Wine for ctest: wine64 PROGRAM ARGS..., with its output and
# exit status. Wine's own Linux loader now and then trips glibc's exit-time check
# ("Inconsistency detected by ld.so: dl-fini.c ...") after the program has ended, which loses
# the program's status; and now and then a program under Wine ends at once having printed
# nothing at all, not even the test runner's first line. Either run says nothing about the
# program, so it is run once more. Only for programs that can run twice (the unit tests); the
# replays and the game are not. Each second run is said aloud (retries.sh).
set -uo pipefail
source "$(dirname "$0")/retries.sh"
wine64="${BRAKKA_WINE64:-/usr/lib/wine/wine64}"
log="$(mktemp "${TMPDIR:-/tmp}/brakka-wine-run.XXXXXX")" || exit 1
out="$log.out"
trap 'rm -f "$log" "$out"' EXIT
for attempt in 1 2; do
    # Each stream through a tee of its own, both waited for by pid: a bare wait waits for the
    # last of them only, and a run whose output had not yet reached its file read as silent.
    exec 3> >(tee "$out")
    out_tee=$!
    exec 4> >(tee "$log" >&2)
    log_tee=$!
    "$wine64" "$@" >&3 2>&4 3>&- 4>&-
    status=$?
    exec 3>&- 4>&-
    wait "$out_tee" "$log_tee"
    if [ "$status" -eq 0 ]; then
        exit 0
    elif grep -q '^Inconsistency detected by ld.so: dl-fini.c' "$log"; then
        why="Wine's loader failed at exit"
    elif [ ! -s "$out" ] && [ ! -s "$log" ]; then
        why="the program ended at once with no output"
    else
        exit "$status"
    fi
    [ "$attempt" -eq 1 ] && say_retry "$(basename "$1")" "$why; run once more under Wine"
done
exit "$status"
