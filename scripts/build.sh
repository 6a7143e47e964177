#!/usr/bin/env bash
# Configures and builds Quillanthorpe (plug-ins, tests, tools, benchmarks) in
# build/ with gcc, Release. Extra arguments go to the build step (for example
# --target Quillanthorpe_All).
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR="$PWD"

launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}"
cmake --build build -j "$(nproc)" "$@"
