#!/usr/bin/env bash
# Configures and builds everything for Linux x86-64 in build/ with gcc,
# Release: the plug-ins, the renderer, the factory presets, the tests, the
# benchmarks and the package's pieces. Installs what that needs first.
# Extra arguments go to the build step (for example --target
# Quillanthorpe_All).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
source scripts/compiler-cache.sh

# Every part named: scripts/run.sh configures the same folder with only the
# plug-ins and the renderer.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQUILLANTHORPE_BUILD_TESTS=ON -DQUILLANTHORPE_BUILD_TOOLS=ON \
    -DQUILLANTHORPE_BUILD_BENCHMARKS=ON -DQUILLANTHORPE_BUILD_PACKAGE=ON "${launcher[@]}"
cmake --build build -j "$(nproc)" "$@"
