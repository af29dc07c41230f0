#!/usr/bin/env bash
# The game's pace for every backend, beside the page's as it was before the kit kept the
# display's beat: frames a second, the speed against a 60 Hz display and the gaps between frames
# in refreshes on displays of 50 to 240 Hz; then the sequences a real machine gives (a burst of
# presents that return at once, then 144 Hz; a jump from 60 to 144 Hz) for the desktop games,
# the kit pacer's whole table of them, and the CPU the game takes in the background.
# - page: the browser build in headless Chromium on a virtual display (bench/web_pacing.js);
# - Linux and Windows: the game in a real window (Xvfb; Wine in Xvfb) whose present waits for a
#   made-up display on a virtual clock (BRAKKA_FAKE_REFRESH=list:PATH#ROW); the Windows rows
#   need scripts/build-windows.sh --test first (its Wine prefix);
# - no vertical blank (the headless kit; a window without vsync): the 16 ms floor alone;
# - the pacer's table: tests/kit/pacer_test, every row's figures and whether it keeps the rule;
# - the background: the game's own CPU time (the scheduler's count) over 5 s with another window
#   in front, beside a bare sleeper waking every 25 ms as the game's focus wait does.
# Every backend runs the same rows of the pacer's table (tests/support/displays/table.txt) and the pace
# judge (tests/support/pacing/pace_judge.h, the program pace-judge) gives each figure and verdict: 60
# frames a second within 1% from 60 Hz up and one frame a refresh below, over 10 s from 2 s in
# and from 2 s after a change. The last line is "bench: N passed, M failed".
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rates=(50 60 75 90 100 120 144 165 240)
# The page before, as measured (display Hz -> frames a second).
before=(50 60 37.5 45 50 60 48 55 60)
table="$root/tests/support/displays/table.txt"
source "$root/scripts/deps.sh"
source "$root/tests/support/x_session.sh"
scratch_folder pacing-bench
game_pid=""
on_exit 'stop_process "$game_pid"'

echo "== building (Release) in build-bench and build-web"
build="$root/build-bench"
if ! cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRAKKA_BACKEND=sdl \
        -DBRAKKA_TESTS=ON >"$work/build.log" 2>&1 ||
    ! cmake --build "$build" -j 2 --target brakka brakka_headless_pace run_data pacer_test pace-judge \
        >>"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    echo "bench: the build failed" >&2
    exit 1
fi
judge="$build/tests/support/pacing/pace-judge"
if ! bash "$root/scripts/build-web.sh" web_site pace-judge >"$work/web-build.log" 2>&1 ||
    ! ensure_page_driver "$root/build-web/driver" >>"$work/web-build.log" 2>&1; then
    cat "$work/web-build.log" >&2
    echo "bench: the browser build failed" >&2
    exit 1
fi
mkdir -p "$work/game"
cp "$root"/data/vorn* "$work/game/"

declare -A fps gaps verdict
# note_judged BACKEND HZ: the figures of the judge's verdicts in $judged (the fewest frames a
# second and the gaps in refreshes of the first stretch) and whether the row passed.
note_judged() {
    fps[$1,$2]="$(sed -n 's/^frames a second [^:]*: \([0-9.]*\)-.*/\1/p' <<<"$judged" | head -1)"
    gaps[$1,$2]="$(sed -n 's/^gaps [^:]*: \([0-9]*-[0-9]*\) refreshes.*/\1/p' <<<"$judged" | head -1)"
    verdict[$1,$2]="$(grep -qx 'pace: ok' <<<"$judged" && echo PASS || echo FAIL)"
}

echo "== the page on a virtual display"
rows=()
for hz in "${rates[@]}"; do rows+=("${hz}hz"); done
NODE_PATH="$root/build-web/driver/node_modules" node "$root/bench/web_pacing.js" \
    --site "$root/build-web/site" --rows "${rows[*]}" >"$work/page.txt" ||
    echo "the page bench failed" >&2
for hz in "${rates[@]}"; do
    judged="$(sed -n "/^== ${hz}hz\$/,/^pace: /p" "$work/page.txt")"
    note_judged page "$hz"
done

# run_paced BACKEND ROW COMMAND...: the game started by COMMAND in its folder on the row of the
# table until its log holds a refresh for each of the row's virtual seconds at its fastest
# rate, then ended (TERM); the judge's verdicts in $judged.
run_paced() {
    local backend="$1" row="$2" lines
    shift 2
    lines="$("$judge" --refreshes "$table#$row" | grep -c '^[0-9]')"
    log="$work/$backend-$row.log"
    rm -f "$log"
    (cd "$work/game" && BRAKKA_FAKE_REFRESH="$(list_path "$backend" "$table#$row")" \
        BRAKKA_REFRESH_LOG="$(log_path "$backend" "$row")" \
        exec "$@" >"$work/$backend.out" 2>&1) &
    game_pid=$!
    # Without the focus the game stands still: the window manager gives a new window it.
    if within 90 log_holds "$log" "$lines"; then :; else
        echo "   $backend $row: no $lines refreshes" >&2
    fi
    stop_process "$game_pid"
    game_pid=""
    judged="$("$judge" --display "$table#$row" "$log" 2>&1)"
}
# log_path BACKEND NAME: the log's path as the game sees it.
log_path() {
    if [ "$1" = windows ]; then printf 'Z:%s' "$work/$1-$2.log" | tr / '\\'; else echo "$work/$1-$2.log"; fi
}
list_path() {
    if [ "$1" = windows ]; then printf 'list:Z:%s' "$2" | tr / '\\'; else echo "list:$2"; fi
}
# paced BACKEND HZ COMMAND...: the row of a steady HZ.
paced() {
    local backend="$1" hz="$2"
    shift 2
    run_paced "$backend" "${hz}hz" "$@"
    note_judged "$backend" "$hz"
}

sequence_rows=(144hz-after-11-fast-presents 60hz-then-144hz)
declare -A sequences
# sequences BACKEND COMMAND...: the burst, then the jump, each the judge's verdicts.
sequences() {
    local backend="$1" row
    shift
    for row in "${sequence_rows[@]}"; do
        run_paced "$backend" "$row" "$@"
        sequences[$backend,$row]="$judged"
    done
}

declare -A background
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { print s + 0 }'; }
# still_window WINDOW: two pictures of it 0.1 s apart are the same; the 0.1 s is what "still"
# means, and the caller polls it with within.
still_window() {
    local a="$work/still_a.png" b="$work/still_b.png"
    import -window "$1" "$a" 2>/dev/null && sleep 0.1 && import -window "$1" "$b" 2>/dev/null &&
        [ "$(compare -metric AE "$a" "$b" null: 2>&1)" = 0 ]
}
# in_background BACKEND LABEL PROCESS_NAME VAR=VALUE COMMAND...: the game's CPU over 5 s with
# another window in front.
in_background() {
    local backend="$1" label="$2" name="$3" setting="$4"
    shift 4
    (cd "$work/game" && env "$setting" "$@" >"$work/$backend-bg.out" 2>&1) &
    game_pid=$!
    local win="" other="" pid=""
    game_up() { win="$(xdotool search --name '^Brakka Vornathrix$' 2>/dev/null | head -1)"; [ -n "$win" ]; }
    if ! within 30 game_up; then
        background[$backend,$label]="no window"; stop_process "$game_pid"; game_pid=""; return
    fi
    xmessage -geometry 300x80+0+0 -name other "another program" &
    local other_pid=$!
    other_up() { other="$(xdotool search --name '^other$' 2>/dev/null | head -1)"; [ -n "$other" ]; }
    within 20 other_up && xdotool windowactivate --sync "$other" 2>/dev/null
    within 10 still_window "$win" || echo "   $backend $label: the picture did not stand still" >&2
    pid="$(pgrep -n -x "$name")"
    perl -e 'select(undef, undef, undef, 0.025) while 1' &
    local sleeper=$! game0 sleeper0 from wall used sleeper_used
    game0="$(cpu_ns "$pid")" sleeper0="$(cpu_ns "$sleeper")" from="$(now_us)"
    sleep 5 # time is what this measures: the CPU over 5 s of the wall clock
    used=$(( $(cpu_ns "$pid") - game0 )) sleeper_used=$(( $(cpu_ns "$sleeper") - sleeper0 ))
    wall=$(( $(now_us) - from ))
    stop_process "$sleeper"
    stop_process "$other_pid"
    stop_process "$game_pid"
    game_pid=""
    background[$backend,$label]="$(awk -v u="$used" -v s="$sleeper_used" -v w="$wall" \
        'BEGIN { printf "%.2f%% %.2f%% %s", u / 10 / w, s / 10 / w, (u - s) / 10 / w <= 1 ? "PASS" : "FAIL" }')"
}

echo "== the Linux window on a made-up display"
x_start
wm_start
for hz in "${rates[@]}"; do
    paced linux "$hz" "$build/run/brakka"
done
sequences linux "$build/run/brakka"
echo "== the Linux window in the background"
in_background linux "surface path" brakka BRAKKA_PRESENT=surface "$build/run/brakka"
in_background linux "vsync path" brakka BRAKKA_PRESENT=vsync "$build/run/brakka"
in_background linux "made-up 60 Hz refresh" brakka BRAKKA_FAKE_REFRESH=60 "$build/run/brakka"

windows="$root/build-windows"
if [ -f "$windows/run/brakka.exe" ] && [ -f "$windows/wineprefix/system.reg" ]; then
    echo "== the Windows game under Wine on a made-up display"
    export WINEPREFIX="$windows/wineprefix" WINEARCH=win64 WINEDEBUG=-all \
        WINEDLLOVERRIDES="mscoree,mshtml="
    on_exit '/usr/lib/wine/wineserver -k 2>/dev/null; /usr/lib/wine/wineserver -w 2>/dev/null'
    /usr/lib/wine/wineserver -p 2>/dev/null || true
    for hz in "${rates[@]}"; do
        paced windows "$hz" /usr/lib/wine/wine64 "$windows/run/brakka.exe"
    done
    sequences windows /usr/lib/wine/wine64 "$windows/run/brakka.exe"
    in_background windows "made-up 60 Hz refresh" brakka.exe BRAKKA_FAKE_REFRESH=60 \
        /usr/lib/wine/wine64 "$windows/run/brakka.exe"
else
    echo "== no Windows build with its Wine prefix: run scripts/build-windows.sh --test first"
fi

echo "== the pacer's table"
"$build/tests/kit/pacer_test" >"$work/pacer.txt" 2>&1
pacer_failed="$(grep -c '^\[  FAILED  \] Displays' "$work/pacer.txt")"

echo "== no vertical blank: the headless kit"
floor="$(cd "$work/game" && "$build/run/brakka_headless_pace")"
for hz in "${rates[@]}"; do
    fps[floor,$hz]="$floor"
    gaps[floor,$hz]="-"
done

passed=0
failed=0
speed() { [ -n "$1" ] && awk -v f="$1" 'BEGIN { printf "%d%%", int(f / 60 * 100 + 0.5) }' || echo -; }
# row LABEL VALUES...
row() {
    local label="$1"
    shift
    printf '%-28s' "$label"
    printf ' %6s' "$@"
    echo
}
echo
row "display Hz" "${rates[@]}"
echo "the page before"
row "  frames a second" "${before[@]}"
speeds=()
for f in "${before[@]}"; do speeds+=("$(speed "$f")"); done
row "  speed against 60 Hz" "${speeds[@]}"
for backend in page linux windows floor; do
    case "$backend" in
        page) name="the page, on a virtual display" ;;
        linux) name="the Linux window, on a made-up display, virtual clock" ;;
        windows) name="the Windows game under Wine, on a made-up display, virtual clock" ;;
        floor) name="no vertical blank (the headless kit): the 16 ms floor" ;;
    esac
    [ "$backend" = windows ] && [ -z "${fps[windows,60]:-}" ] && continue
    values=() speeds=() spans=() verdicts=()
    for hz in "${rates[@]}"; do
        f="${fps[$backend,$hz]:-}"
        values+=("${f:--}")
        speeds+=("$(speed "$f")")
        spans+=("${gaps[$backend,$hz]:--}")
        if [ "$backend" = floor ]; then
            verdicts+=(-)
        elif [ "${verdict[$backend,$hz]:-}" = PASS ]; then
            verdicts+=(PASS)
            passed=$((passed + 1))
        else
            verdicts+=(FAIL)
            failed=$((failed + 1))
        fi
    done
    echo "$name"
    row "  frames a second" "${values[@]}"
    row "  speed against 60 Hz" "${speeds[@]}"
    [ "$backend" != floor ] && row "  gaps in refreshes" "${spans[@]}"
    [ "$backend" != floor ] && row "  60 a second (1%), or Hz" "${verdicts[@]}"
done
echo
echo "the sequences of a real machine, on a made-up display, virtual clock: the judge's verdicts"
for backend in linux windows; do
    for row in "${sequence_rows[@]}"; do
        judged="${sequences[$backend,$row]:-}"
        [ -n "$judged" ] || continue
        echo "  $backend, $row"
        sed 's/^/    /' <<<"$judged"
        if grep -qx 'pace: ok' <<<"$judged"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
    done
done
echo
echo "the pacer's table (tests/kit/pacer_test): each row's figures"
grep '^pacer ' "$work/pacer.txt" | sed 's/^pacer /  /'
echo "  rows breaking the rule: $pacer_failed"
if [ "$pacer_failed" -eq 0 ] && grep -q '^\[  PASSED  \]' "$work/pacer.txt"; then
    passed=$((passed + 1))
else
    failed=$((failed + 1))
fi
echo
echo "in the background, another window in front: the game's CPU over 5 s"
printf '  %-8s %-24s %8s %14s  %s\n' backend path game "bare sleeper" "game - sleeper <= 1%"
for key in "linux,surface path" "linux,vsync path" "linux,made-up 60 Hz refresh" \
    "windows,made-up 60 Hz refresh"; do
    line="${background[$key]:-}"
    [ -n "$line" ] || continue
    read -r game sleeper result <<<"$line"
    printf '  %-8s %-24s %8s %14s  %s\n' "${key%%,*}" "${key#*,}" "$game" "$sleeper" "${result:-FAIL}"
    if [ "${result:-}" = PASS ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
echo "bench: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
