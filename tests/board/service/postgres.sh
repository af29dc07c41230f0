# shellcheck shell=bash
# A PostgreSQL server of the test's own, from Debian's package: a cluster in a scratch folder,
# listening on a Unix socket there and on no network address, stopped when the caller ends.
#
# Sourced: pg_start makes the cluster in a folder of its own under /tmp (the server's user must
# reach it, and a socket's path is short) and starts it, setting pg_dir and pg_url (a libpq URL
# for the database "board"); pg_stop and pg_resume stop and start the same cluster again; pg_end
# stops it and removes its folder; pg_sql SQL runs one statement. The caller registers pg_end for
# its exit (x_session.sh's on_exit does).
# Run: postgres.sh start WATCH_PID prints the folder and the URL on two lines, and ends the
# server once WATCH_PID has ended, whatever way it ends; postgres.sh stop|resume|end FOLDER.
#
# initdb and postgres refuse to run as root: as root they run as the package's own "postgres"
# user (made here as a system user on a machine that has the server without it).

pg_bin="${BRAKKA_PG_BIN:-/usr/lib/postgresql/15/bin}"
pg_dir=""
pg_url=""

# pg_as COMMAND...: COMMAND as the cluster's owner.
pg_as() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

pg_start() {
    [ -x "$pg_bin/initdb" ] || { echo "no PostgreSQL server in $pg_bin (package postgresql-15)"; return 1; }
    if [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then
        useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
            postgres || return 1
    fi
    pg_dir="$(mktemp -d /tmp/brakka-pg.XXXXXX)" && mkdir "$pg_dir/socket" || return 1
    [ "$(id -u)" -ne 0 ] || chown postgres "$pg_dir" "$pg_dir/socket" || return 1
    # No sync of the new cluster's files (it lives as long as the test); the server itself keeps
    # its default, durable commits.
    pg_as "$pg_bin/initdb" -D "$pg_dir/data" -U board -A trust -E UTF8 --locale=C --no-sync \
        >"$pg_dir/initdb.log" 2>&1 || { cat "$pg_dir/initdb.log"; return 1; }
    pg_resume || return 1
    pg_url="postgresql:///board?host=$pg_dir/socket&user=board"
    pg_as "$pg_bin/createdb" -h "$pg_dir/socket" -U board board || return 1
}

# pg_resume: starts the stopped cluster and waits until it takes connections.
pg_resume() {
    pg_as "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/server.log" -w -t 60 -s \
        -o "-c listen_addresses='' -k $pg_dir/socket" start ||
        { tail -n 20 "$pg_dir/server.log"; return 1; }
}

# pg_stop: stops the cluster (fast: open sessions are ended) and waits until it has.
pg_stop() {
    [ -n "$pg_dir" ] && [ -f "$pg_dir/data/postmaster.pid" ] || return 0
    pg_as "$pg_bin/pg_ctl" -D "$pg_dir/data" -w -t 60 -s -m fast stop
}

# pg_end: stops the cluster and removes its folder.
pg_end() {
    [ -n "$pg_dir" ] || return 0
    pg_stop
    rm -rf "$pg_dir"
    pg_dir=""
}

# pg_sql SQL: one statement in the test's database, its rows unaligned on stdout.
pg_sql() {
    pg_as "$pg_bin/psql" -X -q -At -v ON_ERROR_STOP=1 -h "$pg_dir/socket" -U board -d board -c "$1"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    case "${1:-}" in
    start)
        [ $# -eq 2 ] || { echo "usage: postgres.sh start WATCH_PID" >&2; exit 2; }
        pg_start >&2 || { pg_end; exit 1; }
        # The watcher outlives this script: it waits for the caller, then ends the server.
        (
            trap '' HUP
            tail --pid="$2" -f /dev/null
            pg_end
        ) </dev/null >/dev/null 2>&1 &
        echo "$pg_dir"
        echo "$pg_url"
        ;;
    stop | resume | end)
        [ $# -eq 2 ] || { echo "usage: postgres.sh $1 FOLDER" >&2; exit 2; }
        pg_dir="$2"
        "pg_$1"
        ;;
    *)
        echo "usage: postgres.sh start WATCH_PID | stop|resume|end FOLDER" >&2
        exit 2
        ;;
    esac
fi
