#!/usr/bin/env bash
# The world board under load, on the same cores in one run: records accepted a second with
# several clients beside `brakka --verify`'s own rate on the same records (the goal: at least
# 0.8 of it), board reads a second and their 99th percentile with 10,000 entries while records
# stream in, and what the worst record the board's caps allow costs it.
# Builds in Release in build-bench. The last line is "bench: N passed, M failed".
#
# BENCH_BOARD_CORES (4) the cores the board and --verify share (the clients run on others),
# BENCH_BOARD_RECORDS (120) the rounds sent, BENCH_BOARD_READ_SECONDS (10) the stretch of reads,
# BENCH_BOARD_DB (sqlite) sqlite or postgresql (a server of the bench's own).
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"
cores="${BENCH_BOARD_CORES:-4}"
count="${BENCH_BOARD_RECORDS:-120}"
read_seconds="${BENCH_BOARD_READ_SECONDS:-10}"
engine="${BENCH_BOARD_DB:-sqlite}"
entries=10000

source "$root/tests/support/x_session.sh"
source "$root/tests/board/service/board_server.sh"
source "$root/tests/board/service/postgres.sh"
scratch_folder bench-board
on_exit pg_end

all_cores="$(nproc)"
[ "$all_cores" -gt "$cores" ] || fail "$cores cores for the board leave none of $all_cores for the clients"
board_cpus="0-$((cores - 1))"
client_cpus="$cores-$((all_cores - 1))"
on_board() { taskset -c "$board_cpus" "$@"; }
on_clients() { taskset -c "$client_cpus" "$@"; }

echo "== building in $build (Release)"
if ! cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRAKKA_BACKEND=sdl \
        -DBRAKKA_TESTS=ON >"$work/build.log" 2>&1 ||
    ! cmake --build "$build" -j 2 --target brakka brakka-board brakka-autopilot brakka_board_load \
        >>"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    fail "the build failed"
fi
run="$build/run"
load="$run/brakka_board_load"

calc() { awk "BEGIN { printf \"%.${2:-2}f\", $1 }"; }
holds() { awk "BEGIN { exit !($1) }" 2>/dev/null && echo 1 || echo 0; }
# value KEY FILE: a key=value line of the load client's output.
value() { sed -n "s/^$1=//p" "$2"; }
passed=0
failed=0
rows=()
# row FIGURE VALUE TARGET OK: OK is 1 or 0, or - for a figure shown without a target.
row() {
    local verdict=-
    if [ "$4" = 1 ]; then
        verdict=PASS
        passed=$((passed + 1))
    elif [ "$4" = 0 ]; then
        verdict=FAIL
        failed=$((failed + 1))
    fi
    rows+=("$(printf '%-58s %12s  %-12s %s' "$1" "$2" "$3" "$verdict")")
}

# fresh_board: a board of its own on an empty database of the chosen engine, on the board's
# cores, one worker a core; sets board_port and db.
fresh_board() {
    if [ "$engine" = postgresql ]; then
        pg_end
        pg_start >"$work/pg.log" 2>&1 || fail "PostgreSQL did not start: $(cat "$work/pg.log")"
        db="$pg_url"
    else
        db="sqlite:$(mktemp -d "$work/db.XXXXXX")/board.db"
    fi
    board_stop_all
    board_pids=()
    board_prefix=(taskset -c "$board_cpus")
    board_launch "$run/brakka-board" "$db" --workers "$cores" --queue 512 \
        --per-minute 0
    board_wait "$board_pid" "$board_log" || fail "the board did not start"
}

echo "== $count rounds flown by the autopilot (kept in $build/board-records)"
records="$build/board-records/$count"
if [ ! -f "$records/done" ]; then
    rm -rf "$records"
    # Rounds of about one to two minutes, each its own.
    make_records "$run/brakka-autopilot" "$records" "$count" 3600 53 6 || fail "no records"
    touch "$records/done"
fi
files=("$records"/*.rep)
frames_total=0
for f in "${files[@]}"; do
    frames_total=$((frames_total + $("$run/brakka" --verify "$f" | sed -n 's/^frames: \([0-9]*\) .*/\1/p')))
done
echo "   $count records, $((frames_total / count)) frames each on average"

echo "== --verify on $cores cores ($board_cpus), one process a record, $cores at a time"
start="$(now_us)"
printf '%s\n' "${files[@]}" | on_board xargs -P "$cores" -n 1 "$run/brakka" --verify >/dev/null ||
    fail "--verify refused one of the records"
verify_us=$(($(now_us) - start))
verify_rate="$(calc "$count * 1000000 / $verify_us" 1)"

clients=$((2 * cores))
echo "== the board on the same cores, $clients clients sending the same records ($engine)"
fresh_board
on_clients "$load" send "$board_port" "$clients" "${files[@]}" >"$work/send.txt"
board_rate="$(value rate "$work/send.txt")"
[ "$(value status_201 "$work/send.txt")" = "$count" ] ||
    fail "not every record was accepted: $(grep status_ "$work/send.txt" | xargs)"
ratio="$(calc "$board_rate / $verify_rate")"
row "--verify: records a second on $cores cores" "$verify_rate" "-" -
row "board: records accepted a second, $clients clients" "$board_rate" "-" -
row "board: accepted / --verify" "$ratio" ">= 0.8" "$(holds "$ratio >= 0.8")"
row "board: time to answer a record, median (ms)" "$(value ms_median "$work/send.txt")" "-" -
row "board: time to answer a record, 99th percentile (ms)" "$(value ms_p99 "$work/send.txt")" "-" -

echo "== reads of a board of $entries entries while records stream in"
fresh_board
rules="$(curl -sf "http://127.0.0.1:$board_port/api/board" | jq -r .rules)"
[ -n "$rules" ] || fail "no rules from the board"
on_clients "$load" fill "$db" "0x$rules" "$entries" "${files[0]}" || fail "the board was not filled"
# The stream: the records sent by 2 clients, over and over (after the first pass each is on the
# board and answered 409) until the reads end; at most 20 passes.
stream() {
    local pass
    for ((pass = 1; pass <= 20; pass++)); do
        [ ! -e "$work/reads-done" ] || return 0
        on_clients "$load" send "$board_port" 2 "${files[@]}" >"$work/stream-$pass.txt"
    done
}
stream &
stream_pid=$!
on_clients "$load" read "$board_port" 4 "$read_seconds" "/api/board?limit=100" >"$work/read.txt"
on_clients "$load" read "$board_port" 4 2 "/api/board?limit=100&offset=$((entries - 100))" \
    >"$work/read-deep.txt"
touch "$work/reads-done"
wait "$stream_pid"
streamed_new="$(cat "$work"/stream-*.txt | sed -n 's/^status_201=//p' | paste -sd+ | bc)"
streamed_again="$(cat "$work"/stream-*.txt | sed -n 's/^status_409=//p' | paste -sd+ | bc)"
[ "$(curl -sf "http://127.0.0.1:$board_port/api/board?limit=1&offset=$entries" | jq '.entries | length')" = 1 ] ||
    fail "the board does not hold $entries entries and the streamed ones"
[ -z "$(grep -h '^status_' "$work/read.txt" | grep -v '^status_200=')" ] ||
    fail "reads answered other than 200: $(grep status_ "$work/read.txt" | xargs)"
row "reads a second, first 100 of $entries, records streaming" "$(value rate "$work/read.txt")" "-" -
row "read, 99th percentile (ms)" "$(value ms_p99 "$work/read.txt")" "-" -
row "read, median (ms)" "$(value ms_median "$work/read.txt")" "-" -
row "reads a second, last 100 of $entries" "$(value rate "$work/read-deep.txt")" "-" -
row "read of the last 100, 99th percentile (ms)" "$(value ms_p99 "$work/read-deep.txt")" "-" -
row "records meanwhile: accepted (201)" "${streamed_new:-0}" "-" -
row "records meanwhile: sent again, refused (409)" "${streamed_again:-0}" "-" -

echo "== the worst records the caps allow"
# The board's caps, from its own source.
frame_cap="$(sed -n 's/^constexpr std::int64_t kBoardMaxFrames = \(.*\);.*/\1/p' "$root/board/record_check.h")"
draw_cap="$(sed -n 's/^constexpr std::uint64_t kBoardMaxDraws = \(.*\);.*/\1/p' "$root/board/record_check.h")"
# C++ literals as shell numbers: 60LL * 60 * 30, 1ULL << 26.
frame_cap=$(($(sed 's/\([0-9]\)U\{0,1\}LL/\1/g' <<<"$frame_cap")))
draw_cap=$(($(sed 's/\([0-9]\)U\{0,1\}LL/\1/g' <<<"$draw_cap")))
[ "$frame_cap" -gt 0 ] && [ "$draw_cap" -gt 0 ] || fail "no caps in board/record_check.h"
"$load" start "${files[0]}" "$work/far.rep" "$draw_cap" || fail "no record at the draw cap"
"$load" start "${files[0]}" "$work/past.rep" $((draw_cap + 1)) || fail "no record past the draw cap"
golden="$root/tests/replays/past_three_minutes.rep"
golden_frames="$("$run/brakka" --verify "$golden" | sed -n 's/^frames: \([0-9]*\) .*/\1/p')"
fresh_board
# cost LABEL FILE STATUS: a row of the milliseconds the board takes to answer FILE alone, which
# must be answered STATUS; sets cost_ms.
cost() {
    on_clients "$load" send "$board_port" 1 "$2" >"$work/cost.txt"
    local status
    status="$(sed -n 's/^status_\([0-9]*\)=.*/\1/p' "$work/cost.txt")"
    cost_ms="$(value ms_worst "$work/cost.txt")"
    row "$1 (ms)" "$cost_ms" "$3" "$([ "$status" = "$3" ] && echo - || echo 0)"
}
cost "the longest golden round, $golden_frames frames, proved" "$golden" 201
golden_ms="$cost_ms"
cost "a round $draw_cap draws past its seed (the cap), refused" "$work/far.rep" 422
far_ms="$cost_ms"
cost "a round one draw past the cap, refused at once" "$work/past.rep" 422
# The worst a record can make the board do: begin at the draw cap and play every frame the
# frame cap allows, each check right (a real round of 30 minutes, or one forged only at its
# end). No autopilot flies that long here in reasonable time, so its cost is the draw cap's,
# measured, and the frame cap at the board's own pace on the golden round (its answer's whole
# time, so a bound from above).
worst="$(calc "$far_ms + $frame_cap * $golden_ms / $golden_frames" 0)"
cpu_limit_ms="$(sed -n 's/^ *int cpuSeconds = \([0-9]*\);.*/\1/p' "$root/board/record_check.h")000"
row "worst record: $frame_cap frames from $draw_cap draws (ms)" "$worst" "< $cpu_limit_ms" \
    "$(holds "$worst < $cpu_limit_ms")"

echo
echo "Cores: the board and --verify on $board_cpus, the load clients on $client_cpus; engine $engine$(
    [ "$engine" = sqlite ] || echo " (its server on any core)")."
echo "--verify runs one process a record, its start included; the board's workers start warm."
echo "Records: $count autopilot rounds, $((frames_total / count)) frames on average."
printf '%-58s %12s  %-12s %s\n' figure value target result
for line in "${rows[@]}"; do
    echo "$line"
done
echo "bench: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
