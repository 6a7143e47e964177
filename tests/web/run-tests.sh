#!/usr/bin/env bash
# The web engine's tests in Node (Debian's, or the machine's own Node): the
# engine built in build-web/ against the native renderer and the plug-in's
# processor built in build/ (tests/web/*.test.mjs).
#
#   tests/web/run-tests.sh [BUILD_DIR] [WEB_BUILD_DIR]    (default: build build-web)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
export QUILLANTHORPE_BUILD="$(realpath "${1:-$here/../../build}")"
export QUILLANTHORPE_WEB="$(realpath "${2:-$here/../../build-web}")/engine"

for f in "$QUILLANTHORPE_BUILD/tools/render/quillanthorpe-render" "$QUILLANTHORPE_BUILD/tests/web/quillanthorpe-live-reference" \
         "$QUILLANTHORPE_WEB/quillanthorpe-engine.wasm"; do
    [ -f "$f" ] || { echo "web tests: $f is not built" >&2; exit 1; }
done

node --test "$here"/*.test.mjs
