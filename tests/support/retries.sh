# shellcheck shell=bash
# The retries the test plumbing makes, said aloud, so that a rising rate is seen: each prints
# "RETRY: TEST: WHY" in the test's own output, and adds the line to $BRAKKA_RETRY_LOG when the
# stage that runs the test has set one; the stage prints them all at its end (say_retries),
# since a test that passes on its second try shows none of its output there.

# say_retry TEST WHY
say_retry() {
    local line="RETRY: $1: $2"
    echo "$line" >&2
    [ -z "${BRAKKA_RETRY_LOG:-}" ] || echo "$line" >>"$BRAKKA_RETRY_LOG"
}

# start_retry_log FILE: the stage's log of retries, empty, for the tests it runs.
start_retry_log() {
    export BRAKKA_RETRY_LOG="$1"
    mkdir -p "$(dirname "$1")" && : >"$1"
}

# say_retries STAGE: every retry of the stage's log, and how many.
say_retries() {
    local count
    count="$(grep -c '' "$BRAKKA_RETRY_LOG" 2>/dev/null)"
    [ -z "$count" ] || [ "$count" -eq 0 ] || cat "$BRAKKA_RETRY_LOG"
    echo "$1 retries: ${count:-0}"
}
