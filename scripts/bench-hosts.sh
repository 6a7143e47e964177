#!/usr/bin/env bash
# Measures Quillanthorpe through its built VST 2, VST 3 and CLAP binaries (HQ
# on and off) and in process, side by side with LSP Gate Stereo's VST 2 binary
# (Debian 12 packages no CLAP build of it), on a
# recorded drum groove (tools/material/groove.py, from hydrogen-drumkits).
# Builds what it needs in build/ (Release), writes the groove to
# build/bench-material/ and runs build/benchmarks/quillanthorpe_host_benchmark.
# Extra arguments go to the benchmark (--rounds N, --seconds S, --block N).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh --target quillanthorpe_host_benchmark

material=build/bench-material/groove.wav
mkdir -p "$(dirname "$material")"
python3 tools/material/groove.py "$material" --bars 8 --bpm 96 --seed 1

build/benchmarks/quillanthorpe_host_benchmark "$material" "$@"
