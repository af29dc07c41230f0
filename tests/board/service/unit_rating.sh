#!/usr/bin/env bash
# The board's systemd unit, rated by systemd-analyze without running it: an exposure of 2.0 or
# less ("OK" or better), and a unit systemd reads without a complaint.
#
# Argument: the unit file.
set -uo pipefail
unit="$1"
command -v systemd-analyze >/dev/null || { echo "FAIL: no systemd-analyze (package systemd)"; exit 1; }
work="$(mktemp -d "${TMPDIR:-/tmp}/brakka-unit.XXXXXX")" || exit 1
trap 'rm -rf "$work"' EXIT
# The rating names the file it read: a copy under the unit's own name.
cp "$unit" "$work/brakka-board.service" || exit 1
systemd-analyze security --offline=yes --no-pager "$work/brakka-board.service" >"$work/rating.txt" 2>&1
rating="$(sed -n 's/.*Overall exposure level for brakka-board.service: \([0-9.]*\) .*/\1/p' \
    "$work/rating.txt")"
[ -n "$rating" ] || { echo "FAIL: no rating in:"; cat "$work/rating.txt"; exit 1; }
# The settings it read, and any it did not know, are warnings on stderr as it parses.
if grep -Ei 'unknown|ignoring|invalid|failed to parse' "$work/rating.txt"; then
    echo "FAIL: systemd did not read the unit as written"
    exit 1
fi
echo "exposure $rating"
awk -v r="$rating" 'BEGIN { exit !(r <= 2.0) }' || {
    grep '^✗' "$work/rating.txt"
    echo "FAIL: exposure $rating is above 2.0"
    exit 1
}
echo PASS
