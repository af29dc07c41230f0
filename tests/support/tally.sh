# shellcheck shell=bash
# The one way the test command writes and reads test results: every stage leaves JUnit files
# (ctest writes them with --output-junit, the other runners with junit_case and junit_save, the
# page programs through `bash tally.sh save`), and the counts are summed from those files alone.
# A test case passed when it ran and did not fail; one that could not run counts as failed.

junit_cases=()

# tally JUNIT_FILE...: prints "PASSED FAILED NOT_RUN" over every test case of the files; a file
# that is missing or holds no test case counts as one failure, so a stage that ran nothing cannot
# pass. A case that was not run (skipped) is neither passed nor failed. Each failed case, and
# each file with no case, is named on stderr.
tally() {
    local file passed=0 failed=0 skipped=0 counts good bad none
    for file in "$@"; do
        counts="$(junit_results "$file" | awk '$1 == "-" { s++; next } { n++; ok += $1 }
            END { print ok + 0, n - ok, s + 0 }')"
        read -r good bad none <<<"${counts:-0 0 0}"
        if [ $((good + bad + none)) -eq 0 ]; then
            bad=1
            echo "no test results: $file is missing or holds no test case" >&2
        else
            junit_results "$file" | awk -v file="${file##*/}" \
                '$1 == 0 { sub(/^0 /, ""); print "failed: " file ": " $0 }' >&2
        fi
        passed=$((passed + good))
        failed=$((failed + bad))
        skipped=$((skipped + none))
    done
    echo "$passed $failed $skipped"
}

# junit_results JUNIT_FILE...: a line "PASSED NAME" for each test case (PASSED is 1, 0, or - for
# a case not run; NAME as the file has it); nothing for a file that is missing.
junit_results() {
    awk '/<testcase / { match($0, /name="[^"]*"/); name = substr($0, RSTART + 6, RLENGTH - 7)
        print ($0 ~ /status="run"/) ? 1 : ($0 ~ /status="notrun"|<skipped/) ? "-" : 0, name }' \
        "$@" 2>/dev/null
}

# junit_times JUNIT_FILE...: a line "SECONDS NAME" for each test case that gives its time
# (ctest's do).
junit_times() {
    awk '/<testcase / && match($0, /time="[0-9.]+"/) { t = substr($0, RSTART + 6, RLENGTH - 7)
        match($0, /name="[^"]*"/); print t, substr($0, RSTART + 6, RLENGTH - 7) }' "$@" 2>/dev/null
}

# junit_case NAME PASSED: one test case for junit_save (PASSED is 1 or 0, or - when not run).
junit_case() { junit_cases+=("$2 $1"); }

# junit_save FILE SUITE: writes the cases given so far as a JUnit file, one test case each.
junit_save() {
    local case ok name
    {
        echo '<?xml version="1.0" encoding="UTF-8"?>'
        echo "<testsuite name=\"$(x_xml "$2")\" tests=\"${#junit_cases[@]}\">"
        for case in "${junit_cases[@]}"; do
            ok="${case%% *}"
            name="$(x_xml "${case#* }")"
            if [ "$ok" = 1 ]; then
                echo "<testcase name=\"$name\" status=\"run\"></testcase>"
            elif [ "$ok" = - ]; then
                echo "<testcase name=\"$name\" status=\"notrun\"><skipped/></testcase>"
            else
                echo "<testcase name=\"$name\" status=\"fail\"><failure message=\"failed\"/></testcase>"
            fi
        done
        echo '</testsuite>'
    } >"$1"
}
x_xml() { sed 's/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g; s/"/\&quot;/g' <<<"$1"; }

# say_tally NAME JUNIT_FILE...: the stage's last line, "NAME tests: N passed, M failed" and ", K
# not run" when some were not; true when none failed.
say_tally() {
    local name="$1" passed failed skipped rest=""
    shift
    read -r passed failed skipped < <(tally "$@")
    [ "$skipped" -eq 0 ] || rest=", $skipped not run"
    echo "${name:+$name }tests: $passed passed, $failed failed$rest"
    [ "$failed" -eq 0 ]
}

# say_results DIR EXPECTED...: say_tally over the JUnit files the stages name (EXPECTED) and
# any other file in DIR. One that is named but missing or empty fails; so does one in DIR that no
# stage names, as its loss would pass unseen. Each is named on stderr.
say_results() {
    local dir="$1" file named unnamed=()
    shift
    for file in "$dir"/*.xml; do
        [ -e "$file" ] || continue
        for named in "$@"; do
            [ "$file" != "$named" ] || continue 2
        done
        echo "no stage names $file, so its loss would pass unseen" >&2
        unnamed+=("$file")
    done
    local passed failed skipped rest=""
    read -r passed failed skipped < <(tally "$@" "${unnamed[@]}")
    failed=$((failed + ${#unnamed[@]}))
    [ "$skipped" -eq 0 ] || rest=", $skipped not run"
    echo "tests: $passed passed, $failed failed$rest"
    [ "$failed" -eq 0 ]
}

# junit_failure FILE NAME: a JUnit file of one failed case, for a step that could not run its
# tests (a build that failed).
junit_failure() {
    local kept=("${junit_cases[@]}")
    junit_cases=()
    junit_case "$2" 0
    junit_save "$1" "$2"
    junit_cases=("${kept[@]}")
}

# Run as a command, for the programs that are not shell scripts: `bash tally.sh save FILE SUITE`
# writes the cases given on stdin, a line "PASSED NAME" each, as junit_save does, then says the
# tally of that file as say_tally does, and its status is say_tally's.
if [ "${BASH_SOURCE[0]}" = "$0" ] && [ "${1:-}" = save ]; then
    while read -r passed name; do
        junit_case "$name" "$passed"
    done
    junit_save "$2" "$3"
    say_tally "$3" "$2"
fi
