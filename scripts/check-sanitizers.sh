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
# (fuzz/corpus/<name>), fuzz each target from a fixed seed for a fixed number
# of inputs, run the stress test. Installs nothing (scripts/install-deps.sh
# lists clang and its runtime).
#
#   scripts/check-sanitizers.sh               all of it (scripts/test.sh runs this)
#   scripts/check-sanitizers.sh --build-only  only the two builds (for
#                                             scripts/fuzz-explore.sh)
#
# One answer per commit: each fuzzer runs from the same seed for the same
# number of inputs every time, twice side by side (two cores), and both runs
# must pass and add the very same inputs to their work folders, which start
# empty. Nothing that depends on time or addresses steers them: the work
# folder is not read again while fuzzing (-reload=0: libFuzzer rereads it
# every second by default, at whatever input that second falls on),
# comparisons are not fed back into mutations (-use_cmp=0: the values
# compared include addresses) and, where setarch can, addresses are not
# randomised either, so that what the target covers, and so which inputs it
# keeps, is the same on every run and machine.
# Campaigns that explore (random seeds, hours, several processes) are
# scripts/fuzz-explore.sh, not part of the test command.
#
# Environment:
#   QUILLANTHORPE_FUZZ_TIMEOUT  seconds one input may take before libFuzzer
#                               reports it as a hang (default 10; libFuzzer's
#                               own 1200 would stall the run instead)
#   QUILLANTHORPE_JOBS          parallel build jobs (default: number of cores)
#
# The counts: about half a minute per fuzzer on two cores of the slower
# machine, each reaching some 10^5 (state), 10^4 (process) and 10^5 (audio)
# inputs past the seeds. Inputs that fail are written to
# build-clang-san/fuzz-artifacts/; a failing input belongs in fuzz/corpus/
# with its fix and a test that names what it checks.
# Exits non-zero when any step fails; the last line is the summary
# "sanitizers: N passed, M failed".
set -uo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

build_only=0
case "${1:-}" in
    "") ;;
    --build-only) build_only=1 ;;
    *) echo "usage: scripts/check-sanitizers.sh [--build-only]" >&2; exit 2 ;;
esac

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

# Addresses fixed for the fuzzers' runs where the system lets setarch do it.
# Stack use after return is caught in the unit tests, not while fuzzing: its
# stand-in stack frames lie at addresses that change from run to run, and
# the alignment of the buffers on them decides which path of a vector loop runs.
fuzz_asan_options="${ASAN_OPTIONS/:detect_stack_use_after_return=1/}"
fixed_addresses=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
    fixed_addresses=(setarch "$(uname -m)" -R)
fi

# fuzz <fuzzer> <corpus> <max_len> <runs> [libFuzzer options]: two runs from
# seed 1 for <runs> inputs, side by side, each in a work folder of its own
# that starts empty; both must pass and keep the same new inputs (their names
# are their contents' hashes).
fuzz() {
    local fuzzer="$1" corpus="$2" max_len="$3" runs="$4"
    shift 4
    [ -x "$san/fuzz/$fuzzer" ] || { echo "$fuzzer was not built"; return 1; }
    local artifacts="$san/fuzz-artifacts/$fuzzer" pids=() status=0 run
    mkdir -p "$artifacts"

    for run in 1 2; do
        local work="$san/fuzz-work/$fuzzer-$run"
        rm -rf "$work"
        mkdir -p "$work"
        ASAN_OPTIONS="$fuzz_asan_options" "${fixed_addresses[@]}" "$san/fuzz/$fuzzer" -seed=1 -runs="$runs" -use_cmp=0 -reload=0 -max_len="$max_len" \
            -timeout="$fuzz_timeout" -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$artifacts/" "$@" \
            "$work" "$corpus" >"$work.log" 2>&1 &
        pids+=($!)
    done

    for run in 1 2; do
        wait "${pids[$((run - 1))]}" || { status=1; echo "$fuzzer run $run failed:"; tail -n 40 "$san/fuzz-work/$fuzzer-$run.log"; }
    done

    local -a summary
    for run in 1 2; do
        summary[$run]="$(sed -n 's/^stat::number_of_executed_units: *//p' "$san/fuzz-work/$fuzzer-$run.log") executions, $(ls "$san/fuzz-work/$fuzzer-$run" | wc -l) new inputs ($(ls "$san/fuzz-work/$fuzzer-$run" | sort | sha256sum | cut -c1-16))"
    done

    grep -h -P '\tDONE ' "$san/fuzz-work/$fuzzer-1.log" || true
    echo "$fuzzer: ${summary[1]}"

    if [ "${summary[1]}" != "${summary[2]}" ]; then
        echo "$fuzzer: a second run of the same seed gave ${summary[2]}: the fuzzing is not repeatable"
        status=1
    fi

    return $status
}

total_start=$SECONDS

step "build ASan+UBSan (unit_tests, state_fuzzer, process_fuzzer, audio_file_fuzzer)" \
    build "$san" "$san_flags" ON unit_tests state_fuzzer process_fuzzer audio_file_fuzzer
build_san_seconds=$((SECONDS - total_start))

tsan_start=$SECONDS
step "build TSan (concurrency_stress)" build "$tsan" "$tsan_flags" OFF concurrency_stress
build_tsan_seconds=$((SECONDS - tsan_start))

if [ "$build_only" -eq 1 ]; then
    echo "sanitizers: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
fi

run_start=$SECONDS
step "unit tests (ASan+UBSan)" "$san/tests/unit_tests" --gtest_brief=1
step "replay corpus state" replay state_fuzzer "$root/fuzz/corpus/state"
step "replay corpus process" replay process_fuzzer "$root/fuzz/corpus/process"
step "replay corpus audio" replay audio_file_fuzzer "$root/fuzz/corpus/audio"
step "fuzz state_fuzzer" fuzz state_fuzzer "$root/fuzz/corpus/state" 16384 100000
# The process fuzzer's inputs are scripts of operations: long ones from the
# start (-len_control=0) reach far more states in a short run.
step "fuzz process_fuzzer" fuzz process_fuzzer "$root/fuzz/corpus/process" 8192 6000 -len_control=0
# A file's memory and time must follow its real audio: 1 GiB of RSS is far
# beyond what any input of 64 KiB may take.
step "fuzz audio_file_fuzzer" fuzz audio_file_fuzzer "$root/fuzz/corpus/audio" 65536 300000 -rss_limit_mb=1024 -malloc_limit_mb=1024
step "concurrency stress (TSan)" "$tsan/fuzz/concurrency_stress" --gtest_brief=1
run_seconds=$((SECONDS - run_start))

echo "time: build ASan+UBSan ${build_san_seconds} s, build TSan ${build_tsan_seconds} s, runs ${run_seconds} s, total $((SECONDS - total_start)) s"
echo "sanitizers: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
