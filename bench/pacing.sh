#!/usr/bin/env bash
# The game's pace for every backend, beside the page's as it was before the kit kept the
# display's beat: frames a second, the speed against a 60 Hz display and the gaps between frames
# in refreshes on displays of 50 to 240 Hz; then the sequences a real machine gives (a burst of
# presents that return at once, then 144 Hz; a jump from 60 to 144 Hz) for the desktop games,
# the kit pacer's whole table of them, and the CPU the game takes in the background.
# - page: the browser build in headless Chromium on a virtual display (bench/web_pacing.js);
# - Linux and Windows: the game in a real window (Xvfb; Wine in Xvfb) whose present waits for a
#   made-up display on a virtual clock (BRAKKA_FAKE_REFRESH=HZ/virtual or list:PATH), its
#   refresh log read by tests/pacing/refresh_figures.awk, which also gives each verdict; the
#   Windows rows need scripts/build-windows.sh --test first (its Wine prefix);
# - no vertical blank (the headless kit; a window without vsync): the 16 ms floor alone;
# - the pacer's table: tests/kit/pacer_test, every row's figures and whether it keeps the rule;
# - the background: the game's own CPU time (the scheduler's count) over 5 s with another window
#   in front, beside a bare sleeper waking every 25 ms as the game's focus wait does.
# Each rate measured over 10 virtual seconds after half a second's settling; a sequence over
# 10 s from 2 s after its change. A row passes at 60 frames a second within 1% from 60 Hz up and
# one frame a refresh below. The last line is "bench: N passed, M failed".
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rates=(50 60 75 90 100 120 144 165 240)
# The page before, as measured (display Hz -> frames a second).
before=(50 60 37.5 45 50 60 48 55 60)
figures_awk="$root/tests/pacing/refresh_figures.awk"
source "$root/scripts/deps.sh"
source "$root/tests/support/x_session.sh"
scratch_folder pacing-bench
game_pid=""
on_exit 'stop_process "$game_pid"'

echo "== building (Release) in build-bench and build-web"
build="$root/build-bench"
if ! cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRAKKA_BACKEND=sdl \
        -DBRAKKA_TESTS=ON >"$work/build.log" 2>&1 ||
    ! cmake --build "$build" -j 2 --target brakka brakka_headless_pace run_data pacer_test \
        >>"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    echo "bench: the build failed" >&2
    exit 1
fi
if ! bash "$root/scripts/build-web.sh" web_site >"$work/web-build.log" 2>&1 ||
    ! ensure_page_driver "$root/build-web/driver" >>"$work/web-build.log" 2>&1; then
    cat "$work/web-build.log" >&2
    echo "bench: the browser build failed" >&2
    exit 1
fi
mkdir -p "$work/game"
cp "$root"/data/vorn* "$work/game/"

declare -A fps gaps verdict
# note_figures BACKEND HZ FPS SHORTEST LONGEST MOST SHORTEST_MS LONGEST_MS VERDICT...
note_figures() {
    fps[$1,$2]="$3"
    gaps[$1,$2]="$4-$5"
    local rest="${*:9}"
    verdict[$1,$2]="$([ "$rest" = ok ] && echo PASS || echo FAIL)"
}

echo "== the page on a virtual display"
NODE_PATH="$root/build-web/driver/node_modules" node "$root/bench/web_pacing.js" \
    --site "$root/build-web/site" --chromium "$(command -v chromium)" --rates "${rates[*]}" \
    >"$work/page.txt" || echo "the page bench failed" >&2
while read -r hz f shortest longest most; do
    note_figures page "$hz" "$f" "$shortest" "$longest" "$most" - - \
        "$(awk -v fps="$f" -v shortest="$shortest" -v longest="$longest" -v most="$most" \
            -v hz="$hz" -v even=1 -f "$figures_awk")"
done <"$work/page.txt"

log_holds() { [ -f "$1" ] && [ "$(wc -l <"$1")" -ge "$2" ]; }
# run_paced BACKEND NAME FAKE LOG_PATH_FOR_GAME LINES COMMAND...: the game started by COMMAND in
# its folder on BRAKKA_FAKE_REFRESH=FAKE until its log holds LINES lines, then ended (TERM).
run_paced() {
    local backend="$1" name="$2" fake="$3" game_log="$4" lines="$5"
    shift 5
    log="$work/$backend-$name.log"
    rm -f "$log"
    (cd "$work/game" && BRAKKA_FAKE_REFRESH="$fake" BRAKKA_REFRESH_LOG="$game_log" \
        exec "$@" >"$work/$backend.out" 2>&1) &
    game_pid=$!
    # Without the focus the game stands still: the window manager gives a new window it.
    if within 90 log_holds "$log" "$lines"; then :; else
        echo "   $backend $name: no $lines refreshes" >&2
    fi
    stop_process "$game_pid"
    game_pid=""
}
# log_path BACKEND NAME: the log's path as the game sees it.
log_path() {
    if [ "$1" = windows ]; then printf 'Z:%s' "$work/$1-$2.log" | tr / '\\'; else echo "$work/$1-$2.log"; fi
}
list_path() {
    if [ "$1" = windows ]; then printf 'list:Z:%s' "$2" | tr / '\\'; else echo "list:$2"; fi
}
# paced BACKEND HZ COMMAND...: a steady made-up HZ refresh, 11 virtual seconds.
paced() {
    local backend="$1" hz="$2"
    shift 2
    run_paced "$backend" "$hz" "$hz/virtual" "$(log_path "$backend" "$hz")" $((11 * hz)) "$@"
    local figures
    figures="$(awk -v hz="$hz" -v even=1 -f "$figures_awk" "$log" 2>/dev/null)" || return
    # shellcheck disable=SC2086
    note_figures "$backend" "$hz" $figures
}

printf 'fast 11\n6.944444 x 100000\n' >"$work/burst.txt"
printf '16.666667 x 720\n6.944444 x 100000\n' >"$work/jump.txt"
declare -A sequences
# sequence_row BACKEND LABEL SETTLE SECONDS HZ: a row of the sequences' table from $log.
sequence_row() {
    local figures
    figures="$(awk -v settle="$3" -v seconds="$4" -v hz="$5" -v even=1 -f "$figures_awk" "$log" \
        2>/dev/null)" || figures="- - - - - - no frames"
    sequences[$1,$2]="$figures"
}
# sequences BACKEND COMMAND...: the burst, then the jump.
sequences() {
    local backend="$1"
    shift
    run_paced "$backend" burst "$(list_path "$backend" "$work/burst.txt")" \
        "$(log_path "$backend" burst)" 1700 "$@"
    sequence_row "$backend" "11 at once, then 144 Hz (2-12 s)" 2 10 144
    run_paced "$backend" jump "$(list_path "$backend" "$work/jump.txt")" \
        "$(log_path "$backend" jump)" 2500 "$@"
    sequence_row "$backend" "60 Hz before the jump (2-11.5 s)" 2 9.5 60
    sequence_row "$backend" "144 Hz after it (14-24 s)" 14 10 144
    sequence_row "$backend" "across the jump (11.5-14 s)" 11.5 2.5 0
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
echo "the sequences of a real machine, on a made-up display, virtual clock"
printf '  %-36s %-8s %7s %6s %10s %6s  %s\n' "" backend "frames/s" gaps "ms" most verdict
for backend in linux windows; do
    for label in "11 at once, then 144 Hz (2-12 s)" "60 Hz before the jump (2-11.5 s)" \
        "144 Hz after it (14-24 s)" "across the jump (11.5-14 s)"; do
        line="${sequences[$backend,$label]:-}"
        [ -n "$line" ] || continue
        read -r f shortest longest most shortest_ms longest_ms rest <<<"$line"
        if [ "$label" = "across the jump (11.5-14 s)" ]; then
            # No freeze: no gap longer than a 60 Hz frame and a 144 Hz refresh.
            rest="$(awk -v v="$longest_ms" 'BEGIN { print v <= 1000 / 60 + 1000 / 144 + 0.1 ? "ok" : "a freeze" }')"
            f="-"
        fi
        printf '  %-36s %-8s %7s %6s %10s %6s  %s\n' "$label" "$backend" "$f" \
            "$shortest-$longest" "$shortest_ms-$longest_ms" "$most" "$rest"
        if [ "$rest" = ok ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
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
