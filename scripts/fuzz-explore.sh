#!/usr/bin/env bash
# A fuzzing campaign that explores: each fuzzer from a random seed, for as
# long as asked, in several processes at once, growing its work corpus.
# Unlike the fixed runs of scripts/check-sanitizers.sh (which the test command
# runs), its result depends on the seed and the machine: it finds inputs,
# it gates nothing.
#
#   scripts/fuzz-explore.sh [--seconds N] [--jobs N] [FUZZER...]
#
# FUZZER is state_fuzzer, process_fuzzer or audio_file_fuzzer (default: all
# three, one after the other); --seconds is each one's time (default 3600),
# --jobs its processes (libFuzzer's -fork; default: the cores). Builds the
# sanitizer build first (scripts/check-sanitizers.sh --build-only). New
# coverage stays in build-clang-san/fuzz-explore/<fuzzer>/; inputs that fail
# are written to build-clang-san/fuzz-artifacts/<fuzzer>/. Each one that
# fails belongs in fuzz/corpus/<name>/ under a name that says what it
# broke, with its fix and a test that names what it checks; then the fixed
# runs replay it on every commit.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=3600
jobs="$(nproc)"
fuzzers=()

while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) seconds="$2"; shift 2 ;;
        --jobs) jobs="$2"; shift 2 ;;
        state_fuzzer|process_fuzzer|audio_file_fuzzer) fuzzers+=("$1"); shift ;;
        *) echo "usage: scripts/fuzz-explore.sh [--seconds N] [--jobs N] [state_fuzzer|process_fuzzer|audio_file_fuzzer...]" >&2; exit 2 ;;
    esac
done

[ ${#fuzzers[@]} -gt 0 ] || fuzzers=(state_fuzzer process_fuzzer audio_file_fuzzer)

scripts/check-sanitizers.sh --build-only

san="$PWD/build-clang-san"
export ASAN_OPTIONS="detect_leaks=1:strict_init_order=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan-suppressions.txt"

for fuzzer in "${fuzzers[@]}"; do
    case "$fuzzer" in
        state_fuzzer)      corpus=state;   options=(-max_len=16384) ;;
        process_fuzzer)    corpus=process; options=(-max_len=8192 -len_control=0) ;;
        audio_file_fuzzer) corpus=audio;   options=(-max_len=65536 -rss_limit_mb=1024 -malloc_limit_mb=1024) ;;
    esac

    work="$san/fuzz-explore/$fuzzer" artifacts="$san/fuzz-artifacts/$fuzzer"
    mkdir -p "$work" "$artifacts"
    echo "fuzz-explore: $fuzzer for $seconds s in $jobs processes (work corpus $work)"
    # -fork keeps going past a failing input and writes each one out;
    # -ignore_crashes, -ignore_timeouts and -ignore_ooms let it.
    "$san/fuzz/$fuzzer" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
        -max_total_time="$seconds" -timeout=10 -artifact_prefix="$artifacts/" "${options[@]}" \
        "$work" "$PWD/fuzz/corpus/$corpus" || true
    echo "fuzz-explore: $fuzzer: $(ls "$artifacts" | wc -l) failing inputs in $artifacts"
done
