#!/usr/bin/env bash
# The installer as a player runs it, silently, under Wine: the files in the player's own
# programs folder, the shortcuts and the entry in the list of installed apps as Windows reads
# them, the game started as its shortcut starts it writing vorn.dat there; the same version and
# the next one installed over it keeping vorn.dat; the uninstaller taking everything but vorn.dat.
# Run in the X server, Wine prefix and kept-alive server of scripts/build-windows.sh.
# usage: installer.sh SETUP VERSION NEXT_SETUP NEXT_VERSION ZIP WINE64 TOOLS_DIR
set -uo pipefail
setup="$1" version="$2" next_setup="$3" next_version="$4" zip="$5" wine64="$6" tools="$7"
source "$(dirname "${BASH_SOURCE[0]}")/../../support/screen_checks.sh"
x_require
[ -n "${WINEPREFIX:-}" ] || fail "no WINEPREFIX"
xdotool keyup s Down Escape 2>/dev/null
scratch_folder install

key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\BrakkaVornathrix'
game_files=(brakka.exe vorn01.png vorn02.png vorn11.wav vorn12.wav vorn13.wav vorn14.wav
    README.txt)

# Windows' own answer, without the carriage return.
win() { timeout 60 "$wine64" "$@" 2>/dev/null | tr -d '\r'; }
unix_path() { win winepath -u "$1"; }

# read_entry: the uninstall entry's values as the registry has them now, for reg_value NAME,
# which prints one (false when there is none).
read_entry() { win reg query "$key" >"$work/entry.txt"; }
reg_value() {
    awk -v name="$1" '$1 == name {
        sub(/^[ \t]*[^ \t]+[ \t]+[^ \t]+[ \t]+/, ""); print; found = 1 } END { exit !found }' \
        "$work/entry.txt"
}
entry_present() { win reg query "$key" >/dev/null; }
# The replay file type: .rep names it, it opens replays with the game.
replay_type='HKCU\Software\Classes\BrakkaVornathrix.Replay'
replay_ext='HKCU\Software\Classes\.rep'
replay_type_present() { win reg query "$replay_type" >/dev/null || win reg query "$replay_ext" >/dev/null; }

# The folders of this prefix's user, as the installer finds them.
local_data="$(win cmd /c echo %LOCALAPPDATA%)"
profile="$(win cmd /c echo %USERPROFILE%)"
roaming="$(win cmd /c echo %APPDATA%)"
install_win="$local_data\\Programs\\Brakka Vornathrix"
start_lnk_win="$roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Brakka Vornathrix.lnk"
desktop_lnk_win="$profile\\Desktop\\Brakka Vornathrix.lnk"
install_dir="$(unix_path "$install_win")"
start_lnk="$(unix_path "$start_lnk_win")"
desktop_lnk="$(unix_path "$desktop_lnk_win")"
[ -n "$install_dir" ] && [ -n "$start_lnk" ] && [ -n "$desktop_lnk" ] ||
    fail "Wine gives no user folders ('$local_data', '$profile', '$roaming')"
case "$install_dir$desktop_lnk" in
    "$WINEPREFIX"/*"$WINEPREFIX"/*) ;;
    *) fail "the user's folders lie outside the prefix: $install_dir, $desktop_lnk" ;;
esac

# Nothing left of an earlier run: no install, no shortcut, no entry.
remove_install() {
    rm -rf "$install_dir" "$start_lnk" "$desktop_lnk"
    win reg delete "$key" /f >/dev/null
    win reg delete "$replay_type" /f >/dev/null
    win reg delete "$replay_ext" /f >/dev/null
}
on_exit remove_install
on_exit 'stop_process "$game_pid"'
remove_install
(cd "$work" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
shipped="$work/brakka-vornathrix"

# install SETUP: a silent install, as from a script: /S, and done when the installer ends.
install() {
    local status=0
    timeout 120 "$wine64" "$1" /S >"$work/setup.out" 2>&1 || status=$?
    [ "$status" -eq 0 ] || fail "$(basename "$1") /S ended with status $status: $(cat "$work/setup.out")"
}

# expect_entry VERSION: the entry in the list of installed apps, as Windows reads it.
expect_entry() {
    local name want got
    read_entry || fail "no uninstall entry $key"
    local -A wanted=(
        [DisplayName]="Brakka Vornathrix"
        [DisplayVersion]="$1"
        [Publisher]="Brakka Vornathrix team"
        [DisplayIcon]="$install_win\\brakka.exe,0"
        [InstallLocation]="$install_win"
        [UninstallString]="\"$install_win\\uninstall.exe\""
        [QuietUninstallString]="\"$install_win\\uninstall.exe\" /S"
        [NoModify]=0x1
        [NoRepair]=0x1
    )
    for name in "${!wanted[@]}"; do
        want="${wanted[$name]}"
        got="$(reg_value "$name")" || fail "the uninstall entry has no $name"
        [ "$got" = "$want" ] || fail "the uninstall entry's $name is '$got', want '$want'"
    done
    # The size in KiB that the list shows: the installed files', rounded up.
    got="$(reg_value EstimatedSize)" || fail "the uninstall entry has no EstimatedSize"
    want=$((($(find "$install_dir" -type f -printf '%s\n' | awk '{ n += $1 } END { print n }') + 1023) / 1024))
    [ $((got)) -eq "$want" ] ||
        fail "EstimatedSize is $((got)) KiB, the installed files are $want KiB"
    note "uninstall entry: version $1, publisher, icon, size $((got)) KiB, quiet uninstall, no modify or repair"
}

# expect_files: the game's files as the zip has them, the uninstaller beside them.
expect_files() {
    local f
    for f in "${game_files[@]}"; do
        cmp -s "$install_dir/$f" "$shipped/$f" || fail "$install_win\\$f is not the zip's $f"
    done
    [ -f "$install_dir/uninstall.exe" ] || fail "no uninstall.exe in $install_win"
    [ "$(stat -c %s "$install_dir/vorn.dat")" -eq 8 ] || fail "vorn.dat is not 8 bytes"
}

# expect_shortcut LNK_UNIX: it starts brakka.exe in the installed folder.
expect_shortcut() {
    [ -f "$1" ] || fail "no shortcut $1"
    win "$tools/shortcut_info.exe" "$(winepath_of "$1")" >"$work/lnk.txt" ||
        fail "cannot read the shortcut $1"
    target="$(sed -n 's/^target //p' "$work/lnk.txt")"
    folder="$(sed -n 's/^folder //p' "$work/lnk.txt")"
    [ "$target" = "$install_win\\brakka.exe" ] ||
        fail "$(basename "$1") starts '$target', want '$install_win\\brakka.exe'"
    [ "$folder" = "$install_win" ] ||
        fail "$(basename "$1") starts in '$folder', want '$install_win'"
}
winepath_of() { printf 'Z:%s' "$1" | tr / '\\'; }

# The first install.
install "$setup"
expect_files
cmp -s "$install_dir/vorn.dat" "$shipped/vorn.dat" || fail "the first install has not the shipped vorn.dat"
note "installed into $install_win: ${#game_files[@]} files as in the zip, the shipped vorn.dat, uninstall.exe"
expect_shortcut "$desktop_lnk"
expect_shortcut "$start_lnk"
note "Start-menu and desktop shortcuts start $target in $folder"
expect_entry "$version"

# The game as the Start-menu shortcut starts it: its target, in its working folder.
touch -d '2001-01-01 00:00' "$install_dir/vorn.dat"
stamp_before="$(file_stamp "$install_dir/vorn.dat")"
game_dir="$(unix_path "$folder")"
launch_game() { exec timeout 120 "$wine64" "$target"; }
game_window_pid() { :; }  # Wine's window carries no pid the test knows
start_game
# The game stands still without the focus: a window that came up behind is brought to the
# front, as a player would click it.
focused_or_raised() {
    game_window_focused && return 0
    [ -z "$win" ] || xdotool windowactivate "$win" 2>/dev/null
    return 1
}
wait_for 30 "focused window \"Brakka Vornathrix\"" focused_or_raised
# S starts a round and Down flies the aircraft into the ground, which ends it; both are held
# until then, so that a frame late on a busy machine still sees them.
key_down s Down
vorn_rewritten() {
    seen="vorn.dat stamp $(file_stamp "$install_dir/vorn.dat")"
    [ "$(file_stamp "$install_dir/vorn.dat")" != "$stamp_before" ]
}
wait_for 30 "vorn.dat rewritten in $install_win at the round's end" vorn_rewritten
key_up s Down
size="$(stat -c %s "$install_dir/vorn.dat")"
[ "$size" -eq 8 ] || fail "the round wrote a vorn.dat of $size bytes"
end_game_with 10 Escape || fail "the game still runs 10 s after Escape"
[ "$game_status" -eq 0 ] || fail "the game ended with status $game_status: $(cat "$work/game.err")"
note "the game from the shortcut played a round and wrote vorn.dat in $install_win"

# A high score of 1234 from the player's rounds, which no install may touch.
printf '\xd2\x04\x00\x00\x0a\x00\x00\x00' >"$install_dir/vorn.dat"
cp "$install_dir/vorn.dat" "$work/player.dat"
stamp="$(file_stamp "$install_dir/vorn.dat")"

install "$setup"
expect_files
expect_untouched "$install_dir/vorn.dat" "$work/player.dat" "$stamp" "by installing $version again"
expect_entry "$version"

install "$next_setup"
expect_files
expect_untouched "$install_dir/vorn.dat" "$work/player.dat" "$stamp" "by installing $next_version over $version"
expect_entry "$next_version"
expect_shortcut "$start_lnk"

win reg query "$replay_ext" /ve | grep -q 'BrakkaVornathrix.Replay' ||
    fail ".rep does not name the game's replay type: $(win reg query "$replay_ext" /ve)"
opens="$(win reg query "$replay_type\\shell\\open\\command" /ve)"
grep -qF 'brakka.exe" "%1"' <<<"$opens" || fail "replays do not open with the game: $opens"
note "a .rep file opens with the game"

# A silent uninstall as Windows starts it: the entry's QuietUninstallString. The uninstaller
# goes on from a copy of itself and the first process ends at once: wait for what it removes.
read_entry || fail "no uninstall entry $key"
quiet="$(reg_value QuietUninstallString)"
uninstaller="$(sed -n 's/^"\(.*\)" \/S$/\1/p' <<<"$quiet")"
[ -n "$uninstaller" ] || fail "QuietUninstallString '$quiet' is not '\"PROGRAM\" /S'"
status=0
timeout 60 "$wine64" "$uninstaller" /S >"$work/uninstall.out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the uninstaller ended with status $status: $(cat "$work/uninstall.out")"
uninstalled() {
    local f
    seen="left: $(ls -A "$install_dir" 2>/dev/null | tr '\n' ' ')"
    for f in "${game_files[@]}" uninstall.exe; do
        [ ! -e "$install_dir/$f" ] || return 1
    done
    [ ! -e "$start_lnk" ] && [ ! -e "$desktop_lnk" ] && ! entry_present && ! replay_type_present
}
wait_for 30 "uninstall (program files, shortcuts, entry and replay type gone)" uninstalled
expect_untouched "$install_dir/vorn.dat" "$work/player.dat" "$stamp" "by the silent uninstall"
left="$(ls -A "$install_dir")"
[ "$left" = vorn.dat ] || fail "the uninstall left '$left' in $install_win, want only vorn.dat"
note "uninstalled: program files, both shortcuts, the entry and the replay type gone, vorn.dat kept"
echo "PASS"
