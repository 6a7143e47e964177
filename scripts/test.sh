#!/usr/bin/env bash
# Sets everything up, builds everything and runs every test: the unit tests,
# the host test program against the built VST 2 and VST 3 binaries, the
# allocation check, the renderer's end-to-end tests, then the Debian package
# (built, checked with lintian, installed, tried and removed again), and then
# the sanitizer, fuzzing and concurrency checks.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh

(cd build && ctest --output-on-failure -j "$(nproc)")

scripts/package.sh
tests/package/package-test.sh build/package/quillanthorpe_*.deb build

if [ -x scripts/check-sanitizers.sh ]; then
    scripts/check-sanitizers.sh
fi
