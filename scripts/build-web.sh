#!/usr/bin/env bash
# Builds the web engine with Debian's emscripten into build-web/: the
# libraries from Debian's sources (once, into build-web/deps), then
# build-web/engine/quillanthorpe-engine.{js,wasm} and its API, and the page
# with them in build-web/site/, a folder any static host can serve.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --web
source scripts/compiler-cache.sh

# emcc's JavaScript optimiser needs Debian's acorn, which a Node from
# elsewhere does not find by itself.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

root="$PWD/build-web"
web/build-libs.sh "$root/deps" "$root/deps/work"

export QUILLANTHORPE_WEB_DEPS="$root/deps"
cmake -S web -B "$root/engine" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/web/toolchain.cmake" -DQUILLANTHORPE_SITE_DIR="$root/site" "${launcher[@]}"
cmake --build "$root/engine" -j "$(nproc)"
