#!/usr/bin/env bash
# Builds the page (scripts/build-web.sh: the engine in WebAssembly and the
# page, into build-web/site/) and serves it on this computer only; open the
# address it prints in a browser. Ctrl+C stops it.
#
#   scripts/web.sh [--port PORT]     (default 8000)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build-web.sh
exec python3 web/serve.py build-web/site "$@"
