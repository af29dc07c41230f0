#!/usr/bin/env bash
# The Debian package: built, passed by lintian, its control fields and files checked, the board
# service's unit and nginx site checked, and the game started from its unpacked files in a real
# window under Xvfb.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/deps.sh"
source "$root/tests/support/tally.sh"
# The one JUnit file of this stage; --junit-files prints it for the test command.
result="${BRAKKA_RESULTS:-$root/build-deb}/deb.xml"
if [ "${1:-}" = --junit-files ]; then
    echo "$result"
    exit 0
fi
ensure_packages "${BUILD_PACKAGES[@]}" "${BOARD_PACKAGES[@]}" "${DEB_PACKAGES[@]}" \
    "${DEB_TEST_PACKAGES[@]}" || exit 1

mkdir -p "$(dirname "$result")"
work="$(mktemp -d "${TMPDIR:-/tmp}/brakka-deb.XXXXXX")"
trap 'rm -rf "$work"' EXIT
unpacked="$work/root"
share="$unpacked/usr/share"

# check NAME FUNCTION: runs the check and counts it; a check says why it failed on stdout, which
# is shown when it fails.
check() {
    local name="$1"
    shift
    if ("$@") >"$work/check.log" 2>&1; then
        junit_case "$name" 1
        echo "ok   $name"
    else
        junit_case "$name" 0
        echo "FAIL $name"
        sed 's/^/     /' "$work/check.log"
        return 1
    fi
}
why() {
    echo "$@"
    return 1
}

echo "== building the package"
deb=""
if bash "$root/scripts/build-deb.sh" >"$work/build.log" 2>&1; then
    deb="$(tail -n 1 "$work/build.log")"
fi
if [ -z "$deb" ] || [ ! -f "$deb" ]; then
    tail -n 30 "$work/build.log"
    echo
    junit_failure "$result" "package built"
    say_tally deb "$result"
    exit 1
fi
junit_case "package built" 1
echo "ok   package built: $deb"
mkdir -p "$unpacked"
dpkg -x "$deb" "$unpacked" || exit 1
echo "== contents"
dpkg-deb -c "$deb"
echo "== checks"

# The lintian warnings and AppStream notes that stay, each with its reason in a comment; the
# checks fail on any other. Both tools say nothing today. Only lintian's experimental checks
# (--display-experimental) would: executable-in-usr-lib, which would have the program in
# /usr/libexec, where the FHS keeps it in /usr/lib/games.
kept_lintian_warnings=()
kept_appstream_notes=()
# kept TAG LIST...: true when TAG is one of LIST.
kept() {
    local tag="$1" listed
    shift
    for listed in "$@"; do
        [ "$listed" != "$tag" ] || return 0
    done
    return 1
}

# No lintian error, and no warning but those kept above.
lintian_passes() {
    lintian --fail-on error --info "$deb" >"$work/lintian.txt" 2>"$work/lintian.err"
    local status=$?
    [ "$status" -eq 0 ] || why "lintian exited $status: $(cat "$work/lintian.err")" || return 1
    local tag
    for tag in $(sed -n 's/^W: [^ ]*: \([^ ]*\).*/\1/p' "$work/lintian.txt" | sort -u); do
        kept "$tag" "${kept_lintian_warnings[@]}" || why "warning $tag is neither fixed nor kept" ||
            return 1
    done
}
check "lintian: no error, no warning but those kept" lintian_passes
echo "     lintian said: $( [ -s "$work/lintian.txt" ] && echo || echo nothing)"
sed 's/^/       /' "$work/lintian.txt"

control_fields() {
    local version
    version="$(sed -n 's/^project(BrakkaVornathrix VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")"
    [ -n "$version" ] || why "no VERSION in project() of CMakeLists.txt" || return 1
    [ "$(dpkg-deb -f "$deb" Package)" = brakka-vornathrix ] || why "wrong Package" || return 1
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] ||
        why "Version $(dpkg-deb -f "$deb" Version), the project's is $version" || return 1
    [ "$(basename "$deb")" = "brakka-vornathrix_${version}_$(dpkg --print-architecture).deb" ] ||
        why "file name $(basename "$deb")" || return 1
    [ "$(dpkg-deb -f "$deb" Section)" = games ] || why "Section is not games" || return 1
    # The program's own libraries, found by dpkg-shlibdeps (the C++ runtime is linked in).
    local depends lib
    depends="$(dpkg-deb -f "$deb" Depends)"
    for lib in libc6 libsdl2-2.0-0 libpng16-16; do
        [[ ",$depends," == *", $lib ("* || ",$depends," == *",$lib ("* ]] ||
            why "Depends lacks $lib: $depends" || return 1
    done
}
check "control: name, the project's version, section, computed dependencies" control_fields

# Every file of the package, and nothing else.
file_list() {
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort >"$work/files.txt"
    sort >"$work/expected.txt" <<'LIST'
./usr/games/brakka-board
./usr/games/brakka-vornathrix
./usr/lib/games/brakka-vornathrix/brakka
./usr/lib/systemd/system/brakka-board.service
./usr/share/applications/org.example.brakka_vornathrix.desktop
./usr/share/doc/brakka-vornathrix/changelog.gz
./usr/share/doc/brakka-vornathrix/copyright
./usr/share/doc/brakka-vornathrix/examples/nginx-brakka-board.conf
./usr/share/games/brakka-vornathrix/vorn.dat
./usr/share/games/brakka-vornathrix/vorn01.png
./usr/share/games/brakka-vornathrix/vorn02.png
./usr/share/games/brakka-vornathrix/vorn11.wav
./usr/share/games/brakka-vornathrix/vorn12.wav
./usr/share/games/brakka-vornathrix/vorn13.wav
./usr/share/games/brakka-vornathrix/vorn14.wav
./usr/share/icons/hicolor/128x128/apps/brakka-vornathrix.png
./usr/share/icons/hicolor/16x16/apps/brakka-vornathrix.png
./usr/share/icons/hicolor/22x22/apps/brakka-vornathrix.png
./usr/share/icons/hicolor/24x24/apps/brakka-vornathrix.png
./usr/share/icons/hicolor/256x256/apps/brakka-vornathrix.png
./usr/share/icons/hicolor/32x32/apps/brakka-vornathrix.png
./usr/share/icons/hicolor/48x48/apps/brakka-vornathrix.png
./usr/share/icons/hicolor/64x64/apps/brakka-vornathrix.png
./usr/share/man/man1/brakka-board.1.gz
./usr/share/man/man6/brakka-vornathrix.6.gz
./usr/share/metainfo/org.example.brakka_vornathrix.metainfo.xml
./usr/share/mime/packages/brakka-vornathrix-replay.xml
LIST
    diff -u "$work/expected.txt" "$work/files.txt"
}
check "files: exactly the game's" file_list

program() {
    local command="$unpacked/usr/games/brakka-vornathrix"
    local binary="$unpacked/usr/lib/games/brakka-vornathrix/brakka"
    [ "$(stat -c %a "$command")" = 755 ] && head -n 1 "$command" | grep -qx '#!/bin/sh' ||
        why "usr/games/brakka-vornathrix is not an executable sh script" || return 1
    file -b "$binary" | grep -q '^ELF 64-bit .*executable.*, stripped' ||
        why "the program is not a stripped executable: $(file -b "$binary")" || return 1
    # The command runs the packaged program, wherever the package lies.
    ! grep -q '/usr' "$command" || why "the command names /usr itself"
}
check "program: the command in usr/games, the stripped program in usr/lib/games" program

data_files() {
    local f
    for f in vorn01.png vorn02.png vorn11.wav vorn12.wav vorn13.wav vorn14.wav vorn.dat; do
        cmp "$share/games/brakka-vornathrix/$f" "$root/data/$f" || return 1
    done
}
check "data: the shipped files, byte for byte" data_files

desktop_entry() {
    local entry="$share/applications/org.example.brakka_vornathrix.desktop"
    desktop-file-validate "$entry" || return 1
    grep -qx 'Exec=brakka-vornathrix %f' "$entry" || why "Exec is not the packaged command" || return 1
    grep -qx 'MimeType=application/x-brakka-vornathrix-replay;' "$entry" ||
        why "the entry does not open replays" || return 1
    grep -q 'type="application/x-brakka-vornathrix-replay"' \
        "$share/mime/packages/brakka-vornathrix-replay.xml" ||
        why "the package does not define the replay type" || return 1
    grep -qx 'Icon=brakka-vornathrix' "$entry" || why "Icon is not the packaged icon" || return 1
}
check "desktop entry valid, its command and icon the package's, replays open with it" desktop_entry

manual_page() {
    local page="$share/man/man6/brakka-vornathrix.6.gz"
    gzip -t "$page" || return 1
    # No name or time inside, so the page is the same from one build to the next.
    [ "$(od -An -tu1 -j 3 -N 5 "$page" | xargs)" = "0 0 0 0 0" ] ||
        why "the gzip header keeps a name or a time" || return 1
    MANWIDTH=80 man --warnings -l "$page" >"$work/man.txt" 2>"$work/man.err" || return 1
    [ ! -s "$work/man.err" ] || why "man warns: $(cat "$work/man.err")" || return 1
    grep -q 'brakka-vornathrix - ' "$work/man.txt" || why "no NAME line" || return 1
    grep -q 'vorn.dat' "$work/man.txt" || why "the page does not say where the high score is" ||
        return 1
}
check "manual page: section 6, gzipped, renders without warnings" manual_page

doc_files() {
    local doc="$share/doc/brakka-vornathrix"
    grep -q '^Copyright [0-9]' "$doc/copyright" || why "no copyright notice" || return 1
    local top
    top="$(gzip -dc "$doc/changelog.gz" | head -n 1)"
    [ "$top" = "brakka-vornathrix ($(dpkg-deb -f "$deb" Version)) unstable; urgency=medium" ] ||
        why "the changelog's last entry is '$top'" || return 1
}
check "copyright notice, changelog of the package's version" doc_files

# The world board as a service: the server runs from the package, the unit starts the packaged
# server in its sandbox, and the nginx site in front passes nginx's own check.
board_service() {
    local board="$unpacked/usr/games/brakka-board"
    local unit="$unpacked/usr/lib/systemd/system/brakka-board.service"
    local site="$share/doc/brakka-vornathrix/examples/nginx-brakka-board.conf"
    file -b "$board" | grep -q '^ELF 64-bit .*executable.*, stripped' ||
        why "the board is not a stripped executable: $(file -b "$board")" || return 1
    "$board" --help | grep -q 'brakka-board serve' || why "brakka-board --help says no serve" ||
        return 1
    local depends lib
    depends="$(dpkg-deb -f "$deb" Depends)"
    for lib in libpq5 libsqlite3-0; do
        [[ ",$depends," == *", $lib ("* ]] || why "Depends lacks $lib: $depends" || return 1
    done
    grep -q '^ExecStart=/usr/games/brakka-board serve ' "$unit" ||
        why "the unit does not start the packaged server" || return 1
    bash "$root/tests/board/service/unit_rating.sh" "$unit" || return 1
    [ ! -e "$unpacked/etc/nginx/sites-enabled" ] || why "the package enables its nginx site" ||
        return 1
    bash "$root/tests/board/service/nginx_site.sh" --check-only "$site"
}
check "board service: the server, its sandboxed unit, the nginx site" board_service &&
    sed 's/^/     /' "$work/check.log"

# --- What desktops and software centres read: the AppStream description, the icons at every
# size, in the package and in a plain install.
ensure_packages appstream >"$work/appstream-install.log" 2>&1 || cat "$work/appstream-install.log"
app_id=org.example.brakka_vornathrix

# icons_in SHARE: the icon at every hicolor size under SHARE/icons, the generator's file each.
icons_in() {
    local size icon made
    for size in 16 22 24 32 48 64 128 256; do
        icon="$1/icons/hicolor/${size}x${size}/apps/brakka-vornathrix.png"
        made="$root/data/icons/brakka-$size.png"
        [ "$size" != 64 ] || made="$root/data/brakka.png"
        [ -f "$icon" ] || why "no ${size}x${size} icon" || return 1
        [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] ||
            why "the ${size}x${size} icon is $(identify -format '%wx%h' "$icon")" || return 1
        cmp "$icon" "$made" || return 1
    done
}

# metainfo_in SHARE BIN: the AppStream description under SHARE validates with no error and no
# warning (a note only one kept above), names the desktop entry beside it and the command
# in BIN, and carries the package's version with the changelog's date.
metainfo_in() {
    local metainfo="$1/metainfo/$app_id.metainfo.xml"
    [ -f "$metainfo" ] || why "no $metainfo" || return 1
    appstreamcli validate --no-net --pedantic "$metainfo" >"$work/appstream.txt" 2>&1
    local status=$?
    [ "$status" -eq 0 ] || why "appstreamcli validate exited $status" || return 1
    local severity tag
    while read -r severity tag; do
        [ "$severity" != E ] && [ "$severity" != W ] || why "appstream: $severity $tag" || return 1
        kept "$tag" "${kept_appstream_notes[@]}" || why "note $tag is neither fixed nor kept" ||
            return 1
    done < <(sed -n 's/^\([EWIP]\): [^ ]* \([^ ]*\).*/\1 \2/p' "$work/appstream.txt")
    grep -q "<id>$app_id</id>" "$metainfo" || why "the id is not $app_id" || return 1
    grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" &&
        [ -f "$1/applications/$app_id.desktop" ] ||
        why "the launchable is not the desktop entry $app_id.desktop beside it" || return 1
    local binary
    binary="$(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$metainfo")"
    [ -n "$binary" ] && [ -x "$2/$binary" ] || why "the binary '$binary' is not in $2" || return 1
    local signed released
    signed="$(sed -n 's/^ -- .*  //p' "$root/install/changelog.in" | head -n 1)"
    released="$(date -u -d "$signed" +%F)"
    grep -q "<release version=\"$(dpkg-deb -f "$deb" Version)\" date=\"$released\"/>" "$metainfo" ||
        why "the release is not the package's version of $released, the changelog's date" ||
        return 1
}

packaged_for_desktops() {
    metainfo_in "$share" "$unpacked/usr/games" && icons_in "$share"
}
check "AppStream description valid, its entry, command and version; icons at every size" \
    packaged_for_desktops
echo "     appstreamcli said: $(cat "$work/appstream.txt" 2>/dev/null)"

# A plain install (cmake --install into a scratch prefix) lays the same files out for desktops.
# It installs from the normal build (build/) where the test command has made one, rather than
# building the game once more.
plain_install_for_desktops() {
    local build="$root/build-plain" prefix="$work/plain" configure=(-DCMAKE_BUILD_TYPE=Release
        -DBRAKKA_BACKEND=sdl -DBRAKKA_TESTS=OFF)
    if grep -qs '^BRAKKA_BACKEND:STRING=sdl$' "$root/build/CMakeCache.txt"; then
        build="$root/build"
        configure=()
    fi
    {
        cmake -S "$root" -B "$build" -G Ninja "${configure[@]}" &&
            cmake --build "$build" -j 2 --target brakka brakka-board &&
            cmake --install "$build" --prefix "$prefix"
    } >"$work/plain.log" 2>&1 || { tail -n 20 "$work/plain.log"; return 1; }
    metainfo_in "$prefix/share" "$prefix/bin" && icons_in "$prefix/share" || return 1
    cmp "$prefix/share/metainfo/$app_id.metainfo.xml" "$share/metainfo/$app_id.metainfo.xml" &&
        cmp "$prefix/share/applications/$app_id.desktop" "$share/applications/$app_id.desktop"
}
check "plain install: the same AppStream description, desktop entry and icons" \
    plain_install_for_desktops
# --- end of the desktops' checks

unpacked_game() {
    "$root/tests/package/unpacked_game.sh" "$unpacked/usr/games/brakka-vornathrix" \
        "$root/build-deb/run/brakka-replay" "$share/games/brakka-vornathrix"
}
check "the unpacked package's game: title, a round to its end, own vorn.dat, Escape" unpacked_game &&
    sed 's/^/     /' "$work/check.log"

echo
junit_save "$result" deb
say_tally deb "$result"
