#!/usr/bin/env bash
# The shipped nginx site in front of a running board: nginx's own check of it, then nginx
# started by the test as an unprivileged process on a loopback port with a certificate made for
# it, and requests through it to a board the test starts: a record sent, the board read, a body
# past the site's cap refused by nginx, and a burst of records from one address limited.
#
#   nginx_site.sh --check-only SITE      nginx -t of the site alone
#   nginx_site.sh SITE BOARD RECORD      the requests too, through BOARD (brakka-board) with
#                                        RECORD, a record file it takes
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../../support/x_session.sh"
source "$here/board_server.sh"

check_only=0
if [ "${1:-}" = --check-only ]; then
    check_only=1
    shift
fi
site="$1"
command -v nginx >/dev/null || fail "no nginx (package nginx-light)"
command -v openssl >/dev/null || fail "no openssl (package openssl)"

# nginx's workers, and the whole of it here, run as an ordinary user: as root, nobody.
prefix="$(mktemp -d /tmp/brakka-nginx.XXXXXX)" || fail "no scratch folder"
on_exit 'rm -rf "$prefix"'
as_user() {
    if [ "$(id -u)" -eq 0 ]; then
        setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"
    else
        "$@"
    fi
}
mkdir -p "$prefix/temp" "$prefix/logs"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj /CN=127.0.0.1 -keyout "$prefix/board.key" -out "$prefix/board.pem" 2>"$prefix/openssl.log" ||
    fail "no certificate: $(cat "$prefix/openssl.log")"
[ "$(id -u)" -ne 0 ] || chown -R nobody "$prefix"

# site_for NGINX_PORT BOARD_PORT: the shipped site with only what the operator sets changed: the
# address nginx listens on, the certificate, and the board's port. Each must have been there.
site_for() {
    local line
    for line in '    listen 443 ssl;' '    listen [::]:443 ssl;' '    server 127.0.0.1:8787;' \
        '    ssl_certificate /etc/ssl/certs/brakka-board.pem;' \
        '    ssl_certificate_key /etc/ssl/private/brakka-board.key;'; do
        grep -qxF "$line" "$site" || fail "the site has no line '$line'"
    done
    sed -e "s|^    listen 443 ssl;|    listen 127.0.0.1:$1 ssl;|" -e '/^    listen \[::\]:443 ssl;/d' \
        -e "s|^    server 127.0.0.1:8787;|    server 127.0.0.1:$2;|" \
        -e "s|/etc/ssl/certs/brakka-board.pem|$prefix/board.pem|" \
        -e "s|/etc/ssl/private/brakka-board.key|$prefix/board.key|" "$site" >"$prefix/site.conf"
    cat >"$prefix/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $prefix/nginx.pid;
error_log $prefix/logs/error.log;
events { worker_connections 64; }
http {
    access_log $prefix/logs/access.log;
    client_body_temp_path $prefix/temp/body;
    proxy_temp_path $prefix/temp/proxy;
    fastcgi_temp_path $prefix/temp/fastcgi;
    uwsgi_temp_path $prefix/temp/uwsgi;
    scgi_temp_path $prefix/temp/scgi;
    include $prefix/site.conf;
}
CONF
    [ "$(id -u)" -ne 0 ] || chown nobody "$prefix/site.conf" "$prefix/nginx.conf"
}

site_for 8443 8787
as_user nginx -t -q -p "$prefix" -c "$prefix/nginx.conf" -e "$prefix/logs/check.log" ||
    fail "nginx -t refused the site: $(cat "$prefix/logs/check.log" "$prefix/logs/error.log" 2>/dev/null)"
note "nginx -t: the site is valid"
[ "$check_only" = 0 ] || { echo PASS; exit 0; }

board_program="$2"
record="$3"
scratch_folder nginx-board
board_start "$board_program" "sqlite:$work/board.db" || fail "the board did not start"

# nginx on a free loopback port: a port another took is tried again with the next.
nginx_pid=""
stop_nginx() { stop_process "$nginx_pid"; }
on_exit stop_nginx
nginx_answers() { seen="$(curl -sk -o /dev/null -w '%{http_code}' "https://127.0.0.1:$port/health")"; [ "$seen" = 200 ]; }
nginx_ended() { ! kill -0 "$nginx_pid" 2>/dev/null; }
nginx_up() { nginx_answers || nginx_ended; }
for attempt in 1 2 3 4 5 6 7 8; do
    port=$((20000 + (RANDOM % 20000)))
    site_for "$port" "$board_port"
    as_user nginx -p "$prefix" -c "$prefix/nginx.conf" -e "$prefix/logs/start.log" &
    nginx_pid=$!
    wait_for 30 "nginx answering on $port" nginx_up
    nginx_answers && break
    grep -q 'Address already in use' "$prefix/logs/start.log" ||
        fail "nginx ended: $(cat "$prefix/logs/start.log")"
    [ "$attempt" -lt 8 ] || fail "no free port for nginx"
done
note "nginx on 127.0.0.1:$port in front of the board on $board_port"

url="https://127.0.0.1:$port"
status="$(curl -sk -o "$work/sent.json" -w '%{http_code}' --data-binary "@$record" \
    -H 'Content-Type: application/octet-stream' "$url/api/records?name=PROXIED")"
[ "$status" = 201 ] || fail "a record through nginx got $status: $(cat "$work/sent.json")"
id="$(jq -r .id "$work/sent.json")"
curl -sk "$url/api/board" >"$work/board.json" || fail "no board through nginx"
[ "$(jq -r --argjson id "$id" '.entries[] | select(.id == $id) | .name' "$work/board.json")" = PROXIED ] ||
    fail "the record sent through nginx is not on its board: $(cat "$work/board.json")"
curl -sk -o "$work/back.rep" "$url/api/records/$id" && cmp -s "$work/back.rep" "$record" ||
    fail "the record read back through nginx is not the one sent"
note "a record through nginx: 201, id $id, on the board, its bytes read back"

# Past client_max_body_size nginx answers itself; the board sees nothing of it.
head -c 2000000 /dev/zero >"$work/big"
status="$(curl -sk -o /dev/null -w '%{http_code}' --data-binary "@$work/big" "$url/api/records?name=BIG")"
[ "$status" = 413 ] || fail "2 MB through nginx got $status, not 413"
note "2 MB: 413 from nginx"

# A burst of records from one address, all at once: past the site's burst nginx answers 429.
# (40 at once in far less than the 15 s that would refill the burst at the site's rate.)
printf 'not a record' >"$work/junk"
args=()
for i in $(seq 1 40); do
    args+=(-o /dev/null -w '%{http_code}\n' --data-binary "@$work/junk" "$url/api/records?name=J$i")
done
curl -sk --no-progress-meter --parallel --parallel-max 40 "${args[@]}" >"$work/burst.txt"
limited="$(grep -c '^429$' "$work/burst.txt")"
[ "$limited" -gt 0 ] || fail "40 records at once from one address: none refused with 429 ($(sort "$work/burst.txt" | uniq -c | xargs))"
note "40 records at once: $limited answered 429 by nginx"
echo PASS
