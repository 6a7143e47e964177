#!/usr/bin/env bash
# Sets everything up, builds everything and runs every test: the unit tests,
# the host test program against the built VST 2 and VST 3 binaries, the
# allocation check, the renderer's end-to-end tests, then the Debian package
# (built, checked with lintian, installed, tried and removed again), the
# Windows build (cross-built, its binaries inspected, the x64 host tests, the
# Windows renderer against the Linux one and the installer run under Wine 64,
# the x86 host tests under 32-bit Wine in an emulated 64-bit Debian machine,
# whose image is built once and cached, see tests/windows/vm/image.sh), and
# then the sanitizer, fuzzing and concurrency checks.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh

(cd build && ctest --output-on-failure -j "$(nproc)")

scripts/package.sh
tests/package/package-test.sh build/package/quillanthorpe_*.deb build

scripts/build-windows.sh
tests/windows/check-binaries.sh build-windows/dist build-windows/x86
tests/windows/run-host-tests.sh build build-windows/x64
tests/windows/run-render-tests.sh build build-windows/x64
tests/windows/run-host-tests-x86.sh build build-windows/x86
tests/windows/installer-test.sh build-windows/dist build-windows/installer-test

if [ -x scripts/check-sanitizers.sh ]; then
    scripts/check-sanitizers.sh
fi
