# Installs the Debian packages a step needs, when they are missing. Sourced by the build, test
# and bench scripts.

# ensure_packages PACKAGE...: installs what is missing when run as root; otherwise prints the one
# apt-get line to run and stops.
ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages. Install them with:"
        echo "  sudo apt-get install -y ${missing[*]}"
        exit 1
    fi
    echo "Installing ${missing[*]}"
    # Another install may hold the lock for a while: wait for it rather than fail, and where
    # apt-get gives up all the same, try again a while later. dpkg without a disk sync after
    # every file it unpacks: on a new machine that sync was most of the time of the installs; a
    # crash mid-install leaves packages to reinstall, as it can anyway.
    local attempt
    for attempt in 1 2 3; do
        apt-get -o DPkg::Lock::Timeout=600 update -qq
        DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 \
            -o Dpkg::Options::=--force-unsafe-io install -y -qq --no-install-recommends \
            "${missing[@]}" && return 0
        [ "$attempt" -lt 3 ] || return 1
        echo "RETRY: apt-get install ${missing[*]}: apt-get failed; again in 30 s"
        sleep 30
    done
}

# ensure_page_driver DIR: puppeteer-core at the versions locked in tests/web, in DIR/node_modules,
# reinstalled only when the lock changed; false when npm could not install it.
ensure_page_driver() {
    local driver="$1"
    local locked
    locked="$(cd "$(dirname "${BASH_SOURCE[0]}")/../tests/web" && pwd)"
    command -v npm >/dev/null || ensure_packages npm
    mkdir -p "$driver"
    if cmp -s "$locked/package-lock.json" "$driver/package-lock.json" &&
        [ -d "$driver/node_modules/puppeteer-core" ]; then
        return 0
    fi
    cp "$locked/package.json" "$locked/package-lock.json" "$driver/"
    (cd "$driver" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error) && return 0
    # Without the lock copy the next run tries again.
    rm -f "$driver/package-lock.json"
    return 1
}

BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libpng-dev libsdl2-dev)
# The browser build (Emscripten, stb_image and stb_vorbis, the Vorbis encoder for the page's
# sounds, GoogleTest's sources for its Node tests, terser for the page's scripts) and its page
# tests in Chromium, Firefox and WebKit.
WEB_BUILD_PACKAGES=(cmake ninja-build emscripten libstb-dev vorbis-tools googletest nodejs
                    node-terser python3)
# npm comes with Debian's nodejs as a package of its own, and within other builds of node. The
# page is tested in Chromium, Firefox and WebKit; WebKit's windows need an X server and a window
# manager to have the focus.
WEB_TEST_PACKAGES=(chromium firefox-esr webkit2gtk-driver xvfb openbox)
# fc-cache (fontconfig) indexes the fonts before the window manager starts.
TEST_PACKAGES=(googletest libgtest-dev xvfb xauth xdotool x11-utils xfonts-base imagemagick
               libbenchmark-dev jq libx11-dev libxtst-dev desktop-file-utils openbox wmctrl
               x11-xkb-utils fontconfig)
# The fuzz targets: clang with libFuzzer, and stb_vorbis (libstb-dev) for the page's sound
# decoder among them.
FUZZ_PACKAGES=(clang libclang-rt-14-dev libstb-dev)
# The Windows cross-build, and what its tests under Wine need besides.
WINDOWS_BUILD_PACKAGES=(cmake ninja-build g++-mingw-w64-x86-64-posix zip googletest nsis)
WINDOWS_TEST_PACKAGES=(wine wine64 xvfb xauth xdotool x11-utils imagemagick openbox fontconfig
                       wmctrl icoutils)
# The world board server (HTTP, JSON, SQLite, PostgreSQL) and what its tests
# run: a PostgreSQL server of their own, nginx in front.
BOARD_PACKAGES=(libmicrohttpd-dev nlohmann-json3-dev libsqlite3-dev libpq-dev
                postgresql nginx-light)
# The board as a service: its unit rated by systemd-analyze, nginx's test site on a certificate
# made for it, requests through it.
BOARD_PACKAGES+=(systemd openssl curl)
# Making and checking the Debian package: dpkg-shlibdeps and dpkg-buildflags, file for cpack.
DEB_PACKAGES=(dpkg-dev file lintian)
# Checking it: the game from the unpacked files in a window, its manual page and desktop entry;
# appstream (its description's validator) comes on its own, as a check that cannot fail the rest.
DEB_TEST_PACKAGES=(xvfb xauth xdotool x11-utils imagemagick desktop-file-utils man-db)
