#!/usr/bin/env bash
# Replays a script through the real game and compares the trace with its reviewed expectation.
# On a difference it shows the first frame that differs, field by field, and the objects of the
# run at that frame and the one before it, so that a reviewer sees what changed.
# usage: check_replay.sh REPLAY DATA_DIR SCRIPT EXPECTED_TRACE
# BRAKKA_RUNNER, when set, is the command that runs REPLAY (wine64 for the Windows build).
set -euo pipefail
replay="$1" data="$2" script="$3" expected="$4"
runner=(${BRAKKA_RUNNER:-})
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$data"/vorn01.png "$data"/vorn02.png "$data"/vorn1[1-4].wav "$data"/vorn.dat "$work"/
(cd "$work" && "${runner[@]}" "$replay" "$script" > trace.txt)
if cmp -s "$expected" "$work/trace.txt"; then
    echo "$(wc -l < "$expected") frames as expected"
    exit 0
fi

echo "trace differs from $expected"
line="$( (cmp "$expected" "$work/trace.txt" 2>&1 || true) | sed -n 's/.* line \([0-9]*\).*/\1/p')"
want="$(sed -n "${line}p" "$expected")"
got="$(sed -n "${line}p" "$work/trace.txt")"
echo "first differing frame: line $line of the trace"
names=(frame screenState highScore score craftX craftY craftState bombActive bombX bombY
       fieldObjects missiles fieldHash missileHash sounds)
read -r -a wants <<<"$want"
read -r -a gots <<<"$got"
printf '  %-13s %-24s %-24s\n' field expected got
for i in "${!names[@]}"; do
    mark=""
    [ "${wants[$i]:-}" != "${gots[$i]:-}" ] && mark="  <- differs"
    printf '  %-13s %-24s %-24s%s\n' "${names[$i]}" "${wants[$i]:-(none)}" "${gots[$i]:-(none)}" "$mark"
done
frame="${gots[0]:-${wants[0]:-}}"
if [[ "$frame" =~ ^[0-9]+$ ]]; then
    args=(--objects "$frame=$work/now.txt")
    [ "$frame" -gt 0 ] && args+=(--objects "$((frame - 1))=$work/before.txt")
    (cd "$work" && "${runner[@]}" "$replay" "$script" "${args[@]}" > /dev/null) || true
    if [ -f "$work/before.txt" ]; then
        echo "objects of this run one frame earlier, which the expectation agreed with:"
        sed 's/^/  /' "$work/before.txt"
    fi
    if [ -f "$work/now.txt" ]; then
        echo "objects of this run at the differing frame:"
        sed 's/^/  /' "$work/now.txt"
    fi
fi
exit 1
