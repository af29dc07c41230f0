# shellcheck shell=bash
# The game in a real window, shared by the window tests of every platform: its scratch folders,
# starting and ending it, and checks on what its window shows against the game on the headless
# kit. Sourced by the platform's own common.sh, which sets $game_dir's files and provides
# launch_game (runs the game in the foreground, in $game_dir), game_window_pid (the pid its
# window carries, or nothing) and run_replay.
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"

game_pid=""
game_status=""
win=""

# game_folders NAME: $work, with $game_dir for the game and $replay_dir for the headless replay,
# each to get its own copy of the data files, so that a round ended in the replay cannot touch
# the game's high-score file.
game_folders() {
    scratch_folder "$1"
    game_dir="$work/game"
    replay_dir="$work/replay"
    mkdir -p "$game_dir" "$replay_dir"
    on_exit 'stop_process "$game_pid"'
}

# start_game [VAR=VALUE...]: starts the game in its folder with extra environment; its output
# goes to $work/game.out and game.err.
start_game() {
    (cd "$game_dir" && launch_game "$@" >"$work/game.out" 2>"$work/game.err") &
    game_pid=$!
}

game_running() { [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; }

# wait_window SECONDS: sets win to the game's mapped window once it has the input focus (the game
# stands still without it).
wait_window() { wait_for "$1" "focused window \"Brakka Vornathrix\"" game_window_focused; }
game_window_focused() {
    game_running || fail "the game ended before its window was up: $(cat "$work/game.err")"
    win="$(find_window 'Brakka Vornathrix' "$(game_window_pid)")"
    seen="window '$win', focus on '$(focused_window)'"
    [ -n "$win" ] && [ "$(focused_window)" = "$win" ]
}

# wait_game_end SECONDS: true when the game ended in time; its exit status is in game_status.
wait_game_end() {
    within "$1" x_gone "$game_pid" || return 1
    wait "$game_pid"
    game_status=$?
    game_pid=""
}

# end_game_with SECONDS KEY...: holds the keys until the game has ended (wait_game_end), then
# lets them go; false when it still runs after SECONDS. A tap could fall between two frames.
end_game_with() {
    local limit="$1" ended=0
    shift
    key_down "$@"
    wait_game_end "$limit" || ended=1
    key_up "$@"
    return "$ended"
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

# wait_picture SECONDS DESCRIPTION TEST...: takes screenshots of the game's window into
# $work/now.png until the command TEST succeeds on it.
wait_picture() {
    local limit="$1" what="$2"
    shift 2
    wait_for "$limit" "$what" x_picture_shows "$@"
}
x_picture_shows() {
    shot "$work/now.png"
    "$@"
}
# press_until SECONDS WHAT KEY TEST...: holds KEY down until the picture TEST shows, then lets it
# go. The game reads keys as levels once a frame, so a tap can fall between two frames of a busy
# machine; a key held until its effect is seen cannot.
press_until() {
    local limit="$1" what="$2" key="$3"
    shift 3
    key_down "$key"
    wait_picture "$limit" "$what" "$@"
    key_up "$key"
}
region_is() { # region_is WxH+X+Y REFERENCE: the screenshot's region equals the reference
    crop "$work/now.png" "$1" "$work/region.png"
    [ "$(differing "$work/region.png" "$2")" -eq 0 ]
}
region_is_not() { ! region_is "$@"; }

# bomb_boxes IMAGE: each lit shape below the aircraft's row and right of the new terrain, where
# a bomb falls (and now and then a missile or an enemy passes), as "W H X Y" lines.
bomb_boxes() {
    convert "$1" -crop 390x103+250+233 +repage -threshold 0 \
        -define connected-components:verbose=true -define connected-components:area-threshold=1 \
        -connected-components 8 null: 2>/dev/null |
        awk '/srgb\(255,255,255\)/ { split($2, b, /[x+]/); print b[1], b[2], b[3] + 250, b[4] + 233 }'
}

# watch_bomb_fall SECONDS: with the bomb key held, takes pairs of screenshots a few frames apart
# until a bomb is seen falling down and to the left between the two, as many pixels each way;
# says where. Each shape is held against each of the same size in the other picture, so a
# missile, an enemy or the terrain in the picture does not hide the bomb.
watch_bomb_fall() {
    wait_for "$1" "bomb seen falling down and to the left" x_bomb_fell
    note "a bomb fell $bomb_fall"
}
x_bomb_fell() {
    local before after
    shot_pair "$work/bomb_a.png" "$work/bomb_b.png"
    before="$(bomb_boxes "$work/bomb_a.png")"
    after="$(bomb_boxes "$work/bomb_b.png")"
    seen="'$(echo $before)' then '$(echo $after)'"
    bomb_fall="$(printf '%s\n' "$before" | awk -v now="$after" 'NF == 4 {
        n = split(now, line, "\n")
        for (i = 1; i <= n; i++) {
            split(line[i], b, " ")
            if (b[1] == $1 && b[2] == $2 && b[4] > $4 && $3 - b[3] == b[4] - $4) {
                printf "from %d,%d to %d,%d\n", $3, $4, b[3], b[4]
                exit
            }
        }
    }')"
    [ -n "$bomb_fall" ]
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

# return_closes_box: Return on the "MESSAGE" box $box, which has the focus, ends the game within
# 10 s with a failure status, and the box goes with it. The window tree names the box by its caption, where xdotool
# may not list it.
return_closes_box() {
    win="$box"
    press Return
    wait_game_end 10 || fail "the game still runs 10 s after Return on the box (focus on" \
        "$(focused_window), box $(xwininfo -id "$box" 2>/dev/null | awk '/Map State/ { print $3 }'))"
    ! xwininfo -root -tree | grep -q '"MESSAGE":' || fail "the box is still on the screen"
    note "Return closed the box; the game ended with status $game_status"
    [ "$game_status" -ne 0 ] || fail "a failed load ended with status 0"
}

# play_round_to_end STAMP [CLOCK]: from the title, a round played with real keys to its end. S
# starts it; Right and Z held fly the aircraft to the right bound of its box (x 520) as bombs
# drop; Down held steers it into the ground and the game-over prompt appears. vorn.dat, whose
# stamp was STAMP, is rewritten with 8 bytes. With CLOCK, a command that prints the time,
# $round_start and $round_over are its readings just before S and at the game-over prompt.
play_round_to_end() {
    local clock="${2:-}" stamp_after
    round_start="" round_over=""
    [ -z "$clock" ] || round_start="$("$clock")"
    press_until 20 "round with the aircraft at its start" s region_is 48x32+360+200 "$work/craft.png"
    region_is_not 176x32+232+304 "$work/title_prompt.png" || fail "the title prompt stays in the round"
    note "S started a round; the aircraft is at 360,200"

    key_down Right
    key_down z
    watch_bomb_fall 30
    wait_picture 20 "aircraft at the right bound 520,200" region_is 48x32+520+200 "$work/craft.png"
    region_is_not 48x32+360+200 "$work/craft.png" || fail "the aircraft is still drawn at its start"
    note "the aircraft flew from 360,200 to 520,200"

    # From y 200 the aircraft meets the ground in under two seconds.
    key_up Right
    key_up z
    key_down Down
    wait_picture 20 "game-over prompt" region_is 176x32+232+352 "$work/over_prompt.png"
    [ -z "$clock" ] || round_over="$("$clock")"
    key_up Down
    note "game-over prompt shown, equal to the headless game-over frame's"
    stamp_after="$(file_stamp "$game_dir/vorn.dat")"
    note "vorn.dat (mtime size) before: $1, after: $stamp_after"
    [ "$stamp_after" != "$1" ] || fail "vorn.dat was not rewritten at the round's end"
    [ "$(stat -c %s "$game_dir/vorn.dat")" -eq 8 ] || fail "vorn.dat is not 8 bytes"
}

# expect_untouched FILE REFERENCE STAMP [WHEN]: FILE still holds REFERENCE's bytes and still has
# the stamp it had, so it was not even rewritten with the same bytes.
expect_untouched() {
    local name
    name="$(basename "$1")"
    cmp -s "$1" "$2" || fail "$name changed${4:+ $4}"
    [ "$(file_stamp "$1")" = "$3" ] || fail "$name was rewritten${4:+ $4}"
    note "$name untouched${4:+ $4}"
}

# sound_capture FILE RATE CHANNELS: where the game's sound is written as raw 16-bit samples, for
# capture_seconds and wait_capture.
sound_capture() {
    capture="$1"
    capture_rate="$2"
    capture_channels="$3"
}
# capture_seconds: how much sound has been written so far, which is the capture's own clock for
# when something happened.
capture_seconds() {
    awk -v b="$(stat -c %s "$capture" 2>/dev/null || echo 0)" \
        -v r="$((capture_rate * capture_channels * 2))" 'BEGIN { printf "%.2f", b / r }'
}
# wait_capture SECONDS LIMIT: until that much sound has been written, within LIMIT seconds.
wait_capture() { wait_for "$2" "$1 s of sound in the capture" x_captured "$1"; }
x_captured() {
    seen="$(capture_seconds) s"
    awk -v now="$(capture_seconds)" -v t="$1" 'BEGIN { exit !(now >= t) }'
}
