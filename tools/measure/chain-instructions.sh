#!/usr/bin/env bash
# Instructions per stereo input frame in the processing chain, counted by
# callgrind (independent of the machine's load): quillanthorpe_chain_frames
# plays ten seconds of the benchmarks' synthetic drums through the processor,
# and only ProcessingChain::process and what it calls are counted. Prints the
# total per frame and the functions that take it, each per frame.
#
#   tools/measure/chain-instructions.sh [BUILD_DIR] [BLOCK] [HQ]   (default: build 512 1)
#
# QUILLANTHORPE_SIMD chooses the instruction set (default here: sse2, the
# x86-64 baseline; valgrind runs no AVX-512).
set -euo pipefail

build="$(realpath "${1:-build}")"
block="${2:-512}"
hq="${3:-1}"
program="$build/benchmarks/quillanthorpe_chain_frames"
[ -x "$program" ] || { echo "chain-instructions: build $program first (scripts/build.sh)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "chain-instructions: valgrind is needed" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QUILLANTHORPE_SIMD="${QUILLANTHORPE_SIMD:-sse2}"
seconds=10

report="$(valgrind --tool=callgrind --callgrind-out-file="$work/out" --toggle-collect='ProcessingChain::process(*' \
    "$program" "$block" "$hq" "$seconds" 2>"$work/log")"
frames="$(sed -n 's/^\([0-9]*\) frames.*/\1/p' <<<"$report")"
echo "chain-instructions: $report; instruction set $QUILLANTHORPE_SIMD"
callgrind_annotate "$work/out" 2>/dev/null | awk -v frames="$frames" '
    /PROGRAM TOTALS/ { gsub(",", "", $1); printf "%8.1f instructions per frame in all\n", $1 / frames; next }
    /^ *[0-9,]+ \([ 0-9.]+%\) +[^ ]/ && !/PROGRAM TOTALS/ {
        count = $1; gsub(",", "", count)
        name = $0; sub(/^ *[0-9,]+ \([ 0-9.]+%\) +/, "", name); sub(/ \[.*$/, "", name); sub(/^\?\?\?:/, "", name)
        if (count / frames >= 0.5) printf "%8.1f  %s\n", count / frames, substr(name, 1, 110)
    }'
