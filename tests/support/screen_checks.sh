# Checks on what a real game window shows, shared by the window tests of every platform. Sourced
# after the platform's own common.sh has set $work, $game_pid and the functions shot (FILE) and
# game_running.

note() { echo "$@"; }
fail() {
    echo "FAIL: $*"
    exit 1
}

# wait_game_end SECONDS: true when the game ended in time; its exit status is in game_status.
wait_game_end() {
    local deadline=$((SECONDS + $1))
    while game_running; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
    wait "$game_pid"
    game_status=$?
    game_pid=""
    return 0
}

# crop IN WxH+X+Y OUT
crop() { convert "$1" -crop "$2" +repage "$3"; }

# differing IMAGE_A IMAGE_B: prints how many pixels differ.
differing() {
    local count
    count="$(compare -metric AE "$1" "$2" null: 2>&1)"
    case "$count" in
        '' | *[!0-9.e+]*) fail "compare $1 $2: $count" ;;
    esac
    awk -v n="$count" 'BEGIN { printf "%d\n", n }'
}

# lit_pixels IMAGE: prints how many pixels are not black.
lit_pixels() {
    convert "$1" -fill white +opaque black -format '%[fx:round(mean*w*h)]' info:
}

# wait_picture SECONDS DESCRIPTION TEST...: takes screenshots into $work/now.png until the
# command TEST succeeds on it.
wait_picture() {
    local deadline=$((SECONDS + $1)) what="$2"
    shift 2
    while :; do
        shot "$work/now.png"
        "$@" && return 0
        [ "$SECONDS" -lt "$deadline" ] || fail "no $what within the time allowed"
        sleep 0.1
    done
}
region_is() { # region_is WxH+X+Y REFERENCE: the screenshot's region equals the reference
    crop "$work/now.png" "$1" "$work/region.png"
    [ "$(differing "$work/region.png" "$2")" -eq 0 ]
}
region_is_not() { ! region_is "$@"; }

# bomb_box IMAGE: the box of lit pixels below the aircraft's row and right of the new terrain,
# where only a bomb (or rarely a missile) can be, as "W H X Y", or nothing.
bomb_box() {
    convert "$1" -crop 390x103+250+233 +repage -format '%@' info: 2>/dev/null |
        awk -F'[x+]' '$1 > 0 { print $1, $2, $3 + 250, $4 + 233 }'
}

# watch_bomb_fall SECONDS: with the bomb key held, screenshots until a bomb is seen falling one
# pixel down and one left a frame; says where.
watch_bomb_fall() {
    local fall="" previous="" box x0 y0 x1 y1
    local deadline=$((SECONDS + $1))
    while [ -z "$fall" ] && [ "$SECONDS" -lt "$deadline" ]; do
        shot "$work/bomb.png"
        box="$(bomb_box "$work/bomb.png")"
        if [ -n "$box" ] && [ -n "$previous" ]; then
            read -r _ _ x0 y0 <<<"$previous"
            read -r _ _ x1 y1 <<<"$box"
            if [ "$y1" -gt "$y0" ] && [ $((x0 - x1)) -eq $((y1 - y0)) ]; then
                fall="from $x0,$y0 to $x1,$y1"
            fi
        fi
        previous="$box"
        sleep 0.15
    done
    [ -n "$fall" ] || fail "no bomb seen falling down and to the left (last seen: '${previous}')"
    note "a bomb fell $fall"
}

# round_references: the headless pictures a round's checks compare with, from a replay of the
# title, S, and Down held into the ground: $work/title.png, its start prompt
# title_prompt.png, the aircraft at its start (360,200) craft.png and the game-over prompt
# over_prompt.png. Needs the platform's run_replay.
round_references() {
    run_replay "1 0\n1 0x100\n5 0\n200 0x1\n" --shot "0=$work/title.png" \
        --shot "2=$work/start.png" --shot "206=$work/over.png"
    [ "$(replay_state 1)" = 3 ] && [ "$(replay_state 205)" = 5 ] ||
        fail "the replay did not start a round and end it by the ground as scripted"
    crop "$work/title.png" 176x32+232+304 "$work/title_prompt.png"
    crop "$work/start.png" 48x32+360+200 "$work/craft.png"
    crop "$work/over.png" 176x32+232+352 "$work/over_prompt.png"
    [ "$(lit_pixels "$work/over_prompt.png")" -gt 0 ] ||
        fail "the headless game-over frame has no prompt"
}

replay_state() { awk -v f="$1" '$1 == f { print $2 }' "$replay_dir/trace.txt"; }
file_stamp() { stat -c '%Y %s' "$1"; }

# expect_untouched FILE REFERENCE STAMP [WHEN]: FILE still holds REFERENCE's bytes and still has
# the stamp it had, so it was not even rewritten with the same bytes.
expect_untouched() {
    local name
    name="$(basename "$1")"
    cmp -s "$1" "$2" || fail "$name changed${4:+ $4}"
    [ "$(file_stamp "$1")" = "$3" ] || fail "$name was rewritten${4:+ $4}"
    note "$name untouched${4:+ $4}"
}
