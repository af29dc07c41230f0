#!/usr/bin/env bash
# Builds the browser version when needed and serves build-web/site on this computer only
# (127.0.0.1), printing the address to open. PORT (8080) picks the port. Ctrl+C stops it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
site="$root/build-web/site"
port="${PORT:-8080}"
# The site alone: the tests are not needed to play.
bash "$root/scripts/build-web.sh" web_site web_single_page
echo
echo "Open http://127.0.0.1:$port/ in a browser to play (Ctrl+C here stops the server)."
echo "Or open $root/build-web/brakka-vornathrix.html straight from disk."
# python3's server sends .wasm as application/wasm, which the page needs.
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site"
