#!/usr/bin/env bash
# Measures the game beside its floor program and prints one table: the cost of a frame on the
# headless kit against a bare clear of the back screen, then whole-process CPU, peak memory,
# shared libraries, start-up and frame pacing in a real window under Xvfb, the game and the
# floor side by side, and the game's peak memory beside a bare SDL loop's (none of the kit) in
# the same stretch.
# Builds in Release in build-bench. The last line is "bench: N passed, M failed".
#
# BENCH_PLAY_SECONDS (20) the measured stretch of play, BENCH_STARTS (7) the launches of each
# program whose median start-up counts, SDL_AUDIODRIVER (dummy) the sound driver of both.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"
play_seconds="${BENCH_PLAY_SECONDS:-20}"
starts="${BENCH_STARTS:-7}"
audio="${SDL_AUDIODRIVER:-dummy}"
tick_hz="$(getconf CLK_TCK)"

source "$root/tests/support/x_session.sh"
scratch_folder bench
pids=()
stop_all() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null
    done
}
on_exit stop_all

need() {
    command -v "$1" >/dev/null || { echo "bench: $1 is missing (package $2)" >&2; exit 1; }
}
need Xvfb xvfb
need xdotool xdotool
need jq jq
need xprop x11-utils
need openbox openbox

echo "== building in $build (Release)"
if ! cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRAKKA_BACKEND=sdl \
        -DBRAKKA_TESTS=ON \
        >"$work/build.log" 2>&1 ||
    ! cmake --build "$build" -j 2 --target brakka brakka_floor brakka_bare_loop brakka_bench \
        brakka_present_clock \
        run_data >>"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    echo "bench: the build failed" >&2
    exit 1
fi
run="$build/run"
clock_lib="$build/bench/libbrakka_present_clock.so"

calc() { awk "BEGIN { printf \"%.${2:-2}f\", $1 }"; }
# median, and the p-th percentile (nearest rank), of the numbers on stdin
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
percentile() {
    sort -g | awk -v p="$1" '{ v[NR] = $1 } END { if (NR) { r = int(p / 100 * NR + 0.999999); if (r < 1) r = 1; print v[r] } }'
}

passed=0
failed=0
rows=()
# row FIGURE GAME FLOOR RATIO TARGET OK: one line of the table; OK is 1 or 0, or - for a figure
# shown without a target.
row() {
    local verdict=FAIL
    if [ "$6" = - ]; then
        verdict=-
    elif [ "$6" = 1 ]; then
        verdict=PASS
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
    fi
    rows+=("$(printf '%-46s %9s %9s %7s  %-15s %s' "$1" "$2" "$3" "$4" "$5" "$verdict")")
}
# holds EXPR: 1 when the awk condition holds, else 0 (also for empty values)
holds() { awk "BEGIN { exit !($1) }" 2>/dev/null && echo 1 || echo 0; }

# ---- Per frame, headless ---------------------------------------------------------------------

echo "== frame benchmarks (headless)"
# Repetitions interleaved at random, so a busy spell on this shared machine falls on the frames
# and the clear alike; each figure is the fastest repetition, the least disturbed one.
if ! "$run/brakka_bench" --data "$run" --benchmark_repetitions=9 \
        --benchmark_enable_random_interleaving=true --benchmark_min_time=0.1 \
        --benchmark_format=json >"$work/bench.json" 2>"$work/bench.err"; then
    cat "$work/bench.err" >&2
    echo "bench: brakka_bench failed" >&2
    exit 1
fi
fastest_us() {
    jq -r --arg n "$1" '[.benchmarks[] | select(.run_type == "iteration" and .run_name == $n)
        | .real_time] | min / 1000' "$work/bench.json"
}
most() {
    jq -r --arg n "$1" --arg c "$2" '[.benchmarks[] | select(.run_type == "iteration" and
        (.run_name | startswith($n))) | .[$c]] | max' "$work/bench.json"
}
clear_us="$(fastest_us ClearBackScreen)"
for frame in "PlaySteady/manual_time:Play, busiest" \
    "PlayColumnAndLaunch/manual_time:Play, busiest, column and launch" \
    "TitleFrame:title" "GameOverFrame:game over, busiest field"; do
    name="${frame%%:*}"
    us="$(fastest_us "$name")"
    ratio="$(calc "$us / $clear_us")"
    row "frame: ${frame#*:} (us)" "$(calc "$us" 1)" "$(calc "$clear_us" 1)" "${ratio}x" \
        "<= 2x clear" "$(holds "$ratio <= 2.0")"
done
steady_allocs="$(most PlaySteady allocs_per_frame)"
row "heap allocations per Play frame, steady" "$(calc "$steady_allocs" 2)" "-" "-" "= 0" \
    "$(holds "$steady_allocs == 0")"
other_allocs="$(most "" other_allocs_per_frame)"
row "heap allocations beyond list nodes, any frame" "$(calc "$other_allocs" 2)" "-" "-" "= 0" \
    "$(holds "$other_allocs == 0")"

# ---- In a real window ------------------------------------------------------------------------

# Each program runs in a folder of its own with the files it reads.
mkdir -p "$work/game" "$work/floor" "$work/bare"
cp "$run"/vorn*.png "$run"/vorn*.wav "$run/vorn.dat" "$work/game/"
cp "$run/vorn01.png" "$work/floor/"

# launch NAME DISPLAY PROGRAM LOG: starts PROGRAM in its folder with the present clock preloaded,
# noting the wall clock just before the exec; sets launched.
launch() {
    (
        cd "$work/$1" || exit 1
        export DISPLAY=":$2" SDL_AUDIODRIVER="$audio" LD_PRELOAD="$clock_lib" BRAKKA_PRESENT_LOG="$4"
        echo "${EPOCHREALTIME/./}" >"$4.exec"
        exec "$3"
    ) >"$4.out" 2>&1 &
    launched=$!
    pids+=("$launched")
}

# wait_first LOG: waits up to 10 s for the program's first frame.
wait_first() { x_poll=0.01 within 10 test -s "$1.first"; }

# stop PID: ends a program this script started, and forgets it.
stop() {
    kill -TERM "$1" 2>/dev/null
    wait "$1" 2>/dev/null
    local kept=() pid
    for pid in "${pids[@]}"; do
        [ "$pid" != "$1" ] && kept+=("$pid")
    done
    pids=("${kept[@]}")
}

# startup_ms LOG: exec to first frame.
startup_ms() { calc "($(cut -d' ' -f1 "$1.first") - $(cat "$1.exec")) / 1000" 1; }

echo "== start-up, $starts launches of each"
x_start
display_a="${DISPLAY#:}"
x_start
display_b="${DISPLAY#:}"
for i in $(seq 0 "$starts"); do
    for who in game floor; do
        program="$run/brakka"
        [ "$who" = floor ] && program="$run/brakka_floor"
        log="$work/start-$who-$i"
        launch "$who" "$display_a" "$program" "$log"
        if wait_first "$log"; then
            # Launch 0 only warms the caches.
            if [ "$i" -gt 0 ]; then
                printf '%s\n' "$(startup_ms "$log")" >>"$work/startup-$who"
            fi
        fi
        stop "$launched"
    done
done
start_game="$(median <"$work/startup-game" 2>/dev/null)"
start_floor="$(median <"$work/startup-floor" 2>/dev/null)"

echo "== $play_seconds s of play, the game and the floor side by side"
# hold KEY SECONDS
hold() {
    xdotool keydown "$1"
    sleep "$2"
    xdotool keyup "$1"
}
# player DISPLAY: starts a round, flies up, right and left bombing all the while, then dives into
# the ground, which ends the round in about two seconds; a round lasts about four.
player() {
    export DISPLAY=":$1"
    while true; do
        hold s 0.15
        xdotool keydown z
        hold Up 0.5
        hold Right 0.4
        hold Left 0.4
        hold Down 2.5
        xdotool keyup z
    done
}
# cpu_ticks PID: user + system time so far, every thread.
cpu_ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
peak_kb() { awk '/^VmHWM/ { print $2 }' "/proc/$1/status"; }

touch "$work/game.started"
launch game "$display_a" "$run/brakka" "$work/play-game"
game_pid=$launched
launch floor "$display_b" "$run/brakka_floor" "$work/play-floor"
floor_pid=$launched
# The bare loop on a display of its own, so that the floor keeps its focus.
x_start
display_bare="${DISPLAY#:}"
launch bare "$display_bare" "$run/brakka_bare_loop" "$work/play-bare"
bare_pid=$launched
if ! wait_first "$work/play-game" || ! wait_first "$work/play-floor"; then
    cat "$work/play-game.out" "$work/play-floor.out" >&2
    echo "bench: a program showed no frame" >&2
    exit 1
fi
# Without a window manager nothing gives the windows the focus, and the kit waits for it.
DISPLAY=":$display_a" xdotool search --sync --name '^Brakka Vornathrix$' windowfocus --sync
DISPLAY=":$display_b" xdotool search --sync --name '^Brakka floor$' windowfocus --sync
DISPLAY=":$display_bare" xdotool search --sync --name '^Brakka bare loop$' windowfocus --sync
# A typed letter has X load a character-set converter into the program it reaches; the floor
# gets one too, so that the libraries compared below differ only by what each program is.
DISPLAY=":$display_b" xdotool key s
DISPLAY=":$display_bare" xdotool key s
sleep 1
player "$display_a" >/dev/null 2>&1 &
player_pid=$!
pids+=("$player_pid")
sleep 1
t0="${EPOCHREALTIME/./}"
game_t0="$(cpu_ticks "$game_pid")"
floor_t0="$(cpu_ticks "$floor_pid")"
sleep "$play_seconds"
for pid in "$game_pid" "$floor_pid" "$bare_pid"; do
    [ -e "/proc/$pid/stat" ] || { echo "bench: a program ended during play" >&2; exit 1; }
done
t1="${EPOCHREALTIME/./}"
game_t1="$(cpu_ticks "$game_pid")"
floor_t1="$(cpu_ticks "$floor_pid")"
game_kb="$(peak_kb "$game_pid")"
floor_kb="$(peak_kb "$floor_pid")"
bare_kb="$(peak_kb "$bare_pid")"
# The shared libraries each process has mapped by now, by file name.
libraries() { awk '$6 ~ /\.so/ { n = split($6, part, "/"); print part[n] }' "/proc/$1/maps" | sort -u; }
libraries "$game_pid" >"$work/game.libs"
libraries "$floor_pid" >"$work/floor.libs"
stop "$player_pid"
DISPLAY=":$display_a" xdotool keyup z Up Down Left Right s 2>/dev/null
stop "$game_pid"
stop "$floor_pid"
stop "$bare_pid"

wall_s="$(calc "($t1 - $t0) / 1000000" 3)"
game_cpu="$(calc "($game_t1 - $game_t0) / $tick_hz / $wall_s * 100" 2)"
floor_cpu="$(calc "($floor_t1 - $floor_t0) / $tick_hz / $wall_s * 100" 2)"
row "CPU over ${play_seconds} s of play (% of a core)" "$game_cpu" "$floor_cpu" \
    "$(calc "$game_cpu / $floor_cpu")x" "<= 1.25x floor" "$(holds "$game_cpu <= 1.25 * $floor_cpu")"
row "CPU over ${play_seconds} s of play, absolute" "$game_cpu" "$floor_cpu" "-" "< 3%" \
    "$(holds "$game_cpu < 3")"
game_mb="$(calc "$game_kb / 1024" 1)"
floor_mb="$(calc "$floor_kb / 1024" 1)"
row "peak RSS, VmHWM (MiB)" "$game_mb" "$floor_mb" "$(calc "$game_kb / $floor_kb")x" \
    "<= 1.5x floor" "$(holds "$game_kb <= 1.5 * $floor_kb")"
row "peak RSS, absolute (MiB)" "$game_mb" "$floor_mb" "-" "< 20" "$(holds "$game_mb < 20")"
bare_mb="$(calc "$bare_kb / 1024" 1)"
row "peak RSS beside the bare SDL loop (MiB)" "$game_mb" "$bare_mb" "$(calc "$game_kb / $bare_kb")x" \
    "<= 1.15x bare" "$(holds "$game_kb <= 1.15 * $bare_kb")"
# The game may map what reading its sheets and running C++ take beyond the floor, nothing else.
extra_libs="$(comm -23 "$work/game.libs" "$work/floor.libs" |
    grep -Ev '^(libpng[0-9]*\.so|libz\.so|libstdc\+\+\.so|libgcc_s\.so)' | tr '\n' ' ')"
extra_count="$(wc -w <<<"$extra_libs")"
row "shared libraries beyond the floor's" "$extra_count" "-" "-" "= 0" \
    "$(holds "$extra_count == 0")"
row "start-up, exec to first frame (ms, median)" "$start_game" "$start_floor" \
    "$(calc "$start_game / $start_floor")x" "<= 1.5x floor" \
    "$(holds "$start_game <= 1.5 * $start_floor")"
row "start-up, absolute (ms)" "$start_game" "$start_floor" "-" "<= 60" \
    "$(holds "$start_game <= 60")"

# Pacing: the periods between the frames shown in the measured stretch.
refresh="$(cut -d' ' -f2 "$work/play-game.first")"
period="$(calc "($refresh > 0 && 1000 / $refresh > 16) ? 1000 / $refresh : 16" 2)"
periods() {
    awk -v t0="$t0" -v t1="$t1" '$1 >= t0 && $1 <= t1 { if (seen) printf "%.4f\n", ($1 - last) / 1000;
        last = $1; seen = 1 }' "$1"
}
game_median="$(periods "$work/play-game" | median)"
floor_median="$(periods "$work/play-floor" | median)"
game_p99="$(periods "$work/play-game" | percentile 99)"
floor_p99="$(periods "$work/play-floor" | percentile 99)"
row "pacing: median frame period (ms)" "$(calc "$game_median")" "$(calc "$floor_median")" "-" \
    "$period +- 0.5" "$(holds "$game_median - $period <= 0.5 && $period - $game_median <= 0.5")"
row "pacing: 99th percentile frame period (ms)" "$(calc "$game_p99")" "$(calc "$floor_p99")" "-" \
    "$period +- 2.0" "$(holds "$game_p99 - $period <= 2 && $period - $game_p99 <= 2")"
# Without the keys reaching it the game would have stood on its title screen all along.
took=0
[ "$work/game/vorn.dat" -nt "$work/game.started" ] && took=1
row "the game took the keys (a round ended)" "$([ $took = 1 ] && echo yes || echo no)" "-" "-" \
    "yes" "$took"

# ---- Scaled up, in a window manager --------------------------------------------------------

echo "== the game alone at 1x, 2x and full screen, $play_seconds s of play each"
# A screen large enough for a 1280x800 client, and a window manager on it, which resizes the
# window and takes it to full screen as on a desktop (without one, nothing would honour the
# full-screen request). The rows above keep their display without one, as before.
big_screen=1920x1200
x_start "${big_screen}x24"
display_c="${DISPLAY#:}"
wm_start
client_size() { DISPLAY=":$display_c" window_size "$1"; }
focused_on() { [ "$(DISPLAY=":$display_c" focused_window)" = "$1" ]; }
sized() { [ "$(client_size "$1")" = "$2" ]; }

# scaled_play NAME SIZE: a fresh game on the big screen, its client area brought to SIZE
# (640x400 as it opens, a larger size by resizing, or full for F11), then played for the
# measured stretch; sets scaled_cpu and scaled_kb, or leaves them empty when the window never
# got that size or no round ended (the keys did not reach the game).
scaled_play() {
    scaled_cpu=""
    scaled_kb=""
    launch game "$display_c" "$run/brakka" "$work/scaled-$1"
    local pid=$launched win want="$2" t0 t1 c0 c1
    if ! wait_first "$work/scaled-$1"; then
        stop "$pid"
        return
    fi
    win="$(DISPLAY=":$display_c" xdotool search --sync --name '^Brakka Vornathrix$' | head -n 1)"
    # The window manager gives a new window the focus; the keys below need it.
    within 10 focused_on "$win"
    case "$2" in
        640x400) ;;
        full)
            want="$big_screen"
            DISPLAY=":$display_c" xdotool key F11
            ;;
        *) DISPLAY=":$display_c" xdotool windowsize "$win" "${2%x*}" "${2#*x}" ;;
    esac
    within 10 sized "$win" "$want"
    echo "   $1: client area $(client_size "$win"), wanted $want"
    if [ "$(client_size "$win")" = "$want" ]; then
        touch "$work/scaled-$1.started"
        player "$display_c" >/dev/null 2>&1 &
        local player_pid=$!
        pids+=("$player_pid")
        sleep 1
        t0="${EPOCHREALTIME/./}"
        c0="$(cpu_ticks "$pid")"
        sleep "$play_seconds"
        t1="${EPOCHREALTIME/./}"
        if [ -e "/proc/$pid/stat" ] && [ "$work/game/vorn.dat" -nt "$work/scaled-$1.started" ]; then
            c1="$(cpu_ticks "$pid")"
            scaled_cpu="$(calc "($c1 - $c0) / $tick_hz / (($t1 - $t0) / 1000000) * 100" 2)"
            scaled_kb="$(peak_kb "$pid")"
        fi
        stop "$player_pid"
        DISPLAY=":$display_c" xdotool keyup z Up Down Left Right s 2>/dev/null
    fi
    stop "$pid"
}
scaled_play 1x 640x400
cpu_1x="$scaled_cpu"
kb_1x="$scaled_kb"
scaled_play 2x 1280x800
cpu_2x="$scaled_cpu"
kb_2x="$scaled_kb"
scaled_play full full
cpu_full="$scaled_cpu"
kb_full="$scaled_kb"
mb() { [ -n "$1" ] && calc "$1 / 1024" 1 || echo "-"; }
times_1x() { [ -n "$1" ] && [ -n "$cpu_1x" ] && echo "$(calc "$1 / $cpu_1x")x" || echo "-"; }
row "scaled: CPU at 1x, 640x400 (% of a core)" "${cpu_1x:--}" "-" "-" "-" \
    "$([ -n "$cpu_1x" ] && echo - || echo 0)"
row "scaled: CPU at 2x, 1280x800 (% of a core)" "${cpu_2x:--}" "-" "$(times_1x "$cpu_2x")" \
    "<= 1.5x 1x" "$(holds "$cpu_2x <= 1.5 * $cpu_1x")"
row "scaled: CPU full screen, $big_screen 3x (%)" "${cpu_full:--}" "-" "$(times_1x "$cpu_full")" \
    "-" "$([ -n "$cpu_full" ] && echo - || echo 0)"
row "scaled: peak RSS at 1x (MiB)" "$(mb "$kb_1x")" "-" "-" "-" "$([ -n "$kb_1x" ] && echo - || echo 0)"
row "scaled: peak RSS at 2x (MiB)" "$(mb "$kb_2x")" "-" "-" "-" "$([ -n "$kb_2x" ] && echo - || echo 0)"
row "scaled: peak RSS full screen (MiB)" "$(mb "$kb_full")" "-" "-" "-" \
    "$([ -n "$kb_full" ] && echo - || echo 0)"

echo
echo "Per frame: fastest of 9 interleaved repetitions. Window: Xvfb 24-bit, SDL_AUDIODRIVER=$audio,"
echo "display refresh ${refresh} Hz, ${play_seconds} s of play measured over ${wall_s} s of wall time."
echo "Shared libraries mapped: the game $(wc -l <"$work/game.libs"), the floor $(wc -l <"$work/floor.libs");" \
    "beyond the floor's (libpng, zlib, the C++ runtime aside): ${extra_libs:-none}."
echo "The bare SDL loop (bench/bare_loop.cpp): its window, picture, pads and silent sound device as" \
    "the game's, none of the kit; in its row the floor column is the bare loop's."
echo "Scaled: each a fresh game alone on a ${big_screen}x24 Xvfb with openbox, played $play_seconds s;" \
    "ratio to the 1x figure; peak RSS is VmHWM at the stretch's end."
printf '%-46s %9s %9s %7s  %-15s %s\n' figure game floor ratio target result
for line in "${rows[@]}"; do
    echo "$line"
done
echo "bench: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
