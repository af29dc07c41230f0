#!/usr/bin/env bash
# wine_run.sh, the runner of the Windows unit tests under Wine, with a stand-in for Wine's loader:
# a run that says nothing about the program (no output at all, or the loader's failure at exit)
# is run once more and said aloud, in the output and in the stage's retry log; a program that
# failed with output of its own is not run again.
set -u
source "$(dirname "$0")/retries.sh"
runner="$(dirname "$0")/wine_run.sh"
work="$(mktemp -d "${TMPDIR:-/tmp}/brakka-wine-run-test.XXXXXX")"
trap 'rm -rf "$work"' EXIT
failures=0

# The stand-in plays its runs in turn from $work/plan, one a line: "silent", "loader", "fail"
# or "pass".
cat >"$work/wine64" <<'STAND_IN'
#!/usr/bin/env bash
n=$(($(cat "$PLAN.count" 2>/dev/null || echo 0) + 1))
echo "$n" >"$PLAN.count"
case "$(sed -n "${n}p" "$PLAN")" in
    silent) exit 3 ;;
    loader) echo "[ RUN ] ok"; echo "Inconsistency detected by ld.so: dl-fini.c: 100" >&2; exit 127 ;;
    fail) echo "[ FAILED ] Field.Scrolls"; exit 1 ;;
    *) echo "[ PASSED ] 1 test" ;;
esac
STAND_IN
chmod +x "$work/wine64"

# case PLAN STATUS RUNS RETRIES: the runs planned, and what the runner must give.
case_of() {
    local plan="$1" status retry_lines
    printf '%s\n' $plan >"$work/plan"
    rm -f "$work/plan.count"
    start_retry_log "$work/retries.log"
    PLAN="$work/plan" BRAKKA_WINE64="$work/wine64" bash "$runner" "C:/tests/field_test.exe" \
        >"$work/out" 2>"$work/err"
    status=$?
    retry_lines="$(grep -c '^RETRY: field_test.exe: .*; run once more under Wine$' "$work/err")"
    [ "$status" -eq "$2" ] && [ "$(cat "$work/plan.count")" -eq "$3" ] &&
        [ "$retry_lines" -eq "$4" ] && [ "$(grep -c '' "$work/retries.log")" -eq "$4" ] || {
        echo "FAIL: runs '$plan': status $status (want $2), $(cat "$work/plan.count") runs" \
            "(want $3), $retry_lines retry lines (want $4): $(cat "$work/err") /" \
            "log: $(cat "$work/retries.log")"
        failures=$((failures + 1))
    }
}
case_of "pass" 0 1 0
case_of "silent pass" 0 2 1
case_of "loader pass" 0 2 1
case_of "silent silent" 3 2 1
case_of "fail pass" 1 1 0
[ "$failures" -eq 0 ] && echo "PASS"
