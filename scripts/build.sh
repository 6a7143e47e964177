#!/usr/bin/env bash
# Configures and builds Quillanthorpe (plug-ins, tests, tools, benchmarks) in
# build/ with gcc, Release. Extra arguments go to the build step (for example
# --target Quillanthorpe_All).
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/compiler-cache.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}"
cmake --build build -j "$(nproc)" "$@"
