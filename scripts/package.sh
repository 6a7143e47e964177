#!/usr/bin/env bash
# Builds the Debian package build/package/quillanthorpe_<version>_<arch>.deb:
# installs what that needs (scripts/install-deps.sh --package: the compilers,
# CMake, JUCE and the plug-in formats' headers, libsndfile; nothing of the
# test bench), builds the plug-ins, the renderer, its man page and the
# factory presets in build/ and runs CPack, which installs into a staging
# folder, strips the binaries and derives the package's dependencies from
# their shared-library needs (dpkg-shlibdeps). Prints the package's path.
#
# A build/ folder set up by scripts/build.sh (the test bench) keeps its tests
# and benchmarks; a new one is set up without them.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --package
source scripts/compiler-cache.sh

parts=()
[ -f build/CMakeCache.txt ] || parts=(-DQUILLANTHORPE_BUILD_TESTS=OFF -DQUILLANTHORPE_BUILD_BENCHMARKS=OFF)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQUILLANTHORPE_BUILD_TOOLS=ON -DQUILLANTHORPE_BUILD_PACKAGE=ON "${parts[@]}" "${launcher[@]}"
cmake --build build -j "$(nproc)"

rm -f build/package/quillanthorpe_*.deb
(cd build && cpack -G DEB)

deb=(build/package/quillanthorpe_*.deb)
[ -f "${deb[0]}" ] || { echo "package.sh: CPack made no package" >&2; exit 1; }
echo "$PWD/${deb[0]}"
