#!/usr/bin/env bash
# Cross-builds Quillanthorpe for Linux on 64-bit ARM (aarch64) with Debian's
# cross compiler and arm64 libraries (scripts/install-deps.sh installs them),
# into build-aarch64/: the VST 3 bundle (Contents/aarch64-linux), the VST 2
# module, the LV2 bundle, quillanthorpe-render, the test programs that
# tests/aarch64/run-tests.sh runs under qemu-aarch64, and the Debian package
# build-aarch64/package/quillanthorpe_<version>_arm64.deb.
#
#   scripts/build-aarch64.sh
#
# Only what the aarch64 tests and the package need is built: no benchmarks,
# fuzzers, allocation checks or JUCE's LV2 host test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

source scripts/compiler-cache.sh

build=build-aarch64
mkdir -p "$build"

# The LV2 tests run Debian's lv2info and lv2apply on the bundle. The arm64
# lilv-utils cannot be installed beside the amd64 one that the x86-64 tests
# use (it is not Multi-Arch: same), so its package is unpacked into the build
# folder and its programs run under qemu-aarch64 through two scripts.
lilv_utils="$PWD/$build/lilv-utils-arm64"
if [ ! -x "$lilv_utils/usr/bin/lv2apply" ]; then
    rm -rf "$lilv_utils"
    mkdir -p "$lilv_utils/download"
    (cd "$lilv_utils/download" && apt-get download -q -o APT::Sandbox::User=root lilv-utils:arm64)
    dpkg-deb -x "$lilv_utils"/download/lilv-utils_*_arm64.deb "$lilv_utils"
fi
for tool in lv2info lv2apply; do
    printf '#!/bin/sh\nexec qemu-aarch64 -L / "%s" "$@"\n' "$lilv_utils/usr/bin/$tool" >"$lilv_utils/$tool"
    chmod +x "$lilv_utils/$tool"
done

# Installing (and so CPack) builds the packaged targets only, not all.
cmake -S . -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/linux/toolchains/aarch64-linux-gnu.cmake" \
    -DQUILLANTHORPE_BUILD_TESTS=ON \
    -DQUILLANTHORPE_BUILD_TOOLS=ON \
    -DQUILLANTHORPE_BUILD_BENCHMARKS=OFF \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
    -DQUILLANTHORPE_LV2INFO="$lilv_utils/lv2info" \
    -DQUILLANTHORPE_LV2APPLY="$lilv_utils/lv2apply" \
    "${launcher[@]}"

targets=(
    Quillanthorpe_VST3 Quillanthorpe_VST Quillanthorpe_LV2 QuillanthorpeRender
    QuillanthorpeRenderManPage QuillanthorpeChangelog
    unit_tests host_tests lv2_tests
)
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

rm -f "$build"/package/quillanthorpe_*.deb
(cd "$build" && cpack -G DEB)
deb=("$build"/package/quillanthorpe_*_arm64.deb)
[ -f "${deb[0]}" ] || { echo "build-aarch64.sh: CPack made no arm64 package" >&2; exit 1; }
echo "aarch64 build in $build; package: ${deb[0]}"
