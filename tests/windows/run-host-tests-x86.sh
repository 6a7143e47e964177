#!/usr/bin/env bash
# Runs the host test program of the Windows x86 (32-bit) build under 32-bit
# Wine against that build's VST 2 DLL, VST 3 bundle and CLAP DLL, with the Linux
# build's processor as the reference, as run-host-tests.sh does for x64. This
# machine's kernel runs no 32-bit code, so the program runs in an emulated
# 64-bit Debian 12 machine with 32-bit Wine (tests/windows/vm/: built once
# and cached, see image.sh there).
#
#   tests/windows/run-host-tests-x86.sh <linux-build-dir> <windows-x86-build-dir>
#
# 1. The Linux host_tests runs (and must pass) with
#    QUILLANTHORPE_HOST_REFERENCE_OUT, recording the in-process processor's
#    results into <windows-x86-build-dir>/host-reference.bin.
# 2. The program, the modules, the reference and the test material go into
#    <windows-x86-build-dir>/vm-share/in; the machine boots, copies them onto
#    its own disk and runs host_tests.exe under Wine with
#    QUILLANTHORPE_HOST_REFERENCE naming the reference (a result missing from
#    it fails its test), and powers off.
# 3. The program's exit status and its gtest report come back through the
#    shared folder: the run passes only when the status is 0 and the report
#    counts tests and no failures. A machine that crashes, or does not finish
#    within QUILLANTHORPE_VM_TIMEOUT seconds (default 1200), fails the run.
# Set QUILLANTHORPE_TEST_VST2 (a DLL), QUILLANTHORPE_TEST_VST3 (a bundle) or
# QUILLANTHORPE_TEST_CLAP (a DLL) to test other copies of the modules than
# the ones built.
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 <linux-build-dir> <windows-x86-build-dir>" >&2
    exit 2
fi

linux_build="$(realpath "$1")"
windows_build="$(realpath "$2")"
here="$(cd "$(dirname "$0")" && pwd)"

runner=run-host-tests-x86
. "$here/host-tests-common.sh"

host_tests_programs "$linux_build" "$windows_build"
host_tests_modules "$windows_build" x86-win
material="$windows_build/tests/material"
[ -f "$material/groove.wav" ] || fail "no test material in $material"

# 1. The reference.
reference="$windows_build/host-reference.bin"
record_host_reference "$reference"

# The machine (built now if the cache does not hold it).
image="$("$here/vm/image.sh")" || fail "cannot build the emulated machine"
[ -f "$image/complete" ] || fail "the image builder named no image (it printed: $image)"

# 2. What the machine needs, in the shared folder.
share="$windows_build/vm-share"
rm -rf "$share"
mkdir -p "$share/in/VST2" "$share/in/CLAP"
cp "$windows_tests" "$reference" "$share/in/"
cp "$vst2" "$share/in/VST2/Quillanthorpe.dll"
cp "$clap" "$share/in/CLAP/Quillanthorpe.clap"
cp -R "$vst3" "$share/in/Quillanthorpe.vst3"
cp -R "$material" "$share/in/material"
cp "$here/vm/host-tests-job.sh" "$share/job.sh"

echo "$runner: running $windows_tests under 32-bit Wine in the emulated machine ($image)"
status=0
"$here/vm/run.sh" "$image" "$share" "${QUILLANTHORPE_VM_TIMEOUT:-1200}" || status=$?

# 3. The verdict, from what came back.
case "$status" in
    0) ;;
    124) fail "the Windows host tests did not finish in time in the emulated machine" ;;
    125) fail "the emulated machine gave no result (see its messages above)" ;;
    *) fail "the Windows host tests under 32-bit Wine exited with status $status" ;;
esac

report="$share/out/host-tests.xml"
[ -f "$report" ] || fail "the Windows host tests wrote no report"
summary="$(grep -m 1 -o '<testsuites [^>]*>' "$report")" || fail "no test summary in $report"
count() { sed -n "s/.* $1=\"\([0-9]*\)\".*/\1/p" <<< "$summary"; }
tests="$(count tests)"
failures="$(count failures)"
errors="$(count errors)"
[ -n "$tests" ] && [ "$tests" -gt 0 ] || fail "the report $report counts no tests"
[ "$failures" = 0 ] && [ "$errors" = 0 ] \
    || fail "the report counts $failures failures and $errors errors among $tests tests"

echo "$runner: the Windows x86 modules passed the host tests under 32-bit Wine ($tests tests)"
