#!/usr/bin/env bash
# The tally the test command ends with: a stage's JUnit file that is missing or empty, a failed
# case, and a file no stage names each fail the run and are named; passed cases are summed.
set -u
source "$(dirname "$0")/tally.sh"
work="$(mktemp -d "${TMPDIR:-/tmp}/brakka-tally.XXXXXX")"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Two stages' files as ctest and junit_save write them, a run that left an empty file.
cat >"$work/unit.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="Linux" tests="3" failures="1">
	<testcase name="Field.Scrolls" classname="Field.Scrolls" time="0.1" status="run">
	</testcase>
	<testcase name="Craft.Lands" classname="Craft.Lands" time="0.2" status="fail">
		<failure message="Failed"/>
	</testcase>
	<testcase name="Save.Keeps" classname="Save.Keeps" time="0.3" status="run"/>
</testsuite>
XML
junit_case "package built" 1
junit_case "a name with <odd> & \"quoted\" letters" 1
junit_save "$work/deb.xml" deb
: >"$work/empty.xml"

# results DIR EXPECTED...: the last line and status of say_results, and what it named.
results() {
    line="$(say_results "$@" 2>"$work/named.txt")"
    status=$?
    named="$(cat "$work/named.txt")"
}

results "$work" "$work/unit.xml" "$work/deb.xml" "$work/empty.xml"
[ "$line" = "tests: 4 passed, 2 failed" ] || fail "with a failed case and an empty file: $line"
[ "$status" -ne 0 ] || fail "a run with failures has status 0"
[[ "$named" == *"unit.xml: Craft.Lands"* ]] || fail "the failed case is not named: $named"
[[ "$named" == *"$work/empty.xml"* ]] || fail "the empty file is not named: $named"

rm "$work/empty.xml"
results "$work" "$work/deb.xml"
[ "$line" = "tests: 4 passed, 2 failed" ] ||
    fail "a file no stage names is counted and fails: $line"
[[ "$named" == *"no stage names $work/unit.xml"* ]] || fail "the unnamed file is not named: $named"

rm "$work/unit.xml"
results "$work" "$work/unit.xml" "$work/deb.xml"
[ "$line" = "tests: 2 passed, 1 failed" ] || fail "with a named file missing: $line"
[ "$status" -ne 0 ] || fail "a run with a missing file has status 0"
[[ "$named" == *"$work/unit.xml is missing"* ]] || fail "the missing file is not named: $named"

results "$work" "$work/deb.xml"
[ "$line" = "tests: 2 passed, 0 failed" ] || fail "every named file passing: $line"
[ "$status" -eq 0 ] || fail "a run that passed has status $status"
[ -z "$named" ] || fail "a run that passed names: $named"

# The page programs write their file through the command; an empty result is no pass.
printf '1 the title shows\n0 the round ends\n' | bash "$(dirname "$0")/tally.sh" save "$work/page.xml" page
printf '' | bash "$(dirname "$0")/tally.sh" save "$work/none.xml" none
results "$work" "$work/deb.xml" "$work/page.xml" "$work/none.xml"
[ "$line" = "tests: 3 passed, 2 failed" ] || fail "the command's files: $line"
[[ "$named" == *"page.xml: the round ends"* ]] || fail "the page's failed case is not named: $named"

[ "$failures" -eq 0 ] && echo "the tally names every missing, empty, unnamed and failed result"
exit $((failures > 0))
