#!/usr/bin/env bash
# Sets everything up, checks the docs' links, builds everything and runs
# every test: scripts/run.sh as a user runs it, the unit tests,
# the host test program against the built VST 2 and VST 3 binaries, the
# allocation check, the renderer's end-to-end tests, the plug-ins in Ardour
# (tests/hosts/ardour), Qtractor (tests/hosts/qtractor) and Audacity
# (tests/hosts/audacity), the web engine in Node against the renderer and the
# plug-in (tests/web) and the page in Chromium and Firefox
# (tests/web/browser), then the Debian package
# (built, checked with lintian, installed, tried and removed again), the
# aarch64 build (cross-built, its unit, host, LV2 and renderer tests run
# under qemu-aarch64 against the x86-64 results bit for bit, its arm64
# package checked against the amd64 one), the Windows build (cross-built,
# its binaries inspected, the x64 host tests, the Windows renderer against
# the Linux one and the installer run under Wine 64, the x86 host tests
# under 32-bit Wine in an emulated 64-bit Debian machine, whose image is
# built once and cached, see tests/windows/vm/image.sh), and then the
# sanitizer, fuzzing and concurrency checks.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each step's time is printed when it ends, and the total at the end.
started=$SECONDS
step() {
    local from=$SECONDS
    "$@"
    printf 'test.sh: %s took %d s (%d s so far)\n' "$*" "$((SECONDS - from))" "$((SECONDS - started))"
}

# First what a user does: scripts/run.sh, twice, in a fresh clone, on the
# machine as it is before the test bench is installed.
step tests/run/run-twice.sh
step scripts/install-deps.sh
step tests/install/profiles-check.sh
step python3 tests/docs/check-links.py
step scripts/check-format.sh

# The emulated machine for the 32-bit Windows tests is built (once for each
# version of its scripts, then cached) in the background while the rest
# builds and runs: much of it is downloading and unpacking packages. Later
# run-host-tests-x86.sh finds it, waits for it (image.sh builds under a lock)
# or, if this build failed, builds it again itself.
vm_log="$(mktemp)"
setsid tests/windows/vm/image.sh >/dev/null 2>"$vm_log" &
vm_image=$!
trap 'kill -- -"$vm_image" 2>/dev/null || true; rm -f "$vm_log"' EXIT

step scripts/build.sh

step ctest --test-dir build --output-on-failure -j "$(nproc)"
step tests/hosts/ardour/ardour-check.sh build
step tests/hosts/qtractor/qtractor-check.sh build
step tests/hosts/audacity/audacity-check.py build

step scripts/build-web.sh
step tests/web/run-tests.sh build build-web
step tests/web/browser/run-tests.sh build build-web

step scripts/package.sh
step tests/package/package-test.sh build/package/quillanthorpe_*.deb build

step scripts/build-aarch64.sh
step tests/aarch64/run-tests.sh build build-aarch64

step scripts/build-windows.sh --tests
step tests/windows/check-binaries.sh build-windows/dist build-windows/x86
step tests/windows/run-host-tests.sh build build-windows/x64
step tests/windows/run-render-tests.sh build build-windows/x64
vm_status=0
wait "$vm_image" || vm_status=$?
echo "test.sh: the x86 test machine's image, built in the background (exit status $vm_status):"
tail -n 5 "$vm_log"
step tests/windows/run-host-tests-x86.sh build build-windows/x86
step tests/windows/installer-test.sh build-windows/dist build-windows/installer-test

step scripts/check-sanitizers.sh

echo "test.sh: every test passed in $((SECONDS - started)) s"
