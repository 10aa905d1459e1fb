#!/bin/sh
# The reader in a web page.  Builds build/web (the host's content tools first, then the page
# with Emscripten) and serves it on 127.0.0.1; the folder itself works on any static host.
#
#   sh scripts/web.sh [PORT]     build, then serve on http://127.0.0.1:PORT/ (default 8000)
#   sh scripts/web.sh --build    build only (the browser tests do this)
set -eu
cd "$(dirname "$0")/.."
case "${1:-}" in
  --build) port="" ;;
  "") port=8000 ;;
  *[!0-9]*) echo "web.sh: the port must be a number, not '$1' (or --build to build only)" >&2; exit 2 ;;
  *) port=$1 ;;
esac
sh scripts/setup.sh web
# emcc's JavaScript optimizer needs acorn, which Debian keeps outside node's own path.
NODE_PATH=/usr/share/nodejs
export NODE_PATH
cmake --preset tools >/dev/null
cmake --build --preset tools
cmake --preset web >/dev/null
cmake --build --preset web
[ -n "$port" ] || exit 0
echo "The reader: http://127.0.0.1:$port/  (Ctrl+C ends the server)"
exec python3 -m http.server --bind 127.0.0.1 --directory build/web "$port"
