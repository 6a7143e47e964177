#!/usr/bin/env bash
# Sanitizer and fuzzing checks, built with clang in two build directories:
#
#   build-clang-san  AddressSanitizer + UndefinedBehaviorSanitizer (+ libFuzzer
#                    coverage) for everything, JUCE's modules included: the unit
#                    tests, state_fuzzer, process_fuzzer and audio_file_fuzzer
#                    (the renderer's file reader; libsndfile itself is Debian's
#                    uninstrumented build, its heap still under ASan's allocator)
#   build-tsan       ThreadSanitizer for everything: concurrency_stress
#
# Steps: build both, run the sanitized unit tests, replay the seed corpora
# (fuzz/corpus/<name>), fuzz each target for a bounded time, run the stress
# test. Installs nothing (scripts/install-deps.sh lists clang and its runtime).
#
# Environment:
#   QUILLANTHORPE_FUZZ_SECONDS  fuzzing time per target in seconds (default 60)
#   QUILLANTHORPE_FUZZ_TIMEOUT  seconds one input may take before libFuzzer
#                               reports it as a hang (default 10)
#
# The budget: 60 s per target keeps the whole script near a quarter of an hour
# on two cores with a cold compiler cache, and still runs each fuzzer some
# 10^5 (state) and 10^4 (process) inputs past the seeds; longer runs are made
# by hand with the same build (the recipe is in docs/testing.md, "Beyond
# ctest"). The per-input timeout: libFuzzer's own default is 1200 s, longer
# than the budget, so a hang would stall the run instead of failing it. The slowest seed takes well under 0.1 s under the
# sanitizers; 10 s is a hang by any measure, found and failed within the budget.
#   QUILLANTHORPE_JOBS          parallel build jobs (default: number of cores)
#
# Inputs that fuzzing finds to fail are written to
# build-clang-san/fuzz-artifacts/; new coverage goes to build-clang-san/fuzz-work/
# (neither is committed; a failing input belongs in fuzz/corpus/ with its fix).
# Exits non-zero when any step fails; the last line is the summary
# "sanitizers: N passed, M failed".
set -uo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

fuzz_seconds="${QUILLANTHORPE_FUZZ_SECONDS:-60}"
fuzz_timeout="${QUILLANTHORPE_FUZZ_TIMEOUT:-10}"
jobs="${QUILLANTHORPE_JOBS:-$(nproc)}"

export CC=clang CXX=clang++
source scripts/compiler-cache.sh

# -O1 keeps the instrumented code fast enough to fuzz and quick to compile;
# NDEBUG keeps JUCE's assertions (and its leak detector) out, so that a host
# value JUCE merely asserts on does not stop the fuzzers.
common=(-G Ninja "${launcher[@]}"
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG"
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG"
    -DQUILLANTHORPE_BUILD_FUZZERS=ON
    -DQUILLANTHORPE_BUILD_BENCHMARKS=OFF
    -DQUILLANTHORPE_BUILD_TOOLS=OFF)

san_flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fsanitize=fuzzer-no-link -fno-omit-frame-pointer"
tsan_flags="-fsanitize=thread -fno-omit-frame-pointer"

san="$root/build-clang-san"
tsan="$root/build-tsan"

export ASAN_OPTIONS="detect_leaks=1:strict_init_order=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
# Leaks inside Debian's codec libraries, reached through libsndfile (see the file).
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan-suppressions.txt"

passed=0
failed=0

# step <name> <command>...: runs a command, counts it as passed or failed.
step() {
    local name="$1"
    shift
    echo "=== $name"
    local start=$SECONDS
    if "$@"; then
        passed=$((passed + 1))
        echo "--- $name: passed ($((SECONDS - start)) s)"
    else
        failed=$((failed + 1))
        echo "--- $name: FAILED ($((SECONDS - start)) s)"
    fi
}

# build <dir> <flags> <tests ON|OFF> <target>...
build() {
    local dir="$1" flags="$2" tests="$3"
    shift 3
    cmake -S "$root" -B "$dir" "${common[@]}" "-DQUILLANTHORPE_BUILD_TESTS=$tests" \
        "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_C_FLAGS=$flags" >/dev/null &&
        cmake --build "$dir" -j "$jobs" --target "$@"
}

# replay <fuzzer> <corpus>: runs every input of the corpus once.
replay() {
    local fuzzer="$1" corpus="$2"
    [ -x "$san/fuzz/$fuzzer" ] || { echo "$fuzzer was not built"; return 1; }
    "$san/fuzz/$fuzzer" -runs=0 -timeout="$fuzz_timeout" -rss_limit_mb=4096 "$corpus"
}

# fuzz <fuzzer> <corpus> <max_len> [libFuzzer options]: fuzzes for fuzz_seconds,
# starting from the seed corpus, and prints the number of executions reached.
fuzz() {
    local fuzzer="$1" corpus="$2" max_len="$3"
    shift 3
    [ -x "$san/fuzz/$fuzzer" ] || { echo "$fuzzer was not built"; return 1; }
    local work="$san/fuzz-work/$fuzzer" artifacts="$san/fuzz-artifacts/$fuzzer"
    mkdir -p "$work" "$artifacts"
    local log="$san/fuzz-work/$fuzzer.log"
    "$san/fuzz/$fuzzer" -max_total_time="$fuzz_seconds" -max_len="$max_len" -timeout="$fuzz_timeout" \
        -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$artifacts/" "$@" \
        "$work" "$corpus" >"$log" 2>&1
    local status=$?
    tail -n 40 "$log"
    local execs
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$fuzzer: ${execs:-unknown} executions in $fuzz_seconds s"
    return $status
}

total_start=$SECONDS

step "build ASan+UBSan (unit_tests, state_fuzzer, process_fuzzer, audio_file_fuzzer)" \
    build "$san" "$san_flags" ON unit_tests state_fuzzer process_fuzzer audio_file_fuzzer
build_san_seconds=$((SECONDS - total_start))

tsan_start=$SECONDS
step "build TSan (concurrency_stress)" build "$tsan" "$tsan_flags" OFF concurrency_stress
build_tsan_seconds=$((SECONDS - tsan_start))

run_start=$SECONDS
step "unit tests (ASan+UBSan)" "$san/tests/unit_tests" --gtest_brief=1
step "replay corpus state" replay state_fuzzer "$root/fuzz/corpus/state"
step "replay corpus process" replay process_fuzzer "$root/fuzz/corpus/process"
step "replay corpus audio" replay audio_file_fuzzer "$root/fuzz/corpus/audio"
step "fuzz state_fuzzer" fuzz state_fuzzer "$root/fuzz/corpus/state" 16384
# The process fuzzer's inputs are scripts of operations: long ones from the
# start (-len_control=0) reach far more states in a short run.
step "fuzz process_fuzzer" fuzz process_fuzzer "$root/fuzz/corpus/process" 8192 -len_control=0
# A file's memory and time must follow its real audio: 1 GiB of RSS is far
# beyond what any input of 64 KiB may take.
step "fuzz audio_file_fuzzer" fuzz audio_file_fuzzer "$root/fuzz/corpus/audio" 65536 -rss_limit_mb=1024 -malloc_limit_mb=1024
step "concurrency stress (TSan)" "$tsan/fuzz/concurrency_stress" --gtest_brief=1
run_seconds=$((SECONDS - run_start))

echo "time: build ASan+UBSan ${build_san_seconds} s, build TSan ${build_tsan_seconds} s, runs ${run_seconds} s, total $((SECONDS - total_start)) s"
echo "sanitizers: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
