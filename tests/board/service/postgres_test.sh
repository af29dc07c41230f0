# shellcheck shell=bash
# What every test of boards on PostgreSQL begins with: postgres_test NAME AUTOPILOT COUNT makes
# the scratch folder $work, starts a PostgreSQL server of the test's own (pg_url, ended at exit)
# and flies COUNT records of rounds of their own into $work/records (0.rep ...).
postgres_test_here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$postgres_test_here/../../support/x_session.sh"
source "$postgres_test_here/board_server.sh"
source "$postgres_test_here/postgres.sh"

postgres_test() {
    scratch_folder "$1"
    on_exit pg_end
    pg_start >"$work/pg.log" 2>&1 || fail "PostgreSQL did not start: $(cat "$work/pg.log")"
    make_records "$2" "$work/records" "$3" || fail "no records"
}
