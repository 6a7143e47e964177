#!/usr/bin/env bash
# Runs the host test program of the Windows x64 build under Wine 64 against
# that build's VST 2 DLL, VST 3 bundle and CLAP DLL, with the Linux build's processor
# as the reference for every result that must match it bit for bit.
#
#   tests/windows/run-host-tests.sh <linux-build-dir> <windows-x64-build-dir>
#
# 1. The Linux host_tests runs (and must pass) with
#    QUILLANTHORPE_HOST_REFERENCE_OUT, recording the in-process processor's
#    results into <windows-x64-build-dir>/host-reference.bin.
# 2. host_tests.exe runs under wine64 with QUILLANTHORPE_HOST_REFERENCE
#    naming that file: it compares the Windows modules with the recorded
#    results, and a result missing from the file fails its test.
# The Wine prefix lives in <windows-x64-build-dir>/wine-prefix. Set
# QUILLANTHORPE_TEST_VST2 (a DLL), QUILLANTHORPE_TEST_VST3 (a bundle) or
# QUILLANTHORPE_TEST_CLAP (a DLL) to test other copies of the modules than
# the ones built.
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 <linux-build-dir> <windows-x64-build-dir>" >&2
    exit 2
fi

linux_build="$(realpath "$1")"
windows_build="$(realpath "$2")"

runner=run-host-tests
. "$(dirname "$0")/host-tests-common.sh"

host_tests_programs "$linux_build" "$windows_build"

host_tests_modules "$windows_build" x86_64-win

# 1. The reference, recorded by the Linux program.
reference="$windows_build/host-reference.bin"
record_host_reference "$reference"

# 2. The Windows program under Wine, on a prefix of this build's own. A
#    program that hangs fails the run instead of stalling it.
wine_prefix "$windows_build/wine-prefix"

# Wine hands the environment to the program; paths in it must be Windows
# paths (windows_path).
echo "run-host-tests: running $windows_tests under $wine"
status=0
(
    cd "$windows_build"
    unset QUILLANTHORPE_HOST_REFERENCE_OUT
    QUILLANTHORPE_HOST_REFERENCE="$(windows_path "$reference")" \
    QUILLANTHORPE_TEST_VST2="$(windows_path "$vst2")" \
    QUILLANTHORPE_TEST_VST3="$(windows_path "$vst3")" \
    QUILLANTHORPE_TEST_CLAP="$(windows_path "$clap")" \
        timeout -k 30 "${QUILLANTHORPE_WINE_TIMEOUT:-1800}" "$wine" "$windows_tests" --gtest_brief=1
) || status=$?

[ "$status" -eq 0 ] || fail "the Windows host tests under Wine exited with status $status"
echo "run-host-tests: the Windows x64 modules passed the host tests under Wine"
