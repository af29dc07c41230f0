#!/usr/bin/env bash
# How long the whole test command takes on a new machine, its installs included. A base system
# with only what a new developer machine has (no Node.js, no SDL, no Wine, no Chromium) is
# unpacked into a folder of its own; a fresh clone of COMMIT runs `bash .ci/run` in it as root
# on CORES, with no display and no sound card, the way CI does. The log has a clock time and
# the seconds since the start on every line; the end prints the installs' time (up to the first
# stage), each stage's time, the total, the tally line and the exit status. The folder is
# unmounted and removed at exit, even when interrupted. The host's packages are never touched.
#
# usage: fresh_machine.sh [--installs-only] [COMMIT]     (as root; COMMIT defaults to HEAD)
#        fresh_machine.sh --make-base                    (once: the base tarball, by debootstrap)
# --installs-only: apt-get update and every package list the test command installs, then the
#   page driver's npm install, and nothing else.
# FRESH_BASE: the base tarball (default /work/fresh-base.tar; a copy with the machine's own
#   Node.js and npm added is nearer a new machine, where both come without Debian's npm);
# CORES (default 0,1);
# FRESH_PARENT: where the folder is made (default /var/tmp); FRESH_LOG: the log's path.
set -uo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
base="${FRESH_BASE:-/work/fresh-base.tar}"
cores="${CORES:-0,1}"
mirror=http://deb.debian.org/debian
# What every new machine already has, as Debian packages.
machine_packages=(g++ cmake googletest libgtest-dev libgmock-dev libbenchmark-dev clang-format
    clang-tidy cppcheck clangd bear gdb valgrind heaptrack git python3 ca-certificates)

if [ "$(id -u)" -ne 0 ]; then
    echo "fresh_machine.sh runs as root (it mounts and chroots)" >&2
    exit 2
fi
mode=full
case "${1:-}" in
--make-base) mode=base ;;
--installs-only)
    mode=installs
    shift
    ;;
esac
commit="${1:-HEAD}"

folder=""
mounted=()
# Ends what still runs inside the folder (an X server, a wineserver), unmounts it, removes it.
# shellcheck disable=SC2317 # called by the traps
cleanup() {
    trap - EXIT INT TERM HUP
    [ -n "$folder" ] || return 0
    local pid index
    for pid in /proc/[0-9]*; do
        [ "$(readlink "$pid/root" 2>/dev/null)" = "$folder" ] && kill -9 "${pid#/proc/}" 2>/dev/null
    done
    for ((index = ${#mounted[@]} - 1; index >= 0; index--)); do
        umount "${mounted[index]}" 2>/dev/null || umount -l "${mounted[index]}"
    done
    if findmnt -rno TARGET | grep -q "^$folder/"; then
        echo "still mounted under $folder: left in place" >&2
        return 1
    fi
    rm -rf --one-file-system "$folder"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# mount_in TARGET MOUNT_ARGS...: a mount inside the folder, undone by cleanup.
mount_in() {
    local target="$folder/$1"
    shift
    mount "$@" "$target" && mounted+=("$target")
}

enter() {
    mount_in proc -t proc proc &&
        mount_in sys -t sysfs sysfs &&
        mount_in dev --bind /dev &&
        mount_in dev/pts --bind /dev/pts &&
        mount_in dev/shm -t tmpfs -o mode=1777 shm &&
        cp /etc/resolv.conf "$folder/etc/resolv.conf"
}

# trust: the certificate authorities this machine adds for its way out to the registries, and
# npm's settings that point at them, as every new machine here has them; made anew each run,
# since they change between machines.
trust() {
    local file
    cp /usr/local/share/ca-certificates/*.crt "$folder/usr/local/share/ca-certificates/" \
        2>/dev/null
    for file in /etc/npmrc /usr/etc/npmrc; do
        [ ! -f "$file" ] || { mkdir -p "$folder${file%/*}" && cp "$file" "$folder$file"; }
    done
    inside 'update-ca-certificates >/dev/null 2>&1'
}

# inside COMMAND: runs COMMAND with bash in the folder on the cores, as CI's environment has it:
# root's, with no display, no sound server, CI=true, and the machine's certificate settings.
inside() {
    taskset -c "$cores" chroot "$folder" /usr/bin/env -i HOME=/root TERM=dumb CI=true \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        ${NODE_EXTRA_CA_CERTS:+NODE_EXTRA_CA_CERTS="$NODE_EXTRA_CA_CERTS"} \
        ${SSL_CERT_FILE:+SSL_CERT_FILE="$SSL_CERT_FILE"} \
        ${SSL_CERT_DIR:+SSL_CERT_DIR="$SSL_CERT_DIR"} /bin/bash -c "$1"
}

# stamped: every line with its clock time and the seconds since the start.
stamped() {
    local line start=$SECONDS
    while IFS= read -r line; do
        printf '%(%H:%M:%S)T %5d %s\n' -1 $((SECONDS - start)) "$line"
    done
}

# logged COMMAND: inside COMMAND, its output stamped into the log; its exit status in $status.
# It runs in the background so that a signal reaches the traps at once, not when it ends.
logged() {
    local status_file="$folder/.exit-status"
    { inside "$1" </dev/null 2>&1; echo "$?" >"$status_file"; } | stamped >"$log" &
    wait "$!"
    status="$(cat "$status_file" 2>/dev/null || echo "?")"
}

# unstamped PATTERN: the log's lines that match the extended PATTERN, without their stamps.
unstamped() {
    sed -nE "s/^[0-9:]+ +[0-9]+ ($1)\$/\1/p" "$log"
}

if [ "$mode" = base ]; then
    [ ! -e "$base" ] || {
        echo "$base is there already: remove it to make it again" >&2
        exit 2
    }
    folder="$(realpath "$(mktemp -d "${FRESH_PARENT:-/var/tmp}/fresh-base.XXXXXX")")"
    command -v debootstrap >/dev/null || {
        echo "debootstrap is missing: apt-get install debootstrap" >&2
        exit 2
    }
    taskset -c "$cores" debootstrap --variant=minbase bookworm "$folder" "$mirror" || exit 1
    rm -f "$folder/etc/apt/sources.list"
    cat >"$folder/etc/apt/sources.list.d/debian.sources" <<EOF
Types: deb
URIs: $mirror
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: ${mirror}-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    enter || exit 1
    inside "export DEBIAN_FRONTEND=noninteractive; apt-get update -qq &&
        apt-get install -y -qq --no-install-recommends ${machine_packages[*]} && apt-get clean" ||
        exit 1
    for ((index = ${#mounted[@]} - 1; index >= 0; index--)); do
        umount "${mounted[index]}" || exit 1
    done
    mounted=()
    rm -f "$folder/etc/resolv.conf"
    tar --numeric-owner --xattrs -C "$folder" -cf "$base" . || exit 1
    echo "made $base"
    exit 0
fi

[ -f "$base" ] || {
    echo "no base at $base: make it with fresh_machine.sh --make-base" >&2
    exit 2
}
hash="$(git -C "$repo" rev-parse --verify "$commit^{commit}")" || exit 2
log="${FRESH_LOG:-${TMPDIR:-/tmp}/fresh-machine-${hash:0:7}-$mode-$(date +%Y%m%d-%H%M%S).log}"
began=$SECONDS
folder="$(realpath "$(mktemp -d "${FRESH_PARENT:-/var/tmp}/fresh-machine.XXXXXX")")"
tar --numeric-owner --xattrs -C "$folder" -xpf "$base" || exit 1
enter && trust || exit 1
clone="$folder/root/brakka"
git clone --quiet --no-local --no-checkout "$repo" "$clone" &&
    git -C "$clone" checkout --quiet -B main "$hash" || exit 1
echo "commit ${hash:0:7} on cores $cores in $folder ($((SECONDS - began)) s to unpack and clone)"
echo "log: $log"

if [ "$mode" = installs ]; then
    # The lists the test command's stages install, then npm for the page driver.
    # shellcheck disable=SC2016 # expanded inside
    logged 'cd /root/brakka && source scripts/deps.sh && set -e
        begin=$SECONDS
        ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
        echo "== test.sh: $((SECONDS - begin)) s"; begin=$SECONDS
        ensure_packages "${WINDOWS_BUILD_PACKAGES[@]}" "${WINDOWS_TEST_PACKAGES[@]}"
        echo "== build-windows.sh --test: $((SECONDS - begin)) s"; begin=$SECONDS
        ensure_packages "${BUILD_PACKAGES[@]}" "${DEB_PACKAGES[@]}" "${DEB_TEST_PACKAGES[@]}" \
            appstream
        echo "== test-deb.sh: $((SECONDS - begin)) s"; begin=$SECONDS
        ensure_packages "${WEB_BUILD_PACKAGES[@]}" "${WEB_TEST_PACKAGES[@]}"
        echo "== test-web.sh: $((SECONDS - begin)) s"; begin=$SECONDS
        ensure_packages "${FUZZ_PACKAGES[@]}"
        echo "== fuzz targets: $((SECONDS - begin)) s"; begin=$SECONDS
        ensure_page_driver build-web/driver
        echo "== page driver (npm): $((SECONDS - begin)) s"'
    unstamped '== .*: [0-9]+ s'
else
    logged 'cd /root/brakka && bash .ci/run'
    # The JUnit files outlive the folder, beside the log.
    cp -r "$clone/build-results" "${log%.log}-results" 2>/dev/null
    # The seconds column of the first line that test.sh starts a stage with.
    installs="$(awk '$3 == "==" { print $2; exit }' "$log")"
    echo "installs (start to the first stage): ${installs:-?} s"
    unstamped '== .*: [0-9]+ min [0-9]+ s'
    unstamped 'tests: [0-9]+ passed, [0-9]+ failed' | tail -n 1
fi
total=$((SECONDS - began))
# What was downloaded: the packages apt kept, its lists, npm's cache.
downloads="$(du -sch "$folder/var/cache/apt/archives" "$folder/var/lib/apt/lists" \
    "$folder/root/.npm" 2>/dev/null | tail -n 1 | cut -f1)"
echo "downloaded: $downloads (apt's packages and lists, npm's cache)"
echo "total: $((total / 60)) min $((total % 60)) s, unpack and clone included"
echo "exit status: $status"
exit "$status"
