#!/usr/bin/env bash
# What Windows reads from the built files, read back with icoutils' wrestool: brakka.exe's
# manifest (per-monitor DPI awareness v2 with its fallbacks, asInvoker, Windows 10 and 11) and
# the version resource of the exe and of its installer.
# usage: resources.sh BRAKKA_EXE INSTALLER_EXE VERSION COPYRIGHT
set -uo pipefail
exe="$1"
installer="$2"
version="$3"
copyright="$4"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

manifest="$(wrestool -x --raw -t 24 -n 1 "$exe")" || fail "brakka.exe has no manifest resource 1"
# The element's text, wherever the manifest puts its namespace prefixes.
element() { sed -n "s|.*<\(.*:\)\{0,1\}$1[ >][^>]*>\{0,1\}\([^<]*\)</.*|\2|p" <<<"$manifest" | head -n 1; }
[ "$(element dpiAwareness)" = "PerMonitorV2, PerMonitor" ] ||
    fail "dpiAwareness is '$(element dpiAwareness)', want 'PerMonitorV2, PerMonitor'"
[ "$(element dpiAware | tr A-Z a-z)" = "true/pm" ] ||
    fail "dpiAware is '$(element dpiAware)', want true/pm (the fallback before Windows 10)"
grep -q '<requestedExecutionLevel level="asInvoker"' <<<"$manifest" ||
    fail "the manifest does not ask to run as the invoker"
grep -qi 'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"' <<<"$manifest" ||
    fail "the manifest names no support for Windows 10 and 11"

# version_value FILE KEY: the value of KEY in FILE's version strings (UTF-16 pairs, key first).
version_value() {
    wrestool -x --raw -t 16 "$1" | strings -el | awk -v key="$2" 'found { print; exit }
        $0 == key { found = 1 }'
}
for file in "$exe" "$installer"; do
    name="$(basename "$file")"
    wrestool -x --raw -t 16 "$file" >/dev/null 2>&1 || fail "$name has no version resource"
    for pair in "ProductName=Brakka Vornathrix" "FileVersion=$version" "ProductVersion=$version" \
        "LegalCopyright=$copyright"; do
        got="$(version_value "$file" "${pair%%=*}")"
        [ "$got" = "${pair#*=}" ] || fail "$name: ${pair%%=*} is '$got', want '${pair#*=}'"
    done
    [ -n "$(version_value "$file" FileDescription)" ] || fail "$name has no FileDescription"
    # The numbers Windows compares, in the fixed part: x.y.z.0.
    fixed="$(wrestool -x --raw -t 16 "$file" | od -An -tx1 -v | tr -d ' \n' |
        sed -n 's/.*bd04effe\(........\)\(........\)\(........\).*/\2 \3/p')"
    read -r ms ls_ <<<"$fixed"
    le() { echo $((16#${1:6:2}${1:4:2}${1:2:2}${1:0:2})); }
    numbers="$(($(le "$ms") >> 16)).$(($(le "$ms") & 65535)).$(($(le "$ls_") >> 16)).$(($(le "$ls_") & 65535))"
    [ "$numbers" = "$version.0" ] || fail "$name: file version numbers $numbers, want $version.0"
    echo "$name: Brakka Vornathrix $(version_value "$file" FileVersion), $numbers"
done
[ "$failures" -eq 0 ] || exit 1
echo "PASS"
